"""A build of the tool for another architecture (TV_BINARY_DIR, run by TV_TOOL_LAUNCHER: the arm64
tarball's programs under qemu-aarch64-static) against this machine's build (TV_NATIVE_BINARY_DIR),
scanning the same emulated AWS one after the other: a single account and an organization with
failures of every kind. Both must print the same bytes on standard output (but for the duration
line), write the same run log, and write the same diagnostics but for their time stamps (and the
emulator's request ids); both report programs must print the same breakdown of one run log.
scripts/cross_arm64.sh runs it."""

from __future__ import annotations

import os
import re
import subprocess
import unittest
from pathlib import Path

from e2e_support import DURATION, Emulator, run_tool, scenarios, tool_launcher, tool_path

NATIVE = os.environ.get("TV_NATIVE_BINARY_DIR", "")


# The emulated AWS gives every answer a request id of its own, which AWS's error texts carry.
REQUEST_ID = re.compile(r"RequestID: [0-9a-f-]{36}")


def comparable(run) -> tuple:
    """What must agree: exit status, standard output without the duration, run log, and the
    diagnostics in any order (the counters of a pair finish in any order); request ids aside."""
    run_log = REQUEST_ID.sub("RequestID: (id)", (run.run_log or b"").decode())
    diagnostics = sorted(REQUEST_ID.sub("RequestID: (id)", d) for d in run.diagnostics())
    return run.returncode, DURATION.sub(b"\nScan completed.\n", run.stdout), run_log, diagnostics


def report(program: list[str], workdir: Path, *args: str) -> subprocess.CompletedProcess:
    return subprocess.run([*program, *args], cwd=workdir, capture_output=True, timeout=120,
                          env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"})


@unittest.skipUnless(NATIVE and tool_launcher(), "needs TV_NATIVE_BINARY_DIR and TV_TOOL_LAUNCHER (scripts/cross_arm64.sh)")
class AgreementChecks:
    scenario: str  # the scenarios function that populates the emulator

    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator().start()
        cls.addClassCleanup(cls.emu.stop)
        cls.built = getattr(scenarios, cls.scenario)(cls.emu)
        cls.native = [str(Path(NATIVE) / "aws-tallyvane")]
        cls.other = [*tool_launcher(), str(tool_path())]

    def scan_both(self, args: list[str], env: dict[str, str] | None = None):
        native = run_tool(self.emu, args, credentials=self.built.credentials, env=env, program=self.native)
        other = run_tool(self.emu, args, credentials=self.built.credentials, env=env, program=self.other)
        return native, other

    def assert_same_scans(self, args: list[str], env: dict[str, str] | None = None):
        native, other = self.scan_both(args, env)
        self.assertIsNotNone(native.run_log)
        self.assertEqual(comparable(other), comparable(native))
        return native, other


class SingleAccountAgreement(AgreementChecks, unittest.TestCase):
    scenario = "single_account"

    def test_one_region_and_every_region_give_the_same_bytes(self):
        for region_args in (["-AWS_REGION", "eu-west-1"], []):
            with self.subTest(args=region_args):
                native, _ = self.assert_same_scans(["-AWS_ACCOUNT_ID", self.built.account_id, *region_args])
                self.assertEqual(native.returncode, 0, native.stderr)


class OrganizationAgreement(AgreementChecks, unittest.TestCase):
    scenario = "organization"

    def test_a_scan_with_every_kind_of_failure_gives_the_same_bytes_and_the_same_breakdown(self):
        native, other = self.assert_same_scans(["-EXCLUDE", self.built.excluded_id, "-AWS_TRAIL"],
                                               env={"TALLYVANE_CONCURRENCY": "1"})
        self.assertEqual(native.returncode, 3, native.stderr)  # complete, but not everything was counted
        native_report = [str(Path(NATIVE) / "aws-tallyvane-report")]
        other_report = [*tool_launcher(), str(tool_path().with_name("aws-tallyvane-report"))]
        for args in ([], *(["-format", f] for f in ("csv", "markdown", "html", "json"))):
            with self.subTest(report=args):
                expected = report(native_report, native.workdir, *args)
                self.assertEqual(expected.returncode, 0, expected.stderr)
                answer = report(other_report, native.workdir, *args)
                self.assertEqual((answer.returncode, answer.stdout, answer.stderr),
                                 (expected.returncode, expected.stdout, expected.stderr))


if __name__ == "__main__":
    unittest.main()
