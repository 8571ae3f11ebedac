#!/usr/bin/env python3
"""The demo: a whole organization scan without an AWS account.

Starts the emulated AWS of the test suite (tests/emulator), populates a small organization (a
management account and three members with resources of every counted kind in us-east-1 and
eu-west-1, and the scanning role in each), then runs the real build/aws-tallyvane against it with
the arguments given, from build/demo/ so that the run log lands there. The emulator is stopped
afterwards whatever happens; the exit status is the tool's.
"""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "emulator"))

import scenarios  # noqa: E402
from harness import Emulator  # noqa: E402

MEMBERS = {
    "payments": {
        "us-east-1": {"buckets": 2, "instances": 4, "extra_volumes": 2, "db_instances": 2, "tables": 3, "functions": 5,
                      "ecr": {"api": 6, "worker": 3}, "ecr_public": {"sdk": 2},
                      "ecs": {"checkout": [("web", 3, 2, [])]}, "eks": {"payments": 3}},
        "eu-west-1": {"buckets": 1, "instances": 2, "tables": 1, "functions": 2, "ecs": {"eu": [("api", 2, 2, [])]}},
    },
    "analytics": {
        "us-east-1": {"buckets": 4, "instances": 2, "file_systems": 2, "db_instances": 1, "functions": 1,
                      "eks": {"spark": 4}},
        "eu-west-1": {"buckets": 2, "file_systems": 1, "tables": 2, "ecr": {"jobs": 4}},
    },
    "sandbox": {
        "us-east-1": {"instances": 1, "functions": 1},
    },
}


def populate(emu: Emulator):
    """The organization and its resources; returns the operator's credentials."""
    emu.configure(role_checks=False)
    org = emu.client("organizations")
    org.create_organization(FeatureSet="ALL")
    operator = scenarios.create_user(emu, "demo-operator", scenarios.START_UP_ACTIONS)
    scenarios.create_role(emu, scenarios.DEFAULT_ACCOUNT, scenarios.SCAN_ACTIONS)
    scenarios.populate_account(emu, scenarios.DEFAULT_ACCOUNT, scenarios.SETUP_CREDENTIALS, scenarios.SMALL_LAYOUT)
    for name, layout in MEMBERS.items():
        account_id = org.create_account(Email=f"{name}@example.com", AccountName=name)["CreateAccountStatus"]["AccountId"]
        member = scenarios.account_credentials(emu, account_id)
        scenarios.create_role(emu, scenarios.DEFAULT_ACCOUNT, scenarios.SCAN_ACTIONS, credentials=member)
        scenarios.populate_account(emu, account_id, member, layout)
    emu.configure(role_checks=True, checks=True)
    return operator


def main(args: list[str]) -> int:
    binary_dir = Path(os.environ.get("TV_BINARY_DIR", REPO / "build"))
    tool = binary_dir / "aws-tallyvane"
    workdir = binary_dir / "demo"
    workdir.mkdir(parents=True, exist_ok=True)
    print("Starting the emulated AWS and populating a sample organization ...", file=sys.stderr, flush=True)
    with Emulator(regions=scenarios.REGIONS) as emu, tempfile.TemporaryDirectory(prefix="tv-demo-home-") as home:
        operator = populate(emu)
        environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,  # no ~/.aws of this machine reaches the demo
            "AWS_CONFIG_FILE": os.path.join(home, "config"),
            "AWS_SHARED_CREDENTIALS_FILE": os.path.join(home, "credentials"),
            "AWS_EC2_METADATA_DISABLED": "true",
            "AWS_ENDPOINT_URL": emu.url,
            "AWS_REGION": "us-east-1",
            "AWS_ACCESS_KEY_ID": operator.access_key_id,
            "AWS_SECRET_ACCESS_KEY": operator.secret_access_key,
        }
        for name in ("TERM", "NO_COLOR", "LANG", "TZ"):
            if name in os.environ:
                environment[name] = os.environ[name]
        print(f"Running {tool} {' '.join(args)} against {emu.url}\n", file=sys.stderr, flush=True)
        status = subprocess.call([str(tool), *args], cwd=workdir, env=environment)
    print(f"\nRun log: {workdir / 'aws-tallyvane.csv'}", file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
