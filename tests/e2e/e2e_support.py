"""What the end-to-end tests share: the emulated AWS and its scenarios (tests/emulator), a runner
for the built tool with an isolated HOME, and the exact texts the tool should print and log."""

from __future__ import annotations

import csv
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "emulator"))

import scenarios  # noqa: E402  (tests/emulator)
from harness import SETUP_CREDENTIALS, Credentials, Emulator, tool_launcher, tool_path  # noqa: E402,F401

RUN_LOG = "aws-tallyvane.csv"
DIAG_PREFIX = re.compile(rb"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ", re.M)

# Totals table rows, in order, with the counter classes that add to each.
CATEGORIES = [
    ("Storage Buckets", ["AWS::S3::Bucket"]),
    ("Container Hosts", ["AWS::EKS::Cluster"]),
    ("Databases", ["AWS::RDS::DBInstance", "AWS::DynamoDB::Table"]),
    ("Non-OS Disks", ["AWS::EC2::Volume", "AWS::EFS::FileSystem"]),
    ("Serverless Containers", ["AWS::ECS::Cluster"]),
    ("Serverless Functions", ["AWS::Lambda::Function"]),
    ("Virtual Machines", ["AWS::EC2::Instance"]),
    ("Container Registry Images", ["AWS::ECR::Repository", "AWS::ECR::PublicRepository"]),
]
US_EAST_ONLY = {"AWS::S3::Bucket", "AWS::ECR::PublicRepository"}


@dataclass
class Run:
    stdout: bytes
    stderr: bytes
    returncode: int
    run_log: bytes | None  # None when the tool left no run log
    workdir: Path

    def diagnostics(self) -> list[str]:
        """The messages of the diagnostic lines on standard error, without their time stamps."""
        lines = self.stderr.decode().splitlines()
        for line in lines:
            assert DIAG_PREFIX.match(line.encode()), f"not a diagnostic line: {line!r}"
        return [DIAG_PREFIX.sub(b"", line.encode(), count=1).decode() for line in lines]

    def records(self) -> list[list[str]]:
        return list(csv.reader(io.StringIO((self.run_log or b"").decode(), newline="")))

    def messages(self) -> list[str]:
        return [r[0] for r in self.records() if len(r) == 1]


def run_tool(
    emu: Emulator | None,
    args: list[str],
    credentials: Credentials | None = None,
    region: str | None = "us-east-1",
    env: dict[str, str] | None = None,
    workdir: Path | None = None,
    prefix: list[str] | None = None,
    timeout: float = 600.0,
    program: list[str] | None = None,
) -> Run:
    """Runs the built tool (or `program`, a command that runs another build of it) in `workdir` (a
    fresh one by default) with a HOME of its own, so no ~/.aws of the machine and no AWS_* variable
    of the test process can reach it."""
    workdir = workdir or Path(tempfile.mkdtemp(prefix="tv-e2e-"))
    home = Path(tempfile.mkdtemp(prefix="tv-e2e-home-"))
    os.chmod(home, 0o755)
    environment = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": str(home),
        "LANG": "C.UTF-8",
        "TZ": "UTC",
        "AWS_CONFIG_FILE": str(home / "config"),
        "AWS_SHARED_CREDENTIALS_FILE": str(home / "credentials"),
        "AWS_EC2_METADATA_DISABLED": "true",
    }
    if emu is not None:
        environment["AWS_ENDPOINT_URL"] = emu.url
    if credentials is not None:
        environment["AWS_ACCESS_KEY_ID"] = credentials.access_key_id
        environment["AWS_SECRET_ACCESS_KEY"] = credentials.secret_access_key
        if credentials.session_token:
            environment["AWS_SESSION_TOKEN"] = credentials.session_token
    if region:
        environment["AWS_REGION"] = region
    environment.update(env or {})
    try:
        completed = subprocess.run(
            [*(prefix or []), *(program or [*tool_launcher(), str(tool_path())]), *args], cwd=workdir, env=environment, capture_output=True, timeout=timeout
        )
    finally:
        shutil.rmtree(home, ignore_errors=True)
    log = workdir / RUN_LOG
    return Run(completed.stdout, completed.stderr, completed.returncode, log.read_bytes() if log.is_file() else None, workdir)


def classes_for(region: str) -> list[str]:
    return [c for c in scenarios.COUNTER_CLASSES if region == "us-east-1" or c not in US_EAST_ONLY]


def count_rows(account_id: str, region: str, counts: dict[str, int]) -> bytes:
    """The count rows of one pair as the run log holds them: one per class, in class-name order."""
    return b"".join(f"{account_id},{region},{c},{counts[c]}\n".encode() for c in sorted(classes_for(region)))


def totals(pairs: list[tuple[str, dict[str, int]]]) -> list[int]:
    """The eight totals of a sweep over (region, counts) pairs."""
    return [
        sum(counts[c] for region, counts in pairs for c in classes if c in classes_for(region))
        for _, classes in CATEGORIES
    ]


def totals_table(values: list[int]) -> bytes:
    """The totals table with colour off."""
    width = max(len("Count"), *(len(str(v)) for v in values)) + 3
    lines = ["ResourceType".ljust(28) + "Count".ljust(width)]
    lines += [label.ljust(28) + str(v).ljust(width) for (label, _), v in zip(CATEGORIES, values)]
    return "".join(line + "\n" for line in lines).encode()


def progress(total: int) -> bytes:
    return b"".join(f"Quilldune - AWS Tallyvane Scan Progress: {i} / {total} ...\r".encode() for i in range(1, total + 1))


def sweep_output(mode: str, accounts: int, pairs: int, values: list[int]) -> bytes:
    """Standard output of a complete run up to the duration line."""
    noun = "account" if accounts == 1 else "accounts"
    return (
        f"{mode} scan selected.\n".encode()
        + progress(pairs)
        + f"\nScanned {accounts} AWS {noun}.\n\n".encode()
        + totals_table(values)
    )


DURATION = re.compile(rb"\nScan completed in (\d+ minutes )?\d+ seconds\.\n")


def split_duration(stdout: bytes) -> tuple[bytes, bytes]:
    """(what precedes the duration line, what follows it); fails when there is no such line."""
    match = DURATION.search(stdout)
    assert match, f"no duration line in {stdout!r}"
    return stdout[: match.start()], stdout[match.end():]
