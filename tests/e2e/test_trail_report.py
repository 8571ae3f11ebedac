"""The trail report of the built tool against the emulated AWS: the table after the duration line,
and a failure on a later trail that ends the run without any table."""

from __future__ import annotations

import unittest

from e2e_support import Emulator, run_tool, scenarios, split_duration


def trail_table(trails: list[dict[str, str]]) -> bytes:
    rows = []
    for trail in trails:
        rows += [(label, trail[key]) for label, key in [("Trail", "trail_arn"), ("S3", "bucket_arn"), ("SNS", "topic_arn")] if trail[key]]
    width = max(len("ARN"), *(len(arn) for _, arn in rows)) + 3
    lines = ["ResourceType   " + "ARN".ljust(width)] + [label.ljust(15) + arn.ljust(width) for label, arn in rows]
    return "".join(line + "\n" for line in lines).encode()


class TrailReport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator().start()
        cls.addClassCleanup(cls.emu.stop)
        cls.scenario = scenarios.trails(cls.emu, enable_checks=False)
        scenarios.create_role(cls.emu, scenarios.DEFAULT_ACCOUNT, scenarios.SCAN_ACTIONS)
        cls.emu.configure(checks=True)

    def setUp(self):
        self.emu.configure(rules=[])

    def report(self):
        return run_tool(
            self.emu,
            ["-AWS_ACCOUNT_ID", self.scenario.account_id, "-AWS_REGION", "eu-west-1", "-AWS_TRAIL"],
            credentials=self.scenario.credentials,
        )

    def test_table_lists_each_trail_with_its_bucket_and_the_bucket_topic(self):
        run = self.report()
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, b"")
        _, table = split_duration(run.stdout)
        self.assertEqual(table, trail_table(self.scenario.trails))
        self.assertIn(b"SNS", table)  # the scenario has topics to show

    def test_denied_bucket_location_of_the_third_trail_ends_the_run_without_a_table(self):
        self.emu.configure(
            rules=[{"match": "s3.GetBucketLocation", "kind": "error", "after": 2, "times": 1,
                    "status": 403, "code": "AccessDenied", "message": "Access Denied"}]
        )
        run = self.report()
        self.assertEqual(run.returncode, 1)
        _, after = split_duration(run.stdout)
        self.assertEqual(after, b"")
        bucket = self.scenario.trails[2]["bucket_arn"].removeprefix("arn:aws:s3:::")
        (diagnostic,) = run.diagnostics()
        self.assertTrue(
            diagnostic.startswith(
                f"Failed to check CloudTrail: error creating trail info for account {self.scenario.account_id}: "
                f"failed to get bucket region for bucket {bucket}: failed to get bucket location for bucket {bucket}: "
                "operation error S3: GetBucketLocation, "
            ),
            diagnostic,
        )
        self.assertIn("AccessDenied", diagnostic)

    def test_in_the_china_partition_the_role_and_bucket_arns_name_it(self):
        # The emulated STS, like STS itself, knows only the roles of its own partition (role checks
        # stay on). The emulator keeps every identity in moto's aws partition, so signatures and
        # permissions of the role's requests in cn-north-1 are not checked here.
        self.emu.configure(checks=False)
        self.addCleanup(self.emu.configure, checks=True)
        self.emu.client("s3", region="cn-north-1").create_bucket(
            Bucket="tv-trail-china", CreateBucketConfiguration={"LocationConstraint": "cn-north-1"}
        )
        self.emu.client("cloudtrail", region="cn-north-1").create_trail(Name="china", S3BucketName="tv-trail-china")
        self.emu.reset_request_counts()

        run = run_tool(
            self.emu,
            ["-AWS_ACCOUNT_ID", self.scenario.account_id, "-AWS_REGION", "cn-north-1", "-AWS_TRAIL"],
            credentials=self.scenario.credentials,
            region="cn-north-1",
        )

        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.diagnostics(), [])
        counted = [r[:2] for r in run.records()]
        self.assertEqual(counted, [[self.scenario.account_id, "cn-north-1"]] * 9, run.records())
        self.assertEqual(self.emu.request_counts()["sts.AssumeRole"], 1)
        _, table = split_duration(run.stdout)
        self.assertIn(b"arn:aws-cn:s3:::tv-trail-china ", table)
        self.assertNotIn(b"arn:aws:s3:::", table)


if __name__ == "__main__":
    unittest.main()
