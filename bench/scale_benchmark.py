#!/usr/bin/env python3
"""Scale benchmark: the built aws-tallyvane sweeps synthetic organizations of 300 and 3,000 accounts
x 17 regions served by bench/fake_aws.py (answers derived from hashes, no population), at several
TALLYVANE_CONCURRENCY settings ("unset" leaves the variable out, so the tool's default applies).
On a machine of two or more CPUs the tool runs on the first and the fake on the second, so the
tool's CPU time is its own and the fake never waits for the tool's core.

Every run is checked for exact output: the run log must hold, in sweep order, exactly the count
rows the fake was built to answer, standard output the totals they add up to, and standard error
nothing, and the accounts file exactly the fake's accounts with their OUs. With --capacity every setting
runs twice, without and with -CAPACITY: the run with it must write exactly the capacity log the
fake's sizes make and a capacity table of their sums, the run without it send no size request.
For every size and
setting: wall time beside the physical floor of that setting (the latency times the start-up
requests that must go one after another, the account descriptions and the tree's listings four at
a time, plus the longer of the longest pair, its AssumeRole and its longest chain of requests one
after another, and all pairs' chains spread over the setting's slots) and their ratio, CPU time
and CPU per request, peak resident memory, and the most threads and open files seen (sampled
every 0.1 s). Each run is then taken apart with the fake's timeline: user and system CPU, the
start-up until the first request of a pair, when all pairs but the last had ended and when the last
began and ended, and the turnaround per request in the tool and in the fake beyond the latency.

Usage: python3 bench/scale_benchmark.py [--accounts 300,3000] [--latency-ms 30] [--settings unset,16,32,64]
  [--capacity] [--no-pin] (TV_BINARY_DIR selects the build directory holding aws-tallyvane; default build/).
"""

from __future__ import annotations

import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "bench"))

import fake_aws  # noqa: E402

DESCRIPTIONS_IN_FLIGHT = 4  # the account filter's fixed number
TREE_IN_FLIGHT = 4  # the tree walk's
TREE_KEYS = tuple(f"organizations.{operation}" for operation in fake_aws.TREE_OPERATIONS)
SIZE_KEYS = ("monitoring.", "rds.", "s3.", "elasticfilesystem.", "dynamodb.", "ec2.DescribeVolumes", "ecr.DescribeImages")
PAIR_KEYS = ("sts.AssumeRole", "cloudcontrolapi.", "ecr.", "ecr-public.", "ecs.", "eks.", "ec2.DescribeInstances") + SIZE_KEYS
CAPACITY_LOG = "aws-tallyvane-capacity.csv"
CAPACITY_CATEGORIES = {  # the capacity table's rows and the resource types each adds up
    "Storage Buckets": ("AWS::S3::Bucket",),
    "Databases": ("AWS::RDS::DBInstance", "AWS::DynamoDB::Table"),
    "Non-OS Disks": ("AWS::EC2::Volume", "AWS::EFS::FileSystem"),
    "Container Registry Images": ("AWS::ECR::Repository", "AWS::ECR::PublicRepository"),
}
DEFAULT_CONCURRENCY = 32  # the tool's default, for the floor of "unset"


def pinned_to(cpu: int | None):
    """A preexec_fn that keeps the child (and what it starts) on one CPU, or None."""
    if cpu is None:
        return None
    return lambda: os.sched_setaffinity(0, {cpu})


def cpus_for_tool_and_fake(pin: bool) -> tuple[int | None, int | None]:
    available = sorted(os.sched_getaffinity(0))
    if not pin or len(available) < 2:
        return None, None
    return available[0], available[1]


class FakeAws:
    def __init__(self, accounts: int, latency_ms: float, workdir: Path, cpu: int | None) -> None:
        self.counts_file = workdir / "fake-counts.json"
        self.process = subprocess.Popen(
            [sys.executable, str(REPO / "bench" / "fake_aws.py"), "--accounts", str(accounts), "--latency-ms",
             str(latency_ms), "--counts-file", str(self.counts_file)], stdout=subprocess.PIPE, text=True,
            preexec_fn=pinned_to(cpu))
        self.port = int(self.process.stdout.readline().split()[1])

    def stop(self) -> dict[str, int]:
        self.cpu = process_cpu_seconds(self.process.pid)
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=30)
        return json.loads(self.counts_file.read_text())


def process_cpu_seconds(pid: int) -> float:
    """User and system CPU time of a running process so far."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def sample(pid: int, peaks: dict) -> None:
    try:
        status = Path(f"/proc/{pid}/status").read_text()
        threads = int(next(line.split()[1] for line in status.splitlines() if line.startswith("Threads:")))
        files = len(os.listdir(f"/proc/{pid}/fd"))
    except (OSError, StopIteration):
        return
    peaks["threads"] = max(peaks["threads"], threads)
    peaks["files"] = max(peaks["files"], files)


def tool_pid(time_pid: int) -> int | None:
    try:
        children = Path(f"/proc/{time_pid}/task/{time_pid}/children").read_text().split()
    except OSError:
        return None
    return int(children[0]) if children else None


def run_tool(port: int, setting: str, workdir: Path, cpu: int | None, capacity: bool = False) -> dict:
    tool = Path(os.environ.get("TV_BINARY_DIR", REPO / "build")).resolve() / "aws-tallyvane"
    run_dir = Path(tempfile.mkdtemp(prefix="run-", dir=workdir))
    (run_dir / "home").mkdir()
    environment = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(run_dir / "home"),
        "AWS_EC2_METADATA_DISABLED": "true", "AWS_ENDPOINT_URL": f"http://127.0.0.1:{port}",
        "AWS_REGION": "us-east-1", "AWS_ACCESS_KEY_ID": "AKIAFAKEOPERATOR", "AWS_SECRET_ACCESS_KEY": "fake",
    }
    if setting != "unset":
        environment["TALLYVANE_CONCURRENCY"] = setting
    usage = run_dir / "usage"
    peaks = {"threads": 0, "files": 0}
    with open(run_dir / "stdout", "wb") as out, open(run_dir / "stderr", "wb") as err:
        start = time.monotonic()
        timer = subprocess.Popen(["/usr/bin/time", "-f", "%U %S %M", "-o", str(usage), str(tool),
                                  *(["-CAPACITY"] if capacity else [])], cwd=run_dir,
                                 env=environment, stdout=out, stderr=err, preexec_fn=pinned_to(cpu))
        while timer.poll() is None:
            pid = tool_pid(timer.pid)
            if pid:
                sample(pid, peaks)
            time.sleep(0.1)
        wall = time.monotonic() - start
    user, system, rss_kib = usage.read_text().split()[-3:]
    return {"status": timer.returncode, "wall": wall, "cpu": float(user) + float(system), "user": float(user),
            "system": float(system), "rss_kib": int(rss_kib),
            **peaks, "dir": run_dir}


def check_exact(run: dict, accounts: int) -> None:
    run_dir = run["dir"]
    problems = []
    if run["status"] != 0:
        problems.append(f"exit status {run['status']}")
    stderr = (run_dir / "stderr").read_bytes()
    if stderr:
        problems.append(f"standard error: {stderr[:500]!r}")
    expected = []
    for index in range(accounts):
        for region in fake_aws.REGIONS:
            expected += [",".join(row) for row in fake_aws.expected_rows(fake_aws.account_id(index), region)]
    logs = list(run_dir.glob("aws-tallyvane.csv"))
    got = logs[0].read_text().splitlines() if len(logs) == 1 else []
    if got != expected:
        problems.append(f"run log: {len(got)} rows, {len(expected)} expected, "
                        f"first difference at row {next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b), min(len(got), len(expected)))}")
    stdout = (run_dir / "stdout").read_bytes().decode()
    total = sum(int(row.rsplit(",", 1)[1]) for row in expected)
    shown = sum(int(line.split()[-1]) for line in stdout.split("ResourceType", 1)[-1].splitlines()[1:] if line.strip()
                and line.split()[-1].isdigit())
    pairs = accounts * len(fake_aws.REGIONS)
    if f"Progress: {pairs} / {pairs} ...\r" not in stdout or f"Scanned {accounts} AWS accounts." not in stdout:
        problems.append("standard output lacks the last progress line or the summary")
    if shown != total:
        problems.append(f"totals table adds up to {shown}, the fake answered {total}")
    placements = fake_aws.expected_placements(accounts)
    rows = ["Account,Name,State,OU id,OU path"] + [
        f"{fake_aws.account_id(i)},account-{i},ACTIVE,{placements[fake_aws.account_id(i)][0]},"
        f"{placements[fake_aws.account_id(i)][1]}" for i in range(accounts)]
    if (run_dir / "aws-tallyvane-accounts.csv").read_text().splitlines() != rows:
        problems.append("the accounts file differs from the fake's organization")
    if run["capacity"]:
        problems += capacity_problems(run_dir, stdout, accounts)
    elif any(key.startswith(SIZE_KEYS) and key != "ecr.DescribeRepositories" for key in run["counts"]):
        problems.append("size requests without -CAPACITY: " + ", ".join(k for k in run["counts"] if k.startswith(SIZE_KEYS)))
    elif (run_dir / CAPACITY_LOG).exists():
        problems.append("a capacity log without -CAPACITY")
    if problems:
        raise SystemExit(f"inexact output at setting {run['label']} ({run_dir}):\n" + "\n".join(problems))


def binary_size(size: int) -> str:
    """The capacity table's figure: GiB to one decimal, TiB from 1023.95 GiB, thousands grouped."""
    amount, unit = size / 2**30, "GiB"
    if amount >= 1023.95:
        amount, unit = amount / 1024, "TiB"
    return f"{amount:,.1f} {unit}"


def capacity_problems(run_dir: Path, stdout: str, accounts: int) -> list[str]:
    expected = ["Account,Region,ResourceType,Measure,Bytes,As of,Objects,Reason"]
    sums = dict.fromkeys(CAPACITY_CATEGORIES, 0)
    for index in range(accounts):
        for region in fake_aws.REGIONS:
            for account, row_region, kind, size, objects in fake_aws.expected_capacity(fake_aws.account_id(index), region):
                expected.append((account, row_region, kind, size, objects))
                sums[next(c for c, kinds in CAPACITY_CATEGORIES.items() if kind in kinds)] += int(size)
    log = run_dir / CAPACITY_LOG
    got = log.read_text().splitlines() if log.exists() else []
    # Measure and As of are the tool's words and the metric's day; the figures are the fake's.
    got = got[:1] + [(lambda f: (f[0], f[1], f[2], f[4], f[6]) if f[7] == "" else tuple(f))(line.split(",")) for line in got[1:]]
    problems = []
    if got != expected:
        first = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b), min(len(got), len(expected)))
        problems.append(f"capacity log: {len(got)} rows, {len(expected)} expected, first difference at row {first}: "
                        f"{got[first] if first < len(got) else None} != {expected[first] if first < len(expected) else None}")
    table = stdout.rsplit("ResourceType", 1)[-1]
    for category, size in sums.items():
        if not any(line.split()[:len(category.split()) + 2] == [*category.split(), *binary_size(size).split()]
                   for line in table.splitlines()):
            problems.append(f"the capacity table lacks {category} {binary_size(size)}")
    return problems


def floors(counts: dict[str, int], accounts: int, latency: float, settings: list[str],
           capacity: bool = False) -> dict[str, float]:
    side_by_side = {"organizations.DescribeAccount": DESCRIPTIONS_IN_FLIGHT,
                    "organizations.ListOrganizationalUnitsForParent": TREE_IN_FLIGHT,
                    "organizations.ListAccountsForParent": TREE_IN_FLIGHT}
    start_up = sum(n for key, n in counts.items() if not key.startswith(PAIR_KEYS) and key not in side_by_side)
    start_up += sum(-(-counts.get(key, 0) // places) for key, places in side_by_side.items())
    chains = [fake_aws.pair_chain(fake_aws.account_id(i), r, capacity) for i in range(accounts) for r in fake_aws.REGIONS]
    result = {}
    for setting in settings:
        slots = DEFAULT_CONCURRENCY if setting == "unset" else int(setting)
        result[setting] = latency * (start_up + max(max(chains), sum(chains) / slots))
    return result


def run_size(accounts: int, latency_ms: float, settings: list[str], tool_cpu, fake_cpu, capacity: bool) -> list[dict]:
    with tempfile.TemporaryDirectory(prefix="tv-scale-") as workdir:
        results = []
        for setting in settings:
            for measured in (False, True) if capacity else (False,):
                fake = FakeAws(accounts, latency_ms, Path(workdir), fake_cpu)
                try:
                    run = run_tool(fake.port, setting, Path(workdir), tool_cpu, measured)
                finally:
                    counts = fake.stop()
                    fake_cpu_seconds = fake.cpu
                run["setting"], run["capacity"] = setting, measured
                run["fake_cpu"] = fake_cpu_seconds
                run["label"] = f"{setting} -CAPACITY" if measured else setting
                run["tree_seconds"] = counts.pop("tree_seconds")
                run["timeline"] = counts.pop("timeline")
                run["tree_requests"] = {key: counts.get(key, 0) for key in TREE_KEYS}
                run["counts"] = counts
                run["requests"] = sum(counts.values())
                check_exact(run, accounts)
                results.append(run)
                print(f"{accounts} accounts, setting {run['label']}: {run['wall']:.1f} s", file=sys.stderr, flush=True)
    for run in results:
        run["floor"] = floors(run["counts"], accounts, latency_ms / 1000.0, [run["setting"]], run["capacity"])[run["setting"]]
    return results


def where_the_wall_goes(accounts: int, run: dict, latency: float) -> str:
    """The wall time beside the floor, taken apart with the fake's timeline: the start-up until the
    first request of a pair, the sweep until all pairs but the last had ended, and the last pair's
    own end; with the turnarounds that lengthen every chain."""
    timeline = run["timeline"]
    account, region = timeline["last_pair"].split("/")
    chain = fake_aws.pair_chain(account, region, run["capacity"])
    return (f"{accounts} × {len(fake_aws.REGIONS)} at {run['label']}: CPU {run['user']:.1f} s user + "
            f"{run['system']:.1f} s system; start-up {timeline['start_up']:.2f} s; all pairs but the last "
            f"ended at {timeline['others_end']:.2f} s, the last ({account} {region}, a chain of {chain} requests, "
            f"{chain * latency:.2f} s at the latency) began at {timeline['last_pair_start']:.2f} s and ended at "
            f"{timeline['last_pair_end']:.2f} s; per request one after another, beyond the latency, "
            f"{timeline['turnaround_ms']:.2f} ms in the tool (from an answer to the pair's next request) and "
            f"{timeline['fake_ms']:.2f} ms in the fake")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--accounts", default="300,3000", help="organization sizes, comma-separated")
    parser.add_argument("--latency-ms", type=float, default=30.0)
    parser.add_argument("--settings", default="unset,16,32,64")
    parser.add_argument("--capacity", action="store_true", help="run every setting without and with -CAPACITY")
    parser.add_argument("--no-pin", dest="pin", action="store_false", help="leave the tool and the fake unpinned")
    options = parser.parse_args()
    settings = options.settings.split(",")
    sizes = [int(n) for n in options.accounts.split(",")]
    tool_cpu, fake_cpu = cpus_for_tool_and_fake(options.pin)
    results = {accounts: run_size(accounts, options.latency_ms, settings, tool_cpu, fake_cpu, options.capacity)
               for accounts in sizes}
    load = os.getloadavg()
    placement = (f"the tool on CPU {tool_cpu}, the fake on CPU {fake_cpu}" if tool_cpu is not None
                 else "the tool and the fake unpinned")
    print(f"{options.latency_ms:g} ms per request; {placement}; every run's output exact; load average at the end "
          f"{load[0]:.1f}, {load[1]:.1f}, {load[2]:.1f}")
    print()
    print("| Organization | Requests | Setting | Wall time | Physical floor | Wall / floor | CPU time | CPU per request "
          "| Peak RSS | Threads | Open files | Fake's CPU |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for accounts, runs in results.items():
        for run in runs:
            print(f"| {accounts} × {len(fake_aws.REGIONS)} | {run['requests']:,} | {run['label']} | {run['wall']:.1f} s "
                  f"| {run['floor']:.1f} s | {run['wall'] / run['floor']:.2f} | {run['cpu']:.1f} s "
                  f"| {run['cpu'] / run['requests'] * 1e6:.0f} µs | {run['rss_kib'] / 1024:.1f} MiB | {run['threads']} "
                  f"| {run['files']} | {run['fake_cpu']:.1f} s |")
    print()
    for accounts, runs in results.items():
        tree = runs[-1]["tree_requests"]
        print(f"OU tree at {accounts} accounts: {len(fake_aws.tree_layout()) - 1} OUs under one root; "
              + ", ".join(f"{key.split('.')[1]} {n}" for key, n in tree.items())
              + f" = {sum(tree.values())} requests; the walk took "
              + ", ".join(f"{run['tree_seconds']:.2f} s at {run['setting']}" for run in runs))
    print()
    for accounts, runs in results.items():
        for run in runs:
            print(where_the_wall_goes(accounts, run, options.latency_ms / 1000.0))
    if options.capacity:
        print()
        for accounts, runs in results.items():
            for plain, measured in zip(runs[::2], runs[1::2]):
                added = {key: n - plain["counts"].get(key, 0) for key, n in measured["counts"].items()
                         if n != plain["counts"].get(key, 0) and key != "tree_seconds"}
                print(f"-CAPACITY at {accounts} accounts, setting {plain['setting']}: wall {measured['wall'] / plain['wall']:.2f}×, "
                      f"CPU per request {measured['cpu'] / measured['requests'] * 1e6:.0f} µs against "
                      f"{plain['cpu'] / plain['requests'] * 1e6:.0f} µs; requests added: "
                      + ", ".join(f"{key} {n:,}" for key, n in sorted(added.items())))
    print()
    print("goals: at the default, CPU at most 100 µs per request at every size, wall within 1.1 times the floor, "
          "peak RSS under 100 MB at 3,000 accounts; 64 under 40 s at 300 accounts")
    return 0


if __name__ == "__main__":
    sys.exit(main())
