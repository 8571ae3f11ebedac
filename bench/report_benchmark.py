#!/usr/bin/env python3
"""Report benchmark: the built aws-tallyvane-report reads a synthetic run log of a large
organization (1,000 accounts in 17 regions by default, written as the scan writes it: one row per
account, region and resource type, with some skipped accounts, failed credentials and failed
counts) and prints it in every format and grouping (the workbook to a file with -o). For each it gives the median wall time and the
peak resident memory of the process (its own rusage, so nothing of this script is counted).
The rows by OU read an accounts file of the same accounts (named with -accounts), spread over 40 OUs
two levels deep with some under the root and some suspended or closing; so do the rows by account
marked "+ accounts file".

Usage: python3 bench/report_benchmark.py [--accounts 1000] [--regions 17] [--repeat 5] [--ou-only]
(TV_BINARY_DIR selects the build directory holding aws-tallyvane-report; default build/).
"""

from __future__ import annotations

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "e2e"))

# The regions and resource types are those of the tests' synthetic run log.
from synthetic_run_log import CLASSES, REGIONS, US_EAST_ONLY as GLOBAL_CLASSES  # noqa: E402


def run_log(accounts: int, regions: list[str]) -> bytes:
    rng = random.Random(7)
    ids = [f"{100000000000 + 7919 * i:012d}" for i in range(accounts)]
    out = [f"Skipping excluded account: {ids[0]}\n", f"Skipping suspended account: {ids[1]}\n"]
    for account in ids[2:]:
        for region in regions:
            if rng.random() < 0.01:
                out.append(f'"Failed to get credentials for account {account} in region {region}: failed to assume '
                           f'role: operation error STS: AssumeRole, api error AccessDenied: not authorized"\n')
                continue
            if rng.random() < 0.02:
                out.append(f'"Failed to count AWS::ECS::Cluster in account {account}, region {region}: api error '
                           f'AccessDeniedException: not authorized\nTo scan ECS containers, the provided credentials '
                           f'must have the following permissions:\n- ecs:ListClusters\n"\n')
            for counter_class in CLASSES:
                if counter_class in GLOBAL_CLASSES and region != "us-east-1":
                    continue
                out.append(f"{account},{region},{counter_class},{rng.choice([0, 0, 0, 1, 2, 5, 40, 1200])}\n")
    return "".join(out).encode()


def accounts_file(accounts: int) -> bytes:
    """The accounts file of the run log's organization: every account, in the order listed."""
    rng = random.Random(11)
    out = ["Account,Name,State,OU id,OU path\n"]
    for i in range(accounts):
        account = f"{100000000000 + 7919 * i:012d}"
        state = "SUSPENDED" if i == 1 else rng.choice(["ACTIVE"] * 98 + ["SUSPENDED", "PENDING_CLOSURE"])
        unit = rng.randrange(45)
        path = f'"Business unit {unit // 8} / Team {unit}, ""prod"""'
        place = "r-ab12," if unit >= 40 else f"ou-ab12-{unit:08d},{path}"
        out.append(f'{account},"Account {i}, Ünit",{state},{place}\n')
    return "".join(out).encode()


def timed(command: list[str], cwd: Path) -> tuple[float, float, float]:
    """(wall seconds, CPU seconds, peak RSS in MiB) of one run, its output thrown away. posix_spawn
    starts the program without a copy of this process, whose memory would count in the peak."""
    devnull = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_WRONLY, 0) for fd in (1, 2)]
    start = time.perf_counter()
    pid = os.posix_spawn(command[0], command, os.environ, file_actions=[(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                                                                        *devnull])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{' '.join(command)} failed with status {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--accounts", type=int, default=1000)
    parser.add_argument("--regions", type=int, default=17, choices=range(1, len(REGIONS) + 1))
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--ou-only", action="store_true", help="measure the forms that read the accounts file only")
    parser.add_argument("--write-log", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.write_log:
        Path(args.write_log).write_bytes(run_log(args.accounts, REGIONS[: args.regions]))
        Path(args.write_log).with_name("org-accounts.csv").write_bytes(accounts_file(args.accounts))
        return

    binary = Path(os.environ.get("TV_BINARY_DIR", REPO / "build")) / "aws-tallyvane-report"
    with tempfile.TemporaryDirectory(prefix="tv-report-bench-") as workdir:
        log = Path(workdir) / "aws-tallyvane.csv"
        # Written by a child process: this one stays small, and a spawned program's peak counts the
        # memory of the process that spawned it until its exec.
        subprocess.run([sys.executable, __file__, "--accounts", str(args.accounts), "--regions", str(args.regions),
                        "--write-log", str(log)], check=True)
        with log.open("rb") as lines:
            rows = sum(1 for _ in lines)
        print(f"Run log: {args.accounts} accounts x {args.regions} regions, {rows} lines, "
              f"{log.stat().st_size / 2**20:.1f} MiB; median of {args.repeat} runs\n")
        _, _, floor = timed(["/bin/true"], Path(workdir))
        print(f"(a program spawned here peaks at {floor:.1f} MiB or more; /bin/true does)\n")
        print("| Format | -by | Wall time | CPU time | Peak RSS |")
        print("|---|---|---|---|---|")
        accounts = ["-accounts", str(log.with_name("org-accounts.csv"))]
        forms = [] if args.ou_only else [(by, by, []) for by in ("account", "region", "account,region")]
        forms += [("ou", "ou", accounts), ("ou,region", "ou,region", accounts),
                  ("account", "account + accounts file", accounts)]
        for output in ("table", "csv", "markdown", "html", "json", "xlsx"):
            for by, label, extra in forms:
                to_file = ["-o", str(Path(workdir) / "report.xlsx")] if output == "xlsx" else []
                runs = [timed([str(binary), "-format", output, "-by", by, "-v", *extra, *to_file, str(log)], Path(workdir))
                        for _ in range(args.repeat)]
                wall = statistics.median(w for w, _, _ in runs)
                cpu = statistics.median(c for _, c, _ in runs)
                peak = max(m for _, _, m in runs)
                print(f"| {output} | {label} | {wall * 1000:.0f} ms | {cpu * 1000:.0f} ms | {peak:.1f} MiB |")


if __name__ == "__main__":
    main()
