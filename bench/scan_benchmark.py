#!/usr/bin/env python3
"""Scan benchmark: the built aws-tallyvane scans an emulated organization over HTTPS, by AWS's own
host names, through a TLS front that delays every chunk it relays, at several
TALLYVANE_CONCURRENCY settings; wall time, CPU time, peak memory, connections and handshakes.

The network. The tool reaches the emulated AWS as it reaches AWS: HTTPS to
cloudcontrolapi.eu-west-1.amazonaws.com and the rest, no endpoint variable, certificates checked
against a test CA (AWS_CA_BUNDLE). The names resolve to the TLS front's loopback address through
a private /etc/hosts in a mount namespace of the tool's own (so the benchmark needs root). The
front (tests/emulator/tls_front.py) delays every chunk by half the added latency in each
direction and the first chunk of a connection by a whole round trip more (the TCP handshake), so
a request on an open connection costs one round trip and a new connection its TLS handshake's
round trips on top.

The figures. For every setting, the median wall time and CPU time, the peak resident memory, and
the connections and full and resumed TLS handshakes the front saw. The emulator is one Python
process whose threads share one interpreter: the same scan at setting 1 without added latency
gives its own time per request (with the front's and the tool's), which limits what higher
settings can gain.

The bound. At setting 1 everything is sequential except the counters of one account and region,
which run side by side. So that run cannot take less than the latency times: the start-up
requests (DescribeRegions, the ListAccounts pages, ListRoots, and four at a time the account
descriptions and the OU tree's listings), plus, for
every account and region, its AssumeRole and the longest chain of requests that one counter must
send one after another (its pages, and for the ECR, ECS and EKS counters the requests that follow
each page). The chains come from request counts: one calibration run per region scans a single
account of the organization (all accounts are populated alike) and reads the counts per
operation; every Cloud Control counter must have sent exactly one request there, which the layout
below ensures. Every timed run's own counts are checked against the calibration, whatever the
setting, so the figures describe the same work.

Usage: sudo python3 bench/scan_benchmark.py [--accounts 10] [--latency-ms 100] [--concurrency 1,8,16] [--repeat 3]
(TV_BINARY_DIR selects the build directory holding aws-tallyvane; default build/).
"""

from __future__ import annotations

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "emulator"))

import scenarios  # noqa: E402
import tls_front  # noqa: E402
from harness import Emulator  # noqa: E402

REGIONS = ["us-east-1", "eu-west-1", "us-west-2"]
PAGE_SIZE = 20  # Cloud Control, ECR and the rest page at 20; every Cloud Control list fits one page
LAYOUT = {
    "buckets": 2, "instances": 3, "extra_volumes": 2, "file_systems": 1, "db_instances": 1, "tables": 2, "functions": 2,
    "ecr": {"app": 25, "base": 3}, "ecr_public": {"public-a": 4},
    "ecs": {"web": [("frontend", 2, 2, [])], "batch": [("jobs", 1, 1, [])]},
    "eks": {"prod": 2},
}
CLOUD_CONTROL_COUNTERS = {"us-east-1": 7}  # the bucket counter runs in us-east-1 only
DEFAULT_CLOUD_CONTROL_COUNTERS = 6
# The start-up's requests: those sent one after another, and those sent four at a time (the account
# descriptions and the OU tree's listings).
ONE_AFTER_ANOTHER = ("ec2.DescribeRegions", "organizations.ListAccounts", "organizations.ListRoots")
FOUR_AT_A_TIME = ("organizations.DescribeAccount", "organizations.ListOrganizationalUnitsForParent",
                  "organizations.ListAccountsForParent")
START_UP_KEYS = ONE_AFTER_ANOTHER + FOUR_AT_A_TIME


def populate(emu: Emulator, accounts: int):
    """An organization of `accounts` accounts (the management account included), all alike."""
    emu.configure(role_checks=False)
    org = emu.client("organizations")
    org.create_organization(FeatureSet="ALL")
    operator = scenarios.create_user(emu, "bench-operator", scenarios.START_UP_ACTIONS)
    scenarios.create_role(emu, scenarios.DEFAULT_ACCOUNT, scenarios.SCAN_ACTIONS)
    layout = {region: LAYOUT for region in REGIONS}
    scenarios.populate_account(emu, scenarios.DEFAULT_ACCOUNT, scenarios.SETUP_CREDENTIALS, layout)
    ids = [scenarios.DEFAULT_ACCOUNT]
    for i in range(accounts - 1):
        account_id = org.create_account(Email=f"bench-{i}@example.com", AccountName=f"bench-{i}")["CreateAccountStatus"]["AccountId"]
        member = scenarios.account_credentials(emu, account_id)
        scenarios.create_role(emu, scenarios.DEFAULT_ACCOUNT, scenarios.SCAN_ACTIONS, credentials=member)
        scenarios.populate_account(emu, account_id, member, layout)
        ids.append(account_id)
    emu.configure(role_checks=True, checks=True)
    return operator, ids


class Network:
    """The TLS front before the emulator and what the tool needs to reach it."""

    def __init__(self, emu: Emulator) -> None:
        names = tls_front.aws_host_names(REGIONS)
        self.authority = tls_front.TestAuthority(names)
        self.front = tls_front.TlsFront(emu.url, self.authority).start()
        self.prefix = self.front.private_hosts_prefix(self.front.hosts_file(names, self.authority.directory / "hosts"))

    def close(self) -> None:
        self.front.stop()
        self.authority.remove()


def run_tool(network: Network, operator, args: list[str], concurrency: int = 1) -> dict:
    """Runs the tool once; returns its wall time, CPU time, peak resident memory and connections."""
    tool = Path(os.environ.get("TV_BINARY_DIR", REPO / "build")) / "aws-tallyvane"
    network.front.reset_figures()
    with tempfile.TemporaryDirectory(prefix="tv-bench-") as workdir:
        home = Path(workdir) / "home"
        home.mkdir()
        environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(home),
            "AWS_CONFIG_FILE": str(home / "config"),
            "AWS_SHARED_CREDENTIALS_FILE": str(home / "credentials"),
            "AWS_EC2_METADATA_DISABLED": "true",
            "AWS_CA_BUNDLE": str(network.authority.ca_file),
            "AWS_REGION": "us-east-1",
            "AWS_ACCESS_KEY_ID": operator.access_key_id,
            "AWS_SECRET_ACCESS_KEY": operator.secret_access_key,
            "TALLYVANE_CONCURRENCY": str(concurrency),
        }
        # GNU time measures the tool alone: a child forked from this (large) Python process would
        # carry its resident pages into the peak-memory figure.
        usage_file = Path(workdir) / "usage"
        command = [*network.prefix, "/usr/bin/time", "-f", "%U %S %M", "-o", str(usage_file), str(tool), *args]
        with open(Path(workdir) / "stdout", "wb") as out, open(Path(workdir) / "stderr", "wb") as err:
            start = time.monotonic()
            status = subprocess.call(command, cwd=workdir, env=environment, stdout=out, stderr=err)
            wall = time.monotonic() - start
        stderr = (Path(workdir) / "stderr").read_text()
        if status != 0 or stderr:
            raise SystemExit(f"the tool failed (status {status}):\n{stderr}")
        user, system, max_rss_kib = usage_file.read_text().split()
    figures = network.front.figures().values()
    return {
        "wall": wall, "cpu": float(user) + float(system), "max_rss_kib": int(max_rss_kib),
        "connections": sum(f.connections for f in figures),
        "resumed": sum(f.resumed for f in figures),
        "hosts": len(figures),
    }


REQUESTS_IN_FLIGHT = 8  # the most requests of one batch of a counter in flight at once


def pair_chain(counts: dict[str, int], region: str) -> int:
    """AssumeRole plus the longest sequential chain of one counter, from one pair's counts."""
    def total(prefix: str) -> int:
        return sum(n for key, n in counts.items() if key.startswith(prefix))

    cloud_control = CLOUD_CONTROL_COUNTERS.get(region, DEFAULT_CLOUD_CONTROL_COUNTERS)
    if counts.get("cloudcontrolapi.ListResources") != cloud_control:
        raise SystemExit(f"expected one Cloud Control page per counter in {region}, got {counts}")
    assert counts.get("sts.AssumeRole") == 1, counts
    chains = {
        "cloudcontrol": 1,
        # The repositories' images are listed side by side, eight at a time; exact for this
        # scenario, whose repositories fit one page and their images one page each.
        "ecr": counts.get("ecr.DescribeRepositories", 0) + -(-counts.get("ecr.ListImages", 0) // REQUESTS_IN_FLIGHT),
        "ecr-public": counts.get("ecr-public.DescribeRepositories", 0)
        + -(-counts.get("ecr-public.DescribeImages", 0) // REQUESTS_IN_FLIGHT),
        "ecs": total("ecs."),
        "eks": counts.get("eks.ListClusters", 0) + counts.get("ec2.DescribeInstances", 0),
    }
    return 1 + max(chains.values())


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--accounts", type=int, default=10)
    parser.add_argument("--latency-ms", type=float, default=100.0, help="added round-trip time")
    parser.add_argument("--concurrency", default="1,8,16", help="TALLYVANE_CONCURRENCY settings to compare")
    parser.add_argument("--repeat", type=int, default=3)
    options = parser.parse_args()
    settings = [int(value) for value in options.concurrency.split(",")]
    reason = tls_front.private_hosts_unavailable()
    if reason:
        raise SystemExit(f"the benchmark needs a private /etc/hosts: {reason}")

    with Emulator(regions=REGIONS, page_size=PAGE_SIZE) as emu:
        print(f"populating {options.accounts} accounts x {len(REGIONS)} regions ...", file=sys.stderr, flush=True)
        operator, ids = populate(emu, options.accounts)
        network = Network(emu)
        try:
            per_pair: dict[str, dict[str, int]] = {}
            for region in REGIONS:
                emu.reset_request_counts()
                run_tool(network, operator, ["-AWS_ACCOUNT_ID", ids[-1], "-AWS_REGION", region])
                per_pair[region] = emu.request_counts()
            predicted = predicted_counts(per_pair, len(ids))

            # The same scan without added latency: the emulator's own time, one request after another.
            emu.reset_request_counts()
            floor = statistics.median(run_tool(network, operator, [])["wall"] for _ in range(options.repeat))
            requests = sum(emu.request_counts().values()) // options.repeat

            network.front.latency = options.latency_ms / 1000.0
            results = {}
            for setting in settings:
                runs = []
                for _ in range(options.repeat):
                    emu.reset_request_counts()
                    runs.append(run_tool(network, operator, [], setting))
                    counts = emu.request_counts()
                    check_against_calibration(counts, predicted, setting)
                results[setting] = runs
        finally:
            network.close()

    start_up = sum(counts.get(k, 0) for k in ONE_AFTER_ANOTHER) + sum(-(-counts.get(k, 0) // 4) for k in FOUR_AT_A_TIME)
    latency = options.latency_ms / 1000.0
    chain_requests = start_up + len(ids) * sum(pair_chain(per_pair[r], r) for r in REGIONS)
    bound = chain_requests * latency
    per_request = floor / requests

    print(f"organization: {len(ids)} accounts x {len(REGIONS)} regions = {len(ids) * len(REGIONS)} pairs, "
          f"{requests} requests per scan over HTTPS, added round trip {options.latency_ms:g} ms; "
          f"median of {options.repeat} runs per setting")
    print(f"emulator's own time per request (setting 1, no added latency): {per_request * 1000:.1f} ms; "
          f"{requests} requests one after another: {floor:.2f} s")
    chains = ", ".join(f"{r} {pair_chain(per_pair[r], r)}" for r in REGIONS)
    print(f"critical-path lower bound at setting 1: {bound:.2f} s ({chain_requests} sequential round trips: "
          f"{start_up} at start-up, per pair {chains})")
    print()
    print("| Setting | Wall time | Speed-up | CPU time | CPU / setting 1 | Peak RSS | Connections | Resumed handshakes | Hosts |")
    print("|---|---|---|---|---|---|---|---|---|")
    base_wall = statistics.median(r["wall"] for r in results[settings[0]])
    base_cpu = statistics.median(r["cpu"] for r in results[settings[0]])
    for setting in settings:
        runs = results[setting]
        wall = statistics.median(r["wall"] for r in runs)
        cpu = statistics.median(r["cpu"] for r in runs)
        rss = max(r["max_rss_kib"] for r in runs) / 1024
        last = runs[-1]
        print(f"| {setting} | {wall:.2f} s | {base_wall / wall:.2f}x | {cpu:.2f} s | {cpu / base_cpu:.2f} | "
              f"{rss:.1f} MiB | {last['connections']} | {last['resumed']} | {last['hosts']} |")
    print()
    if 1 in results:
        wall = statistics.median(r["wall"] for r in results[1])
        print(f"setting 1: wall / bound {wall / bound:.2f}")
    print("goals: at 8 at least 6x the speed of setting 1; peak RSS under 60 MB at 16; "
          "CPU time within 1.2x of setting 1's")
    return 0


def predicted_counts(per_pair: dict[str, dict[str, int]], accounts: int) -> dict[str, int]:
    predicted: dict[str, int] = {}
    for region_counts in per_pair.values():
        for key, n in region_counts.items():
            predicted[key] = predicted.get(key, 0) + n * accounts
    return predicted


def check_against_calibration(counts: dict[str, int], predicted: dict[str, int], setting: int) -> None:
    """A timed run sends what the calibration predicts, plus the start-up requests."""
    swept = {k: n for k, n in counts.items() if k not in START_UP_KEYS}
    if swept != predicted:
        raise SystemExit(f"the requests at setting {setting} differ from the calibration:\n{swept}\n{predicted}")


if __name__ == "__main__":
    sys.exit(main())
