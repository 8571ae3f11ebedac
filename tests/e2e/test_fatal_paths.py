"""Runs of the built tool that end early: each fatal diagnostic with exit status 1, what reaches
standard output and the run log before it, and which AWS requests were (not) sent; plus a run
log that loses its records on a full device."""

from __future__ import annotations

import os
import tempfile
import unittest
from pathlib import Path

from e2e_support import RUN_LOG, SETUP_CREDENTIALS, Emulator, run_tool, scenarios, split_duration, sweep_output, totals


class FatalPaths(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator().start()
        cls.addClassCleanup(cls.emu.stop)
        # The default account without resources, the scanning role, and checks left off.
        scenarios.create_role(cls.emu, scenarios.DEFAULT_ACCOUNT, scenarios.SCAN_ACTIONS)

    def setUp(self):
        self.emu.reset_request_counts()

    def fatal_run(self, args, **kwargs):
        kwargs.setdefault("credentials", SETUP_CREDENTIALS)
        run = run_tool(self.emu, args, **kwargs)
        self.assertEqual(run.returncode, 1, run.stderr)
        return run

    def test_no_region_stops_the_scan_before_any_request(self):
        run = self.fatal_run([], region=None)
        self.assertEqual(run.stdout, b"Organization scan selected.\n")
        self.assertEqual(
            run.diagnostics(),
            [
                "Failed to initialize AWS session: empty region",
                "Set a region: AWS_REGION (or AWS_DEFAULT_REGION) in the environment, -AWS_REGION on the command line,"
                " or region in the AWS profile",
                "Failed to perform scan: failed to initialize AWS session",
            ],
        )
        self.assertEqual(run.run_log, b"")
        self.assertEqual(self.emu.request_counts(), {})

    def test_trail_report_without_a_region_of_the_chain_names_only_the_settings_that_reach_it(self):
        # -AWS_REGION gives the scan its region; the trail report uses the chain's, which is unset.
        run = self.fatal_run(["-AWS_ACCOUNT_ID", scenarios.DEFAULT_ACCOUNT, "-AWS_REGION", "us-east-1", "-AWS_TRAIL"],
                             region=None)
        self.assertTrue(run.stdout.startswith(b"Single account scan selected.\n"), run.stdout)
        (diagnostic,) = run.diagnostics()
        self.assertRegex(
            diagnostic,
            r"^Failed to check CloudTrail: .*operation error CloudTrail: DescribeTrails, no AWS region is configured "
            r'for CloudTrail: set AWS_REGION or AWS_DEFAULT_REGION, or region in the AWS profile "default"$',
        )
        self.assertEqual(len(run.records()), len(scenarios.COUNTER_CLASSES))
        self.assertNotIn("cloudtrail.DescribeTrails", self.emu.request_counts())

    def test_start_up_role_that_cannot_be_assumed(self):
        run = self.fatal_run(["-AWS_ROLE_ARN", "arn:aws:iam::123456789012:role/no-such-role", "-AWS_ACCOUNT_ID", "123456789012"])
        self.assertEqual(run.stdout, b"Single account scan selected.\n")
        (diagnostic,) = run.diagnostics()
        self.assertRegex(diagnostic, r"^Failed to assume role: operation error STS: AssumeRole, .*StatusCode: 403")
        self.assertEqual(run.run_log, b"")
        self.assertEqual(set(self.emu.request_counts()), {"sts.AssumeRole"})

    def test_configuration_that_cannot_be_loaded_leaves_an_earlier_run_log_untouched(self):
        workdir = Path(tempfile.mkdtemp(prefix="tv-e2e-config-"))
        os.mkfifo(workdir / "fifo")
        cases = [
            ({"AWS_PROFILE": "no-such-profile"}, "no-such-profile"),
            ({"AWS_CONFIG_FILE": str(workdir / "fifo")}, "is a FIFO, not a regular file"),
        ]
        for earlier in (None, b"111122223333,us-east-1,AWS::S3::Bucket,4\n"):
            for env, named in cases:
                with self.subTest(env=env, earlier=earlier):
                    log = workdir / RUN_LOG
                    log.unlink(missing_ok=True)
                    if earlier is not None:
                        log.write_bytes(earlier)
                        os.utime(log, (1_000_000_000, 1_000_000_000))
                    run = self.fatal_run([], env=env, workdir=workdir)
                    self.assertEqual(run.stdout, b"")
                    (diagnostic,) = run.diagnostics()
                    self.assertTrue(diagnostic.startswith("Failed to load AWS configuration: "), diagnostic)
                    self.assertIn(named, diagnostic)
                    self.assertEqual(run.run_log, earlier)
                    if earlier is not None:
                        self.assertEqual(log.stat().st_mtime, 1_000_000_000)
                    self.assertEqual(self.emu.request_counts(), {})

    def test_unwritable_working_directory(self):
        workdir = Path(tempfile.mkdtemp(prefix="tv-e2e-readonly-"))
        os.chmod(workdir, 0o555)
        # root writes anywhere: run the tool as an unprivileged user then.
        prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if os.geteuid() == 0 else []
        run = self.fatal_run([], workdir=workdir, prefix=prefix)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.diagnostics(), [f"Failed to initialize CSV logger: open {RUN_LOG}: permission denied"])
        self.assertIsNone(run.run_log)
        self.assertEqual(self.emu.request_counts(), {})

    def test_run_log_on_a_full_device_fails_the_run_after_every_other_output(self):
        workdir = Path(tempfile.mkdtemp(prefix="tv-e2e-full-"))
        (workdir / RUN_LOG).symlink_to("/dev/full")

        run = self.fatal_run(["-AWS_ACCOUNT_ID", scenarios.DEFAULT_ACCOUNT, "-AWS_REGION", "eu-west-1"], workdir=workdir)

        empty = dict.fromkeys(scenarios.COUNTER_CLASSES, 0)
        before, after = split_duration(run.stdout)
        self.assertEqual(before, sweep_output("Single account", 1, 1, totals([("eu-west-1", empty)])))
        self.assertEqual(after, b"")
        (diagnostic,) = run.diagnostics()
        self.assertTrue(diagnostic.startswith("Failed to write CSV log: "), diagnostic)
        self.assertIn("no space left on device", diagnostic.lower())


if __name__ == "__main__":
    unittest.main()
