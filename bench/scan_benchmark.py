#!/usr/bin/env python3
"""Scan benchmark: the built aws-tallyvane scans an emulated organization in which every request
is answered after a fixed added latency, and the wall time is set against the critical-path
lower bound that the emulator's request counts give.

How the bound is computed. Within a run everything is sequential except the counters of one
account and region, which run side by side. So no scan can take less than the latency times:
the start-up requests (DescribeRegions, the ListAccounts pages, one DescribeAccount per account),
plus, for every account and region, its AssumeRole and the longest chain of requests that one
counter must send one after another (its pages, and for the ECR, ECS and EKS counters the
requests that follow each page). The chains come from request counts: one calibration run per
region scans a single account of the organization (all accounts are populated alike) and reads
the counts per operation; every Cloud Control counter must have sent exactly one request there,
which the layout below ensures. The benchmark run's own counts are checked against the
calibration, so the bound describes the run that was timed.

The emulator's own time per request (moto is one Python process) is not in the bound, so the
benchmark also times the same scan without added latency and prints how much of the remaining
wall time the latency accounts for.

Usage: python3 bench/scan_benchmark.py [--accounts 10] [--latency-ms 20] [--repeat 3]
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


def run_tool(emu: Emulator, operator, args: list[str]) -> dict:
    """Runs the tool once; returns its wall time, CPU time and peak resident memory."""
    tool = Path(os.environ.get("TV_BINARY_DIR", REPO / "build")) / "aws-tallyvane"
    with tempfile.TemporaryDirectory(prefix="tv-bench-") as workdir:
        home = Path(workdir) / "home"
        home.mkdir()
        environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(home),
            "AWS_CONFIG_FILE": str(home / "config"),
            "AWS_SHARED_CREDENTIALS_FILE": str(home / "credentials"),
            "AWS_EC2_METADATA_DISABLED": "true",
            "AWS_ENDPOINT_URL": emu.url,
            "AWS_REGION": "us-east-1",
            "AWS_ACCESS_KEY_ID": operator.access_key_id,
            "AWS_SECRET_ACCESS_KEY": operator.secret_access_key,
        }
        # GNU time measures the tool alone: a child forked from this (large) Python process would
        # carry its resident pages into the peak-memory figure.
        usage_file = Path(workdir) / "usage"
        command = ["/usr/bin/time", "-f", "%U %S %M", "-o", str(usage_file), str(tool), *args]
        with open(Path(workdir) / "stdout", "wb") as out, open(Path(workdir) / "stderr", "wb") as err:
            start = time.monotonic()
            status = subprocess.call(command, cwd=workdir, env=environment, stdout=out, stderr=err)
            wall = time.monotonic() - start
        stderr = (Path(workdir) / "stderr").read_text()
        if status != 0 or stderr:
            raise SystemExit(f"the tool failed (status {status}):\n{stderr}")
        user, system, max_rss_kib = usage_file.read_text().split()
    return {"wall": wall, "cpu": float(user) + float(system), "max_rss_kib": int(max_rss_kib)}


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
        "ecr": total("ecr."),
        "ecr-public": total("ecr-public."),
        "ecs": total("ecs."),
        "eks": counts.get("eks.ListClusters", 0) + counts.get("ec2.DescribeInstances", 0),
    }
    return 1 + max(chains.values())


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--accounts", type=int, default=10)
    parser.add_argument("--latency-ms", type=float, default=20.0)
    parser.add_argument("--repeat", type=int, default=3)
    options = parser.parse_args()

    with Emulator(regions=REGIONS, page_size=PAGE_SIZE) as emu:
        print(f"populating {options.accounts} accounts x {len(REGIONS)} regions ...", file=sys.stderr, flush=True)
        operator, ids = populate(emu, options.accounts)

        per_pair: dict[str, dict[str, int]] = {}
        for region in REGIONS:
            emu.reset_request_counts()
            run_tool(emu, operator, ["-AWS_ACCOUNT_ID", ids[-1], "-AWS_REGION", region])
            per_pair[region] = emu.request_counts()

        # The same scan without added latency: how long the emulator and the tool take by themselves.
        floor = statistics.median(run_tool(emu, operator, [])["wall"] for _ in range(options.repeat))

        emu.configure(latency_ms=options.latency_ms)
        runs = []
        for _ in range(options.repeat):
            emu.reset_request_counts()
            runs.append(run_tool(emu, operator, []))
            counts = emu.request_counts()
        emu.configure(latency_ms=0)

    # The timed run sent what the calibration predicts, plus the start-up requests.
    start_up_keys = ("ec2.DescribeRegions", "organizations.ListAccounts", "organizations.DescribeAccount")
    predicted: dict[str, int] = {}
    for region_counts in per_pair.values():
        for key, n in region_counts.items():
            predicted[key] = predicted.get(key, 0) + n * len(ids)
    swept = {k: n for k, n in counts.items() if k not in start_up_keys}
    if swept != predicted:
        raise SystemExit(f"the timed run's requests differ from the calibration:\n{swept}\n{predicted}")
    start_up = sum(counts.get(k, 0) for k in start_up_keys)

    latency = options.latency_ms / 1000.0
    chain_requests = start_up + len(ids) * sum(pair_chain(per_pair[r], r) for r in REGIONS)
    bound = chain_requests * latency
    total_requests = sum(counts.values())
    wall = statistics.median(r["wall"] for r in runs)

    print(f"organization: {len(ids)} accounts x {len(REGIONS)} regions = {len(ids) * len(REGIONS)} pairs, "
          f"{total_requests} requests per scan, added latency {options.latency_ms:g} ms per request")
    walls = ", ".join(f"{r['wall']:.3f}" for r in runs)
    print(f"wall time (median of {len(runs)}): {wall:.3f} s   [{walls}]")
    chains = ", ".join(f"{r} {pair_chain(per_pair[r], r)}" for r in REGIONS)
    print(f"critical-path lower bound: {bound:.3f} s ({chain_requests} sequential requests: {start_up} at start-up, "
          f"per pair {chains})")
    print(f"ratio wall / bound: {wall / bound:.3f} (goal: at most 1.2)")
    print(f"same scan without added latency (median): {floor:.3f} s; "
          f"(wall - that) / bound: {(wall - floor) / bound:.3f}")
    print(f"CPU time (median): {statistics.median(r['cpu'] for r in runs):.3f} s")
    print(f"peak resident memory (max): {max(r['max_rss_kib'] for r in runs) / 1024:.1f} MiB (goal: under 30 MB)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
