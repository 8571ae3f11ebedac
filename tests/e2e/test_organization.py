"""An organization scan of the built tool against the emulated AWS: an excluded, a suspended, a
role-less and a permission-lacking account in nested OUs, checked through the run log, the
diagnostics, the totals, the summary of what was missed, the exit status, the trail report of
organization mode and the accounts file. The scan runs against both shapes of the account record:
Organizations today (`State`, no `Status`) and before `State` existed (`Status`), side by side and
one pair at a time, and with start-up credentials that may not read the OU tree, which changes
nothing but the accounts file's OU columns and one line on standard error."""

from __future__ import annotations

import re
import unittest

from e2e_support import Emulator, classes_for, run_tool, scenarios, split_duration, sweep_output, totals


# One emulated organization serves both shapes; each class runs the tool once against it.
_shared: dict = {}


def setUpModule():
    emu = Emulator().start()
    unittest.addModuleCleanup(emu.stop)
    _shared["emu"], _shared["org"] = emu, scenarios.organization(emu, tree=True)


RUN_LOG_LINE = "Each failure is in the run log (aws-tallyvane.csv)."
ACCOUNTS_FILE = "aws-tallyvane-accounts.csv"
UNREAD_TREE_LINE = re.compile(
    r"^The organizational units could not be read, so aws-tallyvane-accounts\.csv gives no OU id or path: "
    r"operation error Organizations: ListRoots, .*api error AccessDeniedException: .*\. Reading them needs the "
    r"permissions organizations:ListRoots, organizations:ListOrganizationalUnitsForParent and "
    r"organizations:ListAccountsForParent\.$"
)
# The CSV form of the values that need quotes, written out by hand.
QUOTED = {
    scenarios.HOSTILE_ACCOUNT_NAME: '"Ops, ""Nord"" / Kraków"',
    scenarios.HOSTILE_OU_NAME: '"Sales, ""EMEA"" / Zürich"',
    f"{scenarios.HOSTILE_OU_NAME} / Ålborg": '"Sales, ""EMEA"" / Zürich / Ålborg"',
}


def expected_accounts_file(org, with_tree: bool = True, undescribed: str = "") -> bytes:
    """The accounts file of a scan of `org`: every listed account in the listing's order."""

    def field(value: str) -> str:
        assert value in QUOTED or not any(c in value for c in ',"\r\n'), value
        return QUOTED.get(value, value)

    lines = ["Account,Name,State,OU id,OU path"]
    for account in org.account_ids:
        state = "" if account == undescribed else "SUSPENDED" if account == org.suspended_id else "ACTIVE"
        parent, path = org.placements[account] if with_tree else ("", "")
        lines.append(f"{account},{field(org.listed_names[account])},{state},{parent},{field(path)}")
    return ("\n".join(lines) + "\n").encode()


class OrganizationScanChecks:
    account_fields: str  # the emulator's org_account_fields
    concurrency: str = ""  # TALLYVANE_CONCURRENCY; empty leaves it unset
    tree_denied = False  # start-up credentials without the actions that read the OU tree

    @classmethod
    def setUpClass(cls):
        cls.emu, cls.org = _shared["emu"], _shared["org"]
        cls.emu.configure(org_account_fields=cls.account_fields)
        cls.emu.reset_request_counts()
        env = {"TALLYVANE_CONCURRENCY": cls.concurrency} if cls.concurrency else {}
        credentials = cls.org.credentials_without_tree if cls.tree_denied else cls.org.credentials
        cls.tool = run_tool(cls.emu, ["-EXCLUDE", cls.org.excluded_id, "-AWS_TRAIL"], credentials=credentials, env=env)
        cls.request_counts = cls.emu.request_counts()
        cls.regions = cls.org.regions
        cls.swept = [a for a in cls.org.account_ids if a not in (cls.org.excluded_id, cls.org.suspended_id)]

    def test_run_completes_with_the_totals_of_every_scanned_account(self):
        self.assertEqual(self.tool.returncode, 3, self.tool.stderr)  # complete, but not everything was counted
        before, after = split_duration(self.tool.stdout)
        pairs = [(r, self.org.expected[a][r]) for a in self.swept if a in self.org.expected for r in self.regions]
        self.assertEqual(before, sweep_output("Organization", len(self.swept), len(self.swept) * len(self.regions), totals(pairs)))
        # The management account of this organization has no trails: the header alone.
        self.assertEqual(after, b"ResourceType   ARN   \n")

    def test_run_log_holds_the_filter_messages_then_every_pair_in_sweep_order(self):
        records = self.tool.records()
        filter_messages = [
            [f"Skipping {'excluded' if a == self.org.excluded_id else 'suspended'} account: {a}"]
            for a in self.org.account_ids
            if a in (self.org.excluded_id, self.org.suspended_id)
        ]
        self.assertEqual(records[: len(filter_messages)], filter_messages)
        position = len(filter_messages)
        for account in self.swept:
            for region in self.regions:
                if account == self.org.no_role_id:
                    pair, position = records[position : position + 1], position + 1
                    with self.subTest(account=account, region=region):
                        self.assertEqual(len(pair[0]), 1)
                        self.assertRegex(
                            pair[0][0],
                            rf"^Failed to get credentials for account {account} in region {region}: "
                            r".*operation error STS: AssumeRole, .*api error AccessDenied",
                        )
                    continue
                failed = self.org.limited_denied_classes if account == self.org.limited_id else []
                classes = sorted(classes_for(region))
                pair, position = records[position : position + len(failed) + len(classes)], position + len(failed) + len(classes)
                with self.subTest(account=account, region=region):
                    failures = [r[0] for r in pair[: len(failed)]]  # by class, whatever the finishing order
                    for failure, counter_class in zip(failures, sorted(failed)):
                        self.assertTrue(
                            failure.startswith(f"Failed to count {counter_class} in account {account}, region {region}: "),
                            failure,
                        )
                    expected = [[account, region, c, str(self.org.expected[account][region][c])] for c in classes]
                    self.assertEqual(pair[len(failed) :], expected)
        self.assertEqual(position, len(records))

    def scan_diagnostics(self) -> list[str]:
        """The diagnostics but the one line that the tree could not be read, which comes first."""
        diagnostics = self.tool.diagnostics()
        if not self.tree_denied:
            return diagnostics
        self.assertRegex(diagnostics[0], UNREAD_TREE_LINE)
        self.assertFalse([d for d in diagnostics[1:] if "organizational units" in d])
        return diagnostics[1:]

    def test_the_accounts_file_names_every_listed_account_with_its_state_and_place(self):
        written = (self.tool.workdir / ACCOUNTS_FILE).read_bytes()
        self.assertEqual(written, expected_accounts_file(self.org, with_tree=not self.tree_denied))
        self.assertEqual(sorted(p.name for p in self.tool.workdir.iterdir()), [ACCOUNTS_FILE, "aws-tallyvane.csv"])

    def test_only_the_denied_counters_of_the_limited_account_write_diagnostics(self):
        diagnostics = self.scan_diagnostics()[:-2]
        expected = sorted(f"Error counting {c}: " for c in self.org.limited_denied_classes for _ in self.regions)
        self.assertEqual(sorted(re.sub(r": .*", ": ", d, count=1) for d in diagnostics), expected)

    def test_the_run_ends_with_what_it_missed_in_exact_numbers(self):
        accounts, regions = len(self.swept), len(self.regions)
        failed_counts = len(self.org.limited_denied_classes) * regions
        self.assertEqual(self.tool.diagnostics()[-2:], [
            f"Incomplete scan: 1 of {accounts} accounts could not be scanned in any region, {regions} of "
            f"{accounts * regions} account-region pairs had no credentials and {failed_counts} counts failed; "
            "the totals leave them out.",
            RUN_LOG_LINE,
        ])

    def test_each_kept_account_is_described_once_and_the_accounts_are_listed_page_by_page(self):
        counts = self.request_counts
        self.assertEqual(counts["organizations.ListAccounts"], 2)  # 21 accounts, 20 per page
        self.assertEqual(counts["organizations.DescribeAccount"], len(self.org.account_ids) - 1)
        self.assertEqual(counts["ec2.DescribeRegions"], 1)
        self.assertEqual(counts["sts.AssumeRole"], len(self.swept) * len(self.regions))

    def test_the_tree_costs_a_request_per_parent_and_listing(self):
        counts = self.request_counts
        parents = 1 + len(self.org.ou_ids)  # no parent holds more than a page of OUs or accounts
        expected = (1, 0, 0) if self.tree_denied else (1, parents, parents)  # a refusal is not retried
        self.assertEqual((counts.get("organizations.ListRoots", 0),
                          counts.get("organizations.ListOrganizationalUnitsForParent", 0),
                          counts.get("organizations.ListAccountsForParent", 0)), expected)

    def test_an_accounts_listing_stuck_on_its_token_ends_as_an_undetermined_organization(self):
        listed_before = self.emu.request_counts()["organizations.ListAccounts"]
        self.emu.configure(stuck_listing="organizations.ListAccounts")
        try:
            run = run_tool(self.emu, [], credentials=self.org.credentials, timeout=300)
        finally:
            self.emu.configure(stuck_listing="")
        self.assertEqual(run.returncode, 3, run.stderr)
        self.assertEqual(run.diagnostics(), [
            "Incomplete scan: the organization's account list could not be had, so no account was scanned: "
            "Organizations ListAccounts returned a page token it had returned before"
        ])
        self.assertEqual(run.messages(), [
            "Unable to determine whether the given account belongs to an organization.\n\n"
            "To scan an organization, the provided credentials must have the following permissions:\n"
            "  - organizations:ListAccounts\n"
        ])
        before, _ = split_duration(run.stdout)
        self.assertEqual(before, sweep_output("Organization", 0, 0, [0] * 8))
        # The first page, then the page whose answer hands its token back.
        self.assertEqual(self.emu.request_counts()["organizations.ListAccounts"] - listed_before, 2)


class AccountThatCannotBeDescribed(unittest.TestCase):
    def test_is_left_out_and_counted_as_missed(self):
        emu, org = _shared["emu"], _shared["org"]
        emu.configure(org_account_fields="state", rules=[{
            "match": "organizations.DescribeAccount", "kind": "error", "status": 400,
            "code": "AccessDeniedException", "message": "Not for you", "times": 1,
        }])
        try:
            run = run_tool(emu, ["-EXCLUDE", org.excluded_id, "-AWS_REGION", "eu-west-1"], credentials=org.credentials)
        finally:
            emu.configure(rules=[])
        self.assertEqual(run.returncode, 3, run.stderr)
        failed = [m for m in run.messages() if m.startswith("Failed to describe account ")]
        self.assertEqual(len(failed), 1, run.messages())
        undescribed = failed[0].split()[4].rstrip(":")
        self.assertIn(f"Skipping suspended account: {undescribed}", run.messages())  # as the run log always said

        # Its state is unknown to the scan, and so left empty in the accounts file.
        self.assertEqual((run.workdir / ACCOUNTS_FILE).read_bytes(), expected_accounts_file(org, undescribed=undescribed))

        swept = [a for a in org.account_ids if a not in (org.excluded_id, org.suspended_id, undescribed)]
        before, _ = split_duration(run.stdout)
        pairs = [("eu-west-1", org.expected[a]["eu-west-1"]) for a in swept if a in org.expected]
        self.assertEqual(before, sweep_output("Organization", len(swept), len(swept), totals(pairs)))
        missed = ["1 account of the organization could not be described and went unscanned"]
        if org.no_role_id in swept:
            missed += [f"1 of {len(swept)} accounts could not be scanned in any region",
                       f"1 of {len(swept)} account-region pairs had no credentials"]
        if org.limited_id in swept:
            missed.append(f"{len(org.limited_denied_classes)} counts failed")
        self.assertEqual(run.diagnostics()[-2:], [
            f"Incomplete scan: {', '.join(missed[:-1])} and {missed[-1]}; the totals leave them out.",
            RUN_LOG_LINE,
        ])


class TreeUnderThrottling(unittest.TestCase):
    def test_throttled_listings_are_retried_and_the_file_is_whole(self):
        emu, org = _shared["emu"], _shared["org"]
        emu.configure(org_account_fields="state", rules=[
            {"match": f"organizations.{operation}", "kind": "error", "status": 400,
             "code": "TooManyRequestsException", "message": "AWS Organizations can't complete your request because "
             "another request is already in progress. Try again later.", "times": 2}
            for operation in ("ListRoots", "ListOrganizationalUnitsForParent", "ListAccountsForParent")
        ])
        try:
            run = run_tool(emu, ["-EXCLUDE", org.excluded_id, "-AWS_REGION", "eu-west-1"], credentials=org.credentials)
        finally:
            emu.configure(rules=[])
        self.assertEqual(run.returncode, 3, run.stderr)  # the role-less and the limited account, as always
        self.assertEqual((run.workdir / ACCOUNTS_FILE).read_bytes(), expected_accounts_file(org))
        self.assertFalse([d for d in run.diagnostics() if "organizational units" in d])


class OrganizationScanWithState(OrganizationScanChecks, unittest.TestCase):
    account_fields = "state"


class OrganizationScanWithRetiredStatus(OrganizationScanChecks, unittest.TestCase):
    account_fields = "status"


class OrganizationScanSideBySide(OrganizationScanChecks, unittest.TestCase):
    account_fields = "state"
    concurrency = "16"


class OrganizationScanOnePairAtATime(OrganizationScanChecks, unittest.TestCase):
    account_fields = "state"
    concurrency = "1"


class OrganizationScanWithoutTheTreesPermissions(OrganizationScanChecks, unittest.TestCase):
    account_fields = "state"
    tree_denied = True


if __name__ == "__main__":
    unittest.main()
