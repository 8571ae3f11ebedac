"""A start-up role whose credentials run out in the middle of a scan: the emulated AWS hands out
the start-up role's credentials with a lifetime of CREDENTIAL_LIFETIME_S seconds and refuses them
once expired, and every request is slowed so that the scan lasts well beyond that. The run must
renew the start-up role's credentials as it goes (its later requests, the scanning role's
AssumeRole of the second region and the trail report, are signed with them) and end exactly as a
run whose credentials never expired."""

from __future__ import annotations

import time
import unittest

from e2e_support import Emulator, run_tool, scenarios, split_duration

START_UP_ROLE = "tallyvane-renewed-start-up"
CREDENTIAL_LIFETIME_S = 40
SCAN_S = 2 * CREDENTIAL_LIFETIME_S  # the slowed scan's target duration
CALIBRATION_LATENCY_MS = 200.0


class CredentialRenewal(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator().start()
        cls.addClassCleanup(cls.emu.stop)
        cls.scenario = scenarios.single_account(cls.emu)
        cls.emu.configure(checks=False)
        cls.operator = scenarios.create_user(cls.emu, "renewal-operator", ["sts:AssumeRole"])
        cls.start_up_role_arn = scenarios.create_role(
            cls.emu, scenarios.DEFAULT_ACCOUNT, scenarios.START_UP_ACTIONS, name=START_UP_ROLE
        )
        cls.emu.configure(checks=True)

    def scan(self):
        args = ["-AWS_ACCOUNT_ID", self.scenario.account_id, "-AWS_ROLE_ARN", self.start_up_role_arn, "-AWS_TRAIL"]
        started = time.monotonic()
        run = run_tool(self.emu, args, credentials=self.operator)
        return run, time.monotonic() - started

    def test_start_up_credentials_that_expire_during_the_sweep_are_renewed(self):
        baseline, baseline_s = self.scan()
        self.assertEqual(baseline.returncode, 0, baseline.stderr)
        # How much each millisecond of latency lengthens the scan, to slow it to about SCAN_S.
        self.emu.configure(latency_ms=CALIBRATION_LATENCY_MS)
        _, calibration_s = self.scan()
        seconds_per_latency_ms = max(calibration_s - baseline_s, 0.1) / CALIBRATION_LATENCY_MS

        self.emu.configure(
            latency_ms=SCAN_S / seconds_per_latency_ms,
            credential_lifetime_s=CREDENTIAL_LIFETIME_S,
            credential_lifetime_roles=[self.start_up_role_arn],
        )
        self.emu.reset_request_counts()
        run, scan_s = self.scan()
        counts = self.emu.request_counts()
        self.emu.configure(latency_ms=0, credential_lifetime_s=0, credential_lifetime_roles=[])

        self.assertGreater(scan_s, 1.25 * CREDENTIAL_LIFETIME_S, "the scan ended before the credentials expired")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr.decode(), "")
        self.assertEqual(run.run_log, baseline.run_log)
        before, after = split_duration(run.stdout)
        self.assertEqual((before, after), split_duration(baseline.stdout))
        # The start-up role at least twice, and the scanning role once per region.
        self.assertGreaterEqual(counts["sts.AssumeRole"], 2 + 2, "the start-up role was never renewed")


if __name__ == "__main__":
    unittest.main()
