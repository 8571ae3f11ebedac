"""aws-tallyvane-report with the accounts file an organization scan writes beside its run log: the
names beside the ids, the rows by OU, the OU path by account, the inactive accounts in the
coverage, in table, CSV, JSON and a workbook read back with openpyxl. First on the scan of an
emulated organization with nested OUs, a suspended and a closing account, then on files written by
hand: a file that does not match the run log, and one that is malformed."""

from __future__ import annotations

import csv
import io
import json
import re
import shutil
import tempfile
import unittest
from pathlib import Path

from e2e_support import CATEGORIES, RUN_LOG, Emulator, classes_for, run_tool, scenarios, split_duration
from test_report import openpyxl, run_report

ACCOUNTS_FILE = "aws-tallyvane-accounts.csv"
SALES = 'Sales / Nörd, "EU"/x'

# Four scanned accounts: two in a nested OU whose name holds a comma, a quote, a slash and
# non-ASCII letters, one under the root, one the accounts file does not list.
RUN_LOG_BYTES = (
    b"111111111111,us-east-1,AWS::S3::Bucket,3\n"
    b"111111111111,eu-west-1,AWS::EC2::Instance,2\n"
    b"222222222222,us-east-1,AWS::S3::Bucket,4\n"
    b"333333333333,us-east-1,AWS::Lambda::Function,5\n"
    b"444444444444,us-east-1,AWS::S3::Bucket,1\n"
)
ACCOUNTS_BYTES = (
    "Account,Name,State,OU id,OU path\n"
    '111111111111,"Pay, ""EU"" / Ünit",ACTIVE,ou-ab12-11111111,"Sales / Nörd, ""EU""/x"\n'
    "555555555555,Old,SUSPENDED,ou-ab12-11111111,Sales\n"
    '222222222222,=cmd,ACTIVE,ou-ab12-11111111,"Sales / Nörd, ""EU""/x"\n'
    "666666666666,Closing,PENDING_CLOSURE,r-ab12,\n"
    "333333333333,Management,ACTIVE,r-ab12,\n"
    "777777777777,Gone,SUSPENDED,,\n"
).encode()


def csv_records(text: bytes) -> list[list[str]]:
    return list(csv.reader(io.StringIO(text.decode(), newline="")))


class ReportOnAnOrganizationTreeScan(unittest.TestCase):
    """The scan's organization with its OU tree and hostile names; one plain account under the root
    is closing, one in an OU suspended."""

    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator().start()
        cls.addClassCleanup(cls.emu.stop)
        cls.org = org = scenarios.organization(cls.emu, plain_members=4, tree=True)
        cls.closing_id = org.names["member-03"]
        cls.emu.configure(closing_accounts=[cls.closing_id])
        cls.scan = run_tool(cls.emu, ["-EXCLUDE", org.excluded_id], credentials=org.credentials)
        assert cls.scan.returncode == 3, cls.scan.stderr  # the scenario's failures make the scan incomplete
        cls.out = Path(tempfile.mkdtemp(prefix="tv-report-tree-"))
        cls.addClassCleanup(shutil.rmtree, cls.out, True)
        left_out = (org.excluded_id, org.suspended_id, cls.closing_id)
        cls.swept = [a for a in org.account_ids if a not in left_out]

    def report(self, *args: str):
        done = run_report(list(args), self.scan.workdir)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def ou_of(self, account: str) -> str:
        return self.org.placements[account][1] or "Root"

    def counts(self, accounts: list[str]) -> list[int]:
        """The eight category counts of `accounts`, as the scan counted them."""
        return [
            sum(self.org.expected[a][r][c] for a in accounts if a in self.org.expected
                for r in self.org.regions for c in classes if c in classes_for(r))
            for _, classes in CATEGORIES
        ]

    def expected_by_ou(self) -> dict[str, list[int]]:
        ous = sorted({self.ou_of(a) for a in self.swept})
        return {ou: self.counts([a for a in self.swept if self.ou_of(a) == ou]) for ou in ous}

    def scan_totals(self) -> list[int]:
        before, _ = split_duration(self.scan.stdout)
        lines = before[before.index(b"ResourceType"):].decode().splitlines()[1:9]
        return [int(line.split()[-1]) for line in lines]

    def test_the_table_names_each_account_and_the_coverage_tells_the_suspended_and_the_closing(self):
        text = self.report().stdout.decode()
        self.assertIn("\n  Not scanned because not active, by the accounts file: 1 suspended, 1 closing.\n", text)
        self.assertNotIn("Not in the accounts file", text)
        lines = text.splitlines()
        self.assertEqual(lines[next(i for i, l in enumerate(lines) if l.startswith("Account "))].split()[:2],
                         ["Account", "Name"])
        for account in self.swept:
            with self.subTest(account=account):
                name = re.escape(self.org.listed_names[account])
                self.assertTrue(any(re.match(rf"{account}( \(not scanned\))? +{name}  ", l) for l in lines), account)

        by_ou = self.report("-by", "ou", "-sort", "key").stdout.decode().splitlines()
        header = next(i for i, l in enumerate(by_ou) if l.startswith("OU path "))
        expected = self.expected_by_ou()
        rows = by_ou[header + 1: header + 1 + len(expected)]
        for row, (ou, counts) in zip(rows, sorted(expected.items())):
            with self.subTest(ou=ou):
                self.assertTrue(row.startswith(ou + " "), row)
                self.assertEqual([int(c.rstrip("*").replace(",", "")) for c in row[len(ou):].split()[:8]], counts)

    def test_csv_by_ou_and_by_account_keep_the_scans_total(self):
        records = csv_records(self.report("-by", "ou", "-format", "csv", "-sort", "key", "-total").stdout)
        self.assertEqual(records[0][:2], ["OU path", "Storage Buckets"])
        self.assertEqual({r[0]: [int(c) for c in r[1:9]] for r in records[1:-1]}, self.expected_by_ou())
        self.assertEqual(records[-1][0], "Total")
        self.assertEqual([int(c) for c in records[-1][1:9]], self.scan_totals())

        by_account = csv_records(self.report("-format", "csv").stdout)
        self.assertEqual(by_account[0][:4], ["Account", "Name", "OU path", "Storage Buckets"])
        self.assertEqual(sorted(r[:3] for r in by_account[1:]),
                         sorted([a, self.org.listed_names[a], self.ou_of(a)] for a in self.swept))

    def test_json_by_ou_and_region_and_by_account(self):
        document = json.loads(self.report("-by", "ou,region", "-format", "json").stdout)
        self.assertEqual(document["by"], ["ou", "region"])
        self.assertEqual(document["coverage"]["accountsFile"],
                         {"notActive": {"suspended": 1, "closing": 1, "other": 0}, "withoutEntry": 0})
        self.assertEqual({(r["ou"], r["region"]) for r in document["rows"]},
                         {(ou, region) for ou in self.expected_by_ou() for region in self.org.regions})
        self.assertEqual(sum(r["total"] for r in document["rows"]), sum(self.scan_totals()))
        self.assertEqual(document["total"]["total"], sum(self.scan_totals()))

        rows = json.loads(self.report("-format", "json").stdout)["rows"]
        self.assertEqual(sorted((r["account"], r["name"], r["ouPath"]) for r in rows),
                         sorted((a, self.org.listed_names[a], self.ou_of(a)) for a in self.swept))

    def test_the_workbook_by_ou_and_by_account_reads_back(self):
        self.report("-by", "ou", "-sort", "key", "-format", "xlsx", "-o", str(self.out / "ou.xlsx"))
        # The formulas' values as written.
        rows = list(openpyxl().load_workbook(self.out / "ou.xlsx", data_only=True)["Breakdown"].iter_rows(values_only=True))
        expected = self.expected_by_ou()
        self.assertEqual(rows[0][:2], ("OU path", "Storage Buckets"))
        self.assertEqual({r[0]: list(r[1:9]) for r in rows[1: 1 + len(expected)]}, expected)
        total = next(r for r in rows if r[0] == "Total")
        self.assertEqual(list(total[1:9]), self.scan_totals())

        self.report("-format", "xlsx", "-o", str(self.out / "accounts.xlsx"))
        rows = list(openpyxl().load_workbook(self.out / "accounts.xlsx")["Breakdown"].iter_rows(values_only=True))
        self.assertEqual(rows[0][:3], ("Account", "Name", "OU path"))
        self.assertEqual(sorted(list(r[:3]) for r in rows[1: 1 + len(self.swept)]),
                         sorted([a, self.org.listed_names[a], self.ou_of(a)] for a in self.swept))


class ReportWithTheAccountsFile(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="tv-report-accounts-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        (self.dir / RUN_LOG).write_bytes(RUN_LOG_BYTES)
        (self.dir / ACCOUNTS_FILE).write_bytes(ACCOUNTS_BYTES)

    def report(self, *args: str):
        done = run_report(list(args), self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def test_the_table_names_the_accounts_and_its_coverage_tells_the_inactive_and_the_unlisted(self):
        lines = self.report("-sort", "key").stdout.decode().split("\n")
        self.assertEqual(lines[:3], [
            "Coverage: complete, 4 accounts and 5 account-region pairs, every count made.",
            "  Not scanned because not active, by the accounts file: 2 suspended, 1 closing.",
            "  Not in the accounts file: 1 account, shown without name or OU.",
        ])
        header = next(i for i, line in enumerate(lines) if line.startswith("Account "))
        self.assertTrue(lines[header].split()[:2] == ["Account", "Name"], lines[header])
        self.assertIn('Pay, "EU" / Ünit', lines[header + 1])
        self.assertTrue(lines[header + 4].startswith("444444444444   "), lines[header + 4])

    def test_rows_by_ou_in_csv_json_and_the_workbook_keep_the_scans_total(self):
        by_ou = list(csv.reader(io.StringIO(self.report("-by", "ou", "-format", "csv", "-total").stdout.decode(), newline="")))
        self.assertEqual([r[0] for r in by_ou], ["OU path", SALES, "Root", "(unknown)", "Total"])
        self.assertEqual([r[9] for r in by_ou[1:]], ["9", "5", "1", "15"])

        by_ou_region = json.loads(self.report("-by", "ou,region", "-format", "json", "-sort", "key").stdout)
        self.assertEqual(by_ou_region["by"], ["ou", "region"])
        self.assertEqual([(r["ou"], r["region"], r["total"]) for r in by_ou_region["rows"]],
                         [("(unknown)", "us-east-1", 1), ("Root", "us-east-1", 5), (SALES, "eu-west-1", 2),
                          (SALES, "us-east-1", 7)])
        self.assertEqual(by_ou_region["total"]["total"], 15)
        self.assertEqual(by_ou_region["coverage"]["accountsFile"],
                         {"notActive": {"suspended": 2, "closing": 1, "other": 0}, "withoutEntry": 1})

        self.report("-by", "ou", "-format", "xlsx", "-o", "ou.xlsx")
        rows = list(openpyxl().load_workbook(self.dir / "ou.xlsx")["Breakdown"].iter_rows(values_only=True))
        self.assertEqual([r[0] for r in rows[:4]], ["OU path", SALES, "Root", "(unknown)"])
        self.assertEqual([r[9] for r in rows[1:4]], [9, 5, 1])

    def test_rows_by_account_carry_name_and_ou_path_in_csv_json_and_the_workbook(self):
        expected = [
            ["111111111111", 'Pay, "EU" / Ünit', SALES],
            ["333333333333", "Management", "Root"],
            ["222222222222", "'=cmd", SALES],
            ["444444444444", "", ""],
        ]
        records = list(csv.reader(io.StringIO(self.report("-format", "csv").stdout.decode(), newline="")))
        self.assertEqual(records[0][:4], ["Account", "Name", "OU path", "Storage Buckets"])
        self.assertEqual([r[:3] for r in records[1:]], expected)

        document = json.loads(self.report("-format", "json").stdout)
        self.assertEqual([[r["account"], r["name"], r["ouPath"]] for r in document["rows"]],
                         [["111111111111", 'Pay, "EU" / Ünit', SALES], ["333333333333", "Management", "Root"],
                          ["222222222222", "=cmd", SALES], ["444444444444", None, None]])

        self.report("-format", "xlsx", "-o", "accounts.xlsx")
        sheet = openpyxl().load_workbook(self.dir / "accounts.xlsx")["Breakdown"]
        rows = list(sheet.iter_rows(values_only=True))
        self.assertEqual(list(rows[0][:3]), ["Account", "Name", "OU path"])
        self.assertEqual(sheet.freeze_panes, "D2")
        self.assertEqual([[v or "" for v in r[:3]] for r in rows[1:5]],
                         [e if e[1] != "'=cmd" else [e[0], "=cmd", e[2]] for e in expected])

    def test_names_wins_and_accounts_names_another_file(self):
        (self.dir / "names.txt").write_bytes(b"111111111111,From names\n")
        records = list(csv.reader(io.StringIO(
            self.report("-names", "names.txt", "-format", "csv", "-sort", "key").stdout.decode(), newline="")))
        self.assertEqual([r[1] for r in records[1:3]], ["From names", "'=cmd"])

        elsewhere = self.dir / "elsewhere"
        elsewhere.mkdir()
        (self.dir / ACCOUNTS_FILE).rename(elsewhere / "org.csv")
        plain = self.report("-format", "csv").stdout.decode()
        self.assertEqual(plain.split("\r\n")[0].split(",")[:2], ["Account", "Storage Buckets"], "no file, no columns")
        unknown = self.report("-by", "ou")
        self.assertIn(b"\n(unknown)  ", unknown.stdout)
        self.assertTrue(unknown.stderr.startswith(
            b"aws-tallyvane-report: warning: no accounts file (aws-tallyvane-accounts.csv beside the run logs, or "
            b"-accounts FILE), so every account is in the row (unknown)\n"), unknown.stderr)
        named = self.report("-accounts", "elsewhere/org.csv", "-by", "ou", "-format", "csv").stdout.decode()
        self.assertEqual([r[0] for r in csv.reader(io.StringIO(named, newline=""))], ["OU path", SALES, "Root", "(unknown)"])

    def test_a_malformed_accounts_file_is_an_error_naming_file_and_line(self):
        for content, error in [
            (b"Account,Name\n", f"{ACCOUNTS_FILE}:1: not an accounts file: the first line is not "
                                "\"Account,Name,State,OU id,OU path\""),
            (ACCOUNTS_BYTES + b"12345,short,ACTIVE,r-ab12,\n", f"{ACCOUNTS_FILE}:8: account id \"12345\" is not twelve digits"),
        ]:
            with self.subTest(error=error):
                (self.dir / ACCOUNTS_FILE).write_bytes(content)
                done = run_report([], self.dir)
                self.assertEqual((done.returncode, done.stdout, done.stderr.decode()),
                                 (1, b"", f"aws-tallyvane-report: {error}\n"))
        missing = run_report(["-accounts", "nowhere.csv"], self.dir)
        self.assertEqual((missing.returncode, missing.stderr),
                         (1, b"aws-tallyvane-report: open nowhere.csv: no such file or directory\n"))


if __name__ == "__main__":
    unittest.main()
