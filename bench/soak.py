#!/usr/bin/env python3
"""Soak: the built aws-tallyvane scans a large emulated organization twice, once fault-free and
once while the emulated AWS throttles, fails and drops connections, and the two runs must agree.

The organization has --accounts accounts (200 by default, the management account included) in
three regions, populated alike (the layout of bench/scan_benchmark.py). The faulted run meets
throttling on 10 % of the requests and a server error (500 or 503) or a dropped connection on
another 3 % (each kind 1 %), drawn from a fixed random state. The tool runs with its default retry
mode and AWS_MAX_ATTEMPTS=10, so that a request failing ten times in a row (about 1 in 10^9 at
these rates) is the only way a count can be lost.

It checks that the run log holds the same rows in both runs and that standard output agrees up to
the scan's duration line (the totals table included), and samples the tool's resident memory every
0.2 s: memory stays flat when the peak of the run's last quarter is no more than 10 % (and 2 MiB)
above the peak of its first quarter.

Usage: python3 bench/soak.py [--accounts 200] [--latency-ms 0]
(TV_BINARY_DIR selects the build directory holding aws-tallyvane; default build/).
"""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "bench"))
sys.path.insert(0, str(REPO / "tests" / "emulator"))

from harness import Emulator  # noqa: E402
from scan_benchmark import PAGE_SIZE, REGIONS, populate  # noqa: E402

FAULT_KINDS = ["throttle"] * 10 + ["500", "503", "drop"]
FAULT_RATE = 0.13


def resident_kib(pid: int) -> int | None:
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        return None
    return None


def scan(emu: Emulator, operator) -> dict:
    """One organization scan; its run log, standard output, wall time and memory samples."""
    tool = Path(os.environ.get("TV_BINARY_DIR", REPO / "build")).resolve() / "aws-tallyvane"
    with tempfile.TemporaryDirectory(prefix="tv-soak-") as workdir:
        home = Path(workdir) / "home"
        home.mkdir()
        environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(home),
            "AWS_EC2_METADATA_DISABLED": "true",
            "AWS_ENDPOINT_URL": emu.url,
            "AWS_REGION": "us-east-1",
            "AWS_MAX_ATTEMPTS": "10",
            "AWS_ACCESS_KEY_ID": operator.access_key_id,
            "AWS_SECRET_ACCESS_KEY": operator.secret_access_key,
        }
        samples: list[int] = []
        with open(Path(workdir) / "stdout", "wb") as out, open(Path(workdir) / "stderr", "wb") as err:
            start = time.monotonic()
            child = subprocess.Popen([str(tool)], cwd=workdir, env=environment, stdout=out, stderr=err)
            while child.poll() is None:
                rss = resident_kib(child.pid)
                if rss:
                    samples.append(rss)
                time.sleep(0.2)
            wall = time.monotonic() - start
        stdout = (Path(workdir) / "stdout").read_text()
        stderr = (Path(workdir) / "stderr").read_text()
        if child.returncode != 0:
            raise SystemExit(f"the tool failed (status {child.returncode}):\n{stderr}")
        run_log = (Path(workdir) / "aws-tallyvane.csv").read_bytes()
    return {"wall": wall, "stdout": stdout, "stderr": stderr, "run_log": run_log, "rss": samples}


def before_duration(stdout: str) -> str:
    """Standard output up to the scan's duration line: mode, progress, accounts and totals table."""
    return stdout.split("\nScan completed in ")[0]


def flat(samples: list[int]) -> tuple[bool, int, int]:
    quarter = max(1, len(samples) // 4)
    first, last = max(samples[:quarter]), max(samples[-quarter:])
    return last <= max(first * 1.1, first + 2048), first, last


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--accounts", type=int, default=200)
    parser.add_argument("--latency-ms", type=float, default=0.0)
    options = parser.parse_args()

    with Emulator(regions=REGIONS, page_size=PAGE_SIZE) as emu:
        print(f"populating {options.accounts} accounts x {len(REGIONS)} regions ...", file=sys.stderr, flush=True)
        started = time.monotonic()
        operator, ids = populate(emu, options.accounts)
        print(f"populated in {time.monotonic() - started:.0f} s", file=sys.stderr, flush=True)
        emu.configure(latency_ms=options.latency_ms)

        emu.reset_request_counts()
        clean = scan(emu, operator)
        clean_requests = sum(emu.request_counts().values())

        emu.configure(fault_rate=FAULT_RATE, fault_kinds=FAULT_KINDS, random_state=7)
        emu.reset_request_counts()
        faulted = scan(emu, operator)
        faulted_requests = sum(emu.request_counts().values())
        emu.configure(fault_rate=0)

    pairs = len(ids) * len(REGIONS)
    print(f"organization: {len(ids)} accounts x {len(REGIONS)} regions = {pairs} pairs")
    same_log = clean["run_log"] == faulted["run_log"]
    same_rows = sorted(clean["run_log"].splitlines()) == sorted(faulted["run_log"].splitlines())
    same_output = before_duration(clean["stdout"]) == before_duration(faulted["stdout"])
    rows = len(clean["run_log"].splitlines())
    ok = same_rows and same_output and "ResourceType" in clean["stdout"]
    for name, run, requests in (("fault-free", clean, clean_requests), ("faulted", faulted, faulted_requests)):
        is_flat, first, last = flat(run["rss"])
        ok = ok and is_flat
        print(f"{name}: {requests} requests, {run['wall']:.1f} s, {len(run['stderr'].splitlines())} diagnostic lines, "
              f"peak RSS {max(run['rss']) / 1024:.1f} MiB (first quarter {first / 1024:.1f}, last quarter "
              f"{last / 1024:.1f}: {'flat' if is_flat else 'GROWING'})")
    print(f"run log: {rows} rows; identical bytes: {same_log}; same rows: {same_rows}")
    print(f"standard output up to the duration line (totals table included) identical: {same_output}")
    if faulted["stderr"]:
        print("faulted run's diagnostics (first 10):\n" + "\n".join(faulted["stderr"].splitlines()[:10]))
    print("soak: " + ("PASS" if ok else "FAIL"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
