"""TALLYVANE_CONCURRENCY end to end: an organization sweep scanned side by side (by default, or
at a chosen setting) writes what the one-pair-at-a-time sweep writes (standard output, run log,
diagnostics) and sends the same requests, also when the emulated AWS throttles, fails with 5xx
and drops connections, the account descriptions included; a pair held up holds no slot of the
pairs behind it; a bad value is refused before the run log is touched."""

from __future__ import annotations

import itertools
import os
import re
import tempfile
import threading
import time
import unittest
from pathlib import Path

from e2e_support import RUN_LOG, Emulator, Run, run_tool, scenarios, split_duration

# One region more than the scenario populates: a third region with nothing in it.
REGIONS = [*scenarios.REGIONS, "ap-southeast-2"]

# Every rule faults at most two requests in a row of one operation, so the third attempt of a
# request always gets through: the faults cost retries, never a count.
FAULTS = [
    {"match": "sts.AssumeRole", "kind": "throttle", "after": 3, "times": 2},
    {"match": "sts.AssumeRole", "kind": "drop", "after": 30, "times": 1},
    {"match": "cloudcontrolapi.ListResources", "kind": "500", "after": 10, "times": 2},
    {"match": "cloudcontrolapi.ListResources", "kind": "503", "after": 60, "times": 1},
    {"match": "cloudcontrolapi.ListResources", "kind": "drop", "after": 120, "times": 2},
    {"match": "cloudcontrolapi.ListResources", "kind": "throttle", "after": 200, "times": 2},
    {"match": "ecs.*", "kind": "throttle", "after": 5, "times": 2},
    {"match": "eks.ListClusters", "kind": "drop", "after": 8, "times": 1},
    {"match": "ecr.DescribeRepositories", "kind": "503", "after": 12, "times": 2},
    {"match": "ecr-public.DescribeRepositories", "kind": "500", "after": 4, "times": 1},
    # Four descriptions go at once: a throttled one is retried, never taken for a suspended account.
    {"match": "organizations.DescribeAccount", "kind": "throttle", "after": 2, "times": 2},
    {"match": "organizations.DescribeAccount", "kind": "503", "after": 8, "times": 1},
    {"match": "organizations.DescribeAccount", "kind": "500", "after": 12, "times": 1},
    {"match": "organizations.DescribeAccount", "kind": "drop", "after": 15, "times": 1},
]
UNSET = None  # the tool's default

REQUEST_ID = re.compile(r"RequestID: [^,\s]+")
PAIR = re.compile(r"qd-aws-scan-(\d{12}-[a-z0-9-]+)")


def without_request_ids(text: str) -> str:
    """AWS gives every response an id of its own: two runs over the same estate differ there."""
    return REQUEST_ID.sub("RequestID: <id>", text)


def diagnostics_by_pair(run: Run) -> list[tuple[str, list[str]]]:
    """The diagnostics in runs of the same pair (the role session names the pair), each run's
    lines sorted: counters that fail side by side may write in either order."""
    lines = [without_request_ids(line) for line in run.diagnostics()]
    groups = itertools.groupby(lines, key=lambda line: (m.group(1) if (m := PAIR.search(line)) else line))
    return [(pair, sorted(group)) for pair, group in groups]


class ConcurrentSweep(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator().start()
        cls.addClassCleanup(cls.emu.stop)
        cls.org = scenarios.organization(cls.emu)
        cls.emu.configure(regions=REGIONS)
        cls.args = ["-EXCLUDE", cls.org.excluded_id]

    def run_at(self, concurrency: str | None) -> Run:
        env = {} if concurrency is UNSET else {"TALLYVANE_CONCURRENCY": concurrency}
        return run_tool(self.emu, self.args, credentials=self.org.credentials, env=env)

    def sweep(self, concurrency: str | None, faults: list[dict] | None = None) -> tuple[Run, dict[str, int]]:
        self.emu.configure(rules=faults or [])
        self.emu.reset_request_counts()
        run = self.run_at(concurrency)
        self.assertEqual(run.returncode, 0, run.stderr)
        if faults:
            for rule in self.emu.get("/_emulator/config")["rules"]:
                self.assertGreaterEqual(rule["seen"], rule["after"] + rule["times"], f"fault never met: {rule}")
        return run, self.emu.request_counts()

    def assertSameOutput(self, run: Run, reference: Run):
        self.assertEqual(split_duration(run.stdout), split_duration(reference.stdout))
        self.assertEqual(without_request_ids(run.run_log.decode()), without_request_ids(reference.run_log.decode()))
        self.assertEqual(diagnostics_by_pair(run), diagnostics_by_pair(reference))

    def test_side_by_side_writes_and_asks_what_one_by_one_does_with_and_without_faults(self):
        reference, reference_counts = self.sweep("1")
        pairs = (len(self.org.account_ids) - 2) * len(REGIONS)
        self.assertIn(f"Progress: {pairs} / {pairs} ...\r".encode(), reference.stdout)
        self.assertEqual(reference_counts["sts.AssumeRole"], pairs)
        # The scenario's failures show in the reference: role-less pairs, the limited account's counters.
        self.assertIn(b"Failed to get credentials for account " + self.org.no_role_id.encode(), reference.run_log)
        self.assertEqual(len(reference.diagnostics()), 2 * len(REGIONS))

        for concurrency in (UNSET, "4", "64"):
            with self.subTest(concurrency=concurrency):
                run, counts = self.sweep(concurrency)
                self.assertSameOutput(run, reference)
                self.assertEqual(counts, reference_counts)
        for concurrency in (UNSET, "1", "4", "64"):
            with self.subTest(concurrency=concurrency, faults=True):
                run, _ = self.sweep(concurrency, FAULTS)
                self.assertSameOutput(run, reference)

        # One request of an early pair is held until every pair has sent its AssumeRole: the
        # pairs behind it must start (and the slots free up) while it runs.
        self.emu.configure(rules=[{"match": "ecr.DescribeRepositories", "kind": "hold", "times": 1}])
        self.emu.reset_request_counts()
        held_run: list[Run] = []
        tool = threading.Thread(target=lambda: held_run.append(self.run_at("4")))
        tool.start()
        try:
            deadline = time.monotonic() + 300
            while self.emu.request_counts().get("sts.AssumeRole", 0) < pairs and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertEqual(self.emu.request_counts().get("sts.AssumeRole", 0), pairs)
            self.assertEqual(self.emu.get("/_emulator/held")["held"], 1)
        finally:
            self.emu.post("/_emulator/release")
            tool.join()
        self.assertEqual(held_run[0].returncode, 0, held_run[0].stderr)
        self.assertSameOutput(held_run[0], reference)


class BadSetting(unittest.TestCase):
    def test_bad_values_exit_2_before_the_run_log_is_touched(self):
        cases = ["0", "65", "-3", "4.5", " 8", "many", "\u00e9"]
        for value in cases:
            with self.subTest(value=value):
                workdir = Path(tempfile.mkdtemp(prefix="tv-e2e-concurrency-"))
                earlier = workdir / RUN_LOG
                earlier.write_bytes(b"111122223333,us-east-1,AWS::S3::Bucket,4\n")
                os.utime(earlier, (1_000_000_000, 1_000_000_000))

                run = run_tool(None, [], workdir=workdir, env={"TALLYVANE_CONCURRENCY": value})

                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stdout, b"")
                quoted = '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
                self.assertEqual(
                    run.diagnostics(), [f"Invalid TALLYVANE_CONCURRENCY {quoted}: want a whole number from 1 to 64"]
                )
                self.assertEqual(earlier.read_bytes(), b"111122223333,us-east-1,AWS::S3::Bucket,4\n")
                self.assertEqual(earlier.stat().st_mtime, 1_000_000_000)


if __name__ == "__main__":
    unittest.main()
