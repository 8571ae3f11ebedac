"""Single-account scans of the built tool against the emulated AWS: exact count rows and totals,
recovery from throttling, server errors and dropped connections, and the start-up role serving
as the run's base identity."""

from __future__ import annotations

import unittest

from e2e_support import (
    Emulator,
    count_rows,
    run_tool,
    scenarios,
    split_duration,
    sweep_output,
    totals,
)

START_UP_ROLE = "tallyvane-start-up"


class SingleAccountScan(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator().start()
        cls.addClassCleanup(cls.emu.stop)
        cls.scenario = scenarios.single_account(cls.emu)
        # An operator who may do nothing but assume the start-up role, which may do the rest.
        cls.emu.configure(checks=False)
        cls.assume_only = scenarios.create_user(cls.emu, "assume-only-operator", ["sts:AssumeRole"])
        cls.start_up_role_arn = scenarios.create_role(
            cls.emu, scenarios.DEFAULT_ACCOUNT, scenarios.START_UP_ACTIONS, name=START_UP_ROLE
        )
        cls.emu.configure(checks=True)

    def setUp(self):
        self.emu.configure(fault_rate=0.0, rules=[], latency_ms=0)
        self.emu.reset_request_counts()

    def scan(self, region, **kwargs):
        args = ["-AWS_ACCOUNT_ID", self.scenario.account_id]
        if region:
            args += ["-AWS_REGION", region]
        return run_tool(self.emu, args, credentials=kwargs.pop("credentials", self.scenario.credentials), **kwargs)

    def assert_complete_scan(self, run, regions):
        account = self.scenario.account_id
        expected = self.scenario.expected
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, b"")
        self.assertEqual(run.run_log, b"".join(count_rows(account, r, expected[r]) for r in regions))
        before, after = split_duration(run.stdout)
        self.assertEqual(before, sweep_output("Single account", 1, len(regions), totals([(r, expected[r]) for r in regions])))
        return after

    def test_one_region_gives_its_rows_and_totals(self):
        for region, rows in [("us-east-1", 11), ("eu-west-1", 9)]:
            with self.subTest(region=region):
                self.emu.reset_request_counts()
                run = self.scan(region)
                self.assertEqual(self.assert_complete_scan(run, [region]), b"")
                self.assertEqual(len(run.run_log.splitlines()), rows)
                counts = self.emu.request_counts()
                self.assertEqual(counts.get("sts.AssumeRole"), 1)  # the scanning role, once
                for absent in ("ec2.DescribeRegions", "organizations.ListAccounts", "organizations.DescribeAccount"):
                    self.assertNotIn(absent, counts)

    def test_every_enabled_region_when_none_is_given(self):
        run = self.scan(None)
        self.assert_complete_scan(run, ["us-east-1", "eu-west-1"])
        self.assertEqual(self.emu.request_counts().get("ec2.DescribeRegions"), 1)

    def test_throttling_server_errors_and_dropped_connections_are_retried_to_exact_counts(self):
        self.scan("us-east-1")
        clean = self.emu.request_counts()
        # Each rule faults at most two attempts of any one request, so the default three attempts
        # always suffice; the request counts show that every fault was retried exactly once.
        rules = [
            {"match": "sts.AssumeRole", "kind": "throttle", "times": 2},
            {"match": "cloudcontrolapi.ListResources", "kind": "throttle", "after": 1, "times": 2},
            {"match": "ecs.ListServices", "kind": "500", "times": 1},
            {"match": "ecs.DescribeTaskDefinition", "kind": "503", "after": 2, "times": 2},
            {"match": "ec2.DescribeInstances", "kind": "throttle", "times": 1},
            {"match": "ecr.ListImages", "kind": "drop", "after": 1, "times": 1},
            {"match": "ecr-public.DescribeImages", "kind": "500", "times": 2},
            {"match": "eks.ListClusters", "kind": "503", "times": 1},
        ]
        self.emu.configure(rules=rules)
        self.emu.reset_request_counts()

        run = self.scan("us-east-1")

        self.assert_complete_scan(run, ["us-east-1"])
        faulted = self.emu.request_counts()
        for rule in rules:
            key = rule["match"]
            self.assertEqual(faulted[key], clean[key] + rule["times"], key)

    def test_start_up_role_is_the_base_identity_of_the_run(self):
        # The operator may only assume roles: region listing, the member role and the trail
        # report work only because they are signed with the start-up role.
        denied = self.scan(None, credentials=self.assume_only)
        self.assertEqual(denied.returncode, 1)
        self.assertRegex(denied.diagnostics()[-1], r"^Failed to perform scan: failed to get regions: .*(AccessDenied|UnauthorizedOperation)")

        self.emu.reset_request_counts()
        run = run_tool(
            self.emu,
            ["-AWS_ACCOUNT_ID", self.scenario.account_id, "-AWS_ROLE_ARN", self.start_up_role_arn, "-AWS_TRAIL"],
            credentials=self.assume_only,
        )

        trail_table = self.assert_complete_scan(run, ["us-east-1", "eu-west-1"])
        self.assertEqual(trail_table, b"ResourceType   ARN   \n")
        counts = self.emu.request_counts()
        self.assertEqual(counts["sts.AssumeRole"], 1 + 2)  # the start-up role, then once per pair
        self.assertEqual(counts["cloudtrail.DescribeTrails"], 1)


if __name__ == "__main__":
    unittest.main()
