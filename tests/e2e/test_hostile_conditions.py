"""Runs of the built tool in a hostile setting: a service that hands back a page token it has
already returned, standard descriptors closed at start, and counters that fail at once in any
order. Each run must complete with the usual exit status (3 when a count failed), every count that
is not concerned exact, and a run log of the same bytes every time. Standard output that cannot be
written (a reader that went away, a full device) ends the run with status 1 instead."""

from __future__ import annotations

import re
import unittest

from e2e_support import Emulator, count_rows, run_tool, scenarios, split_duration, sweep_output, totals

REGION = "us-east-1"
REPEATED_TOKEN = "returned a page token it had returned before"
REQUEST_ID = re.compile(rb"RequestID: [0-9a-f-]+")
DENIED = {"kind": "error", "status": 400, "code": "AccessDeniedException", "message": "denied"}
RUN_LOG_LINE = "Each failure is in the run log (aws-tallyvane.csv)."


class HostileConditions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator().start()
        cls.addClassCleanup(cls.emu.stop)
        cls.scenario = scenarios.single_account(cls.emu)
        cls.expected = cls.scenario.expected[REGION]

    def setUp(self):
        self.emu.configure(stuck_listing="", rules=[], latency_ms=0)

    def scan(self, **kwargs):
        args = ["-AWS_ACCOUNT_ID", self.scenario.account_id, "-AWS_REGION", REGION]
        return run_tool(self.emu, args, credentials=self.scenario.credentials, timeout=300, **kwargs)

    def complete_log(self) -> bytes:
        return count_rows(self.scenario.account_id, REGION, self.expected)

    def test_a_listing_stuck_on_its_token_fails_its_counter_alone(self):
        account = self.scenario.account_id
        cases = [
            ("cloudcontrolapi.ListResources/AWS::EC2::Volume", "AWS::EC2::Volume", "Cloud Control ListResources"),
            ("ecs.ListServices", "AWS::ECS::Cluster", "ECS ListServices"),
            ("ecr.ListImages", "AWS::ECR::Repository", "ECR ListImages"),
            ("ecr-public.DescribeRepositories", "AWS::ECR::PublicRepository", "ECR Public DescribeRepositories"),
            ("eks.ListClusters", "AWS::EKS::Cluster", "EKS ListClusters"),
        ]
        for listing, counter_class, named in cases:
            with self.subTest(listing=listing):
                self.emu.configure(stuck_listing=listing)
                run = self.scan()
                self.assertEqual(run.returncode, 3, run.stderr)
                diagnostic, *summary = run.diagnostics()
                self.assertEqual(summary, ["Incomplete scan: 1 count failed; the totals leave them out.", RUN_LOG_LINE])
                self.assertRegex(diagnostic, rf"^Error counting {counter_class}: (.*: )?{named} {REPEATED_TOKEN}$")
                counts = dict(self.expected, **{counter_class: 0})
                self.assertGreater(self.expected[counter_class], 0)  # the 0 is the failure's, not the estate's
                records = run.records()
                self.assertTrue(
                    records[0][0].startswith(f"Failed to count {counter_class} in account {account}, region {REGION}: "),
                    records[0],
                )
                self.assertIn(f"{named} {REPEATED_TOKEN}\nTo scan ", records[0][0])
                rows = count_rows(account, REGION, counts)
                self.assertTrue(run.run_log.endswith(rows), run.run_log)
                self.assertEqual(len(records), 1 + rows.count(b"\n"))
                before, _ = split_duration(run.stdout)
                self.assertEqual(before, sweep_output("Single account", 1, 1, totals([(REGION, counts)])))

    def test_standard_output_that_is_lost_ends_the_run_with_one_message(self):
        # Latency keeps the scan going well after `head` has taken what it wants and gone away.
        self.emu.configure(latency_ms=100)
        cases = [
            ('"$0" "$@" | head -1; exit "${PIPESTATUS[0]}"', "broken pipe"),
            ('"$0" "$@" | head -c 10 >/dev/null; exit "${PIPESTATUS[0]}"', "broken pipe"),
            ('exec "$0" "$@" > /dev/full', "no space left on device"),
        ]
        for command, reason in cases:
            with self.subTest(command=command):
                run = self.scan(prefix=["bash", "-c", command])
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(run.diagnostics(), [f"Failed to write standard output: {reason}"])
                # The run log holds whole records, as far as the run went; one that ends before the
                # scan did says so. (Whether `head` is gone before the last progress line is a race;
                # the full device refuses the first line.)
                interrupted = b"Scan interrupted: the run log is incomplete\n"
                complete = self.complete_log()
                if run.run_log != complete:
                    self.assertTrue(run.run_log.endswith(interrupted), run.run_log)
                    self.assertTrue(complete.startswith(run.run_log[:-len(interrupted)]), run.run_log)
                if "/dev/full" in command:
                    self.assertEqual(run.run_log, interrupted)

    def test_closed_standard_descriptors_never_receive_console_text(self):
        # One denied counter, so that there is a diagnostic line for a closed standard error to lose.
        self.emu.configure(rules=[dict(DENIED, match="ecs.ListClusters")])
        reference = self.scan()
        self.assertEqual(len(reference.diagnostics()), 1 + 2)  # the failed count, then the summary
        for closing in [">&-", "2>&-", "<&-", "<&- >&- 2>&-"]:
            with self.subTest(closing=closing):
                run = self.scan(prefix=["sh", "-c", f'exec "$0" "$@" {closing}'])
                self.assertEqual(run.returncode, 3, run.stderr)
                self.assertEqual(REQUEST_ID.sub(b"", run.run_log), REQUEST_ID.sub(b"", reference.run_log))
                if ">&-" not in closing:
                    self.assertTrue(run.stdout.startswith(b"Single account scan selected.\n"), run.stdout)

    def test_counters_that_fail_at_once_leave_the_same_bytes_in_every_run(self):
        self.emu.configure(
            rules=[
                dict(DENIED, match=m)
                for m in ["cloudcontrolapi.ListResources", "ecs.ListClusters", "eks.ListClusters", "ecr.DescribeRepositories",
                          "ecr-public.DescribeRepositories"]
            ]
        )
        runs = [self.scan() for _ in range(3)]
        for run in runs:
            self.assertEqual(run.returncode, 3, run.stderr)
            self.assertEqual(run.diagnostics()[-2:], [
                f"Incomplete scan: {len(scenarios.COUNTER_CLASSES)} counts failed; the totals leave them out.",
                RUN_LOG_LINE,
            ])
        # Each answer has a request id of its own; every other byte must be the same.
        logs = [REQUEST_ID.sub(b"", run.run_log) for run in runs]
        self.assertEqual(logs[1], logs[0])
        self.assertEqual(logs[2], logs[0])
        failed = [r[0].split(" ")[3] for r in runs[0].records() if len(r) == 1]
        self.assertEqual(failed, sorted(scenarios.COUNTER_CLASSES))


if __name__ == "__main__":
    unittest.main()
