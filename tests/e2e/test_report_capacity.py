"""aws-tallyvane-report -measure capacity: the sizes of the capacity log a scan with -CAPACITY
writes beside its run log, in GiB in place of counts, in table, CSV, JSON and a workbook read back
with openpyxl; the marks of a size that could not be had, of one the log lacks and of a failed
count; and the errors of a run log without its capacity log. The run log and the capacity log are
written here as the scan writes them."""

from __future__ import annotations

import csv
import io
import json
import shutil
import tempfile
import unittest
from pathlib import Path

from test_report import openpyxl, run_report

GIB = 1 << 30

# A failed count (RDS in eu-west-1), a failed size (EBS in eu-west-1), a size the log lacks (EFS
# of the second account), types without a size (EC2 instances, Lambda) and an account of such
# types alone.
RUN_LOG = (
    b"111111111111,us-east-1,AWS::S3::Bucket,2\n"
    b"111111111111,us-east-1,AWS::EC2::Instance,4\n"
    b"111111111111,us-east-1,AWS::EC2::Volume,3\n"
    b"111111111111,eu-west-1,AWS::EC2::Volume,1\n"
    b'"Failed to count AWS::RDS::DBInstance in account 111111111111, region eu-west-1: api error AccessDenied"\n'
    b"111111111111,eu-west-1,AWS::RDS::DBInstance,0\n"
    b"222222222222,us-east-1,AWS::DynamoDB::Table,2\n"
    b"222222222222,us-east-1,AWS::EFS::FileSystem,1\n"
    b"222222222222,us-east-1,AWS::ECR::Repository,9\n"
    b"333333333333,us-east-1,AWS::Lambda::Function,5\n"
)
CAPACITY_LOG = (
    "Account,Region,ResourceType,Measure,Bytes,As of,Objects,Reason\n"
    f"111111111111,us-east-1,AWS::EC2::Volume,provisioned bytes,{1536 * GIB},,,\n"
    f"111111111111,us-east-1,AWS::S3::Bucket,stored bytes,{3 * GIB // 2},2026-01-02,10,\n"
    '111111111111,eu-west-1,AWS::EC2::Volume,provisioned bytes,,,,"AccessDenied: ""ec2:DescribeVolumes"", not allowed"\n'
    "111111111111,eu-west-1,AWS::RDS::DBInstance,allocated bytes,0,,,\n"
    f"222222222222,us-east-1,AWS::DynamoDB::Table,stored bytes,{GIB // 4},,,\n"
    f"222222222222,us-east-1,AWS::ECR::Repository,compressed bytes,{5 * GIB},,,\n"
).encode()

HEADER = ["Account", "Storage Buckets (GiB)", "Databases (GiB)", "Non-OS Disks (GiB)",
          "Container Registry Images (GiB)", "Total (GiB)"]


class ReportOfSizes(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="tv-report-capacity-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        (self.dir / "aws-tallyvane.csv").write_bytes(RUN_LOG)
        (self.dir / "aws-tallyvane-capacity.csv").write_bytes(CAPACITY_LOG)

    def report(self, *args: str):
        done = run_report(["-measure", "capacity", *args], self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def test_table_shows_gib_in_place_of_counts_with_the_marks_of_what_is_missing(self):
        out = self.report().stdout.decode()
        rows = [line.split() for line in out.splitlines() if line[:12].isdigit() or line.startswith("Total ")]
        self.assertEqual(rows, [
            ["111111111111", "1.5", "0.0*", "1,536.0*", "0.0", "1,537.5*"],
            ["222222222222", "0.0", "0.2", "0.0*", "5.0", "5.2*"],
            ["333333333333", "0.0", "0.0", "0.0", "0.0", "0.0"],
            ["Total", "1.5", "0.2*", "1,536.0*", "5.0", "1,542.8*"],
        ])
        self.assertIn("Storage Buckets (GiB)   Databases (GiB)", out)
        self.assertIn("Sizes that could not be had: 2 (EBS volumes (AWS::EC2::Volume): 1; "
                      "EFS file systems (AWS::EFS::FileSystem): 1)", out)
        self.assertIn("* after a size: incomplete", out)
        # The types without a size are in no row.
        by_type = self.report("-by", "type").stdout.decode()
        self.assertNotIn("EC2::Instance", by_type)
        self.assertNotIn("Lambda", by_type)
        self.assertIn("EBS volumes (AWS::EC2::Volume)", by_type)

    def test_the_page_draws_its_charts_in_gib(self):
        page = self.report("-format", "html").stdout.decode()
        self.assertIn("<h3>Non-OS Disks (GiB)</h3>", page)
        self.assertIn(">1,536.0*</text>", page)
        self.assertIn("<tr class=\"total\"><th>Total (GiB)</th><td>1,542.8*</td></tr>", page)

    def test_csv_and_json_carry_the_sizes_for_programs(self):
        records = list(csv.reader(io.StringIO(self.report("-format", "csv", "-by", "account,region", "-total").stdout.decode(), newline="")))
        self.assertEqual(records[0], ["Account", "Region", *HEADER[1:], "Coverage", "Incomplete"])
        self.assertEqual(records[1:], [
            ["111111111111", "us-east-1", "1.500", "0.000", "1536.000", "0.000", "1537.500", "complete", ""],
            ["222222222222", "us-east-1", "0.000", "0.250", "0.000", "5.000", "5.250", "partial", "Non-OS Disks"],
            # Buckets are measured in us-east-1 alone: not applicable here.
            ["111111111111", "eu-west-1", "", "0.000", "0.000", "0.000", "0.000", "partial", "Databases;Non-OS Disks"],
            ["333333333333", "us-east-1", "0.000", "0.000", "0.000", "0.000", "0.000", "complete", ""],
            ["Total", "", "1.500", "0.250", "1536.000", "5.000", "1542.750", "partial", "Databases;Non-OS Disks"],
        ])

        document = json.loads(self.report("-format", "json").stdout)
        self.assertEqual(document["measure"], "capacity")
        first = document["rows"][0]
        self.assertEqual(first["account"], "111111111111")
        self.assertEqual(first["bytes"], {"Storage Buckets": 3 * GIB // 2, "Databases": 0, "Non-OS Disks": 1536 * GIB,
                                          "Container Registry Images": 0})
        self.assertEqual(first["total"], 3 * GIB // 2 + 1536 * GIB)
        self.assertEqual(first["incomplete"], ["Databases", "Non-OS Disks"])
        self.assertEqual(document["coverage"]["failedSizes"], 2)
        self.assertEqual(document["total"]["bytes"]["Databases"], GIB // 4)

    def test_the_workbook_holds_gib_numbers_marked_as_the_table_marks_them(self):
        self.report("-format", "xlsx", "-o", "sizes.xlsx")
        sheet = openpyxl().load_workbook(self.dir / "sizes.xlsx")["Breakdown"]
        rows = list(sheet.iter_rows())
        self.assertEqual([cell.value for cell in rows[0][:6]], HEADER)
        first = rows[1]
        self.assertEqual([cell.value for cell in first[:6]], ["111111111111", 1.5, 0, 1536, 0, 1537.5])
        self.assertEqual([cell.number_format for cell in first[1:6]],
                         ["#,##0.0", '#,##0.0"*"', '#,##0.0"*"', "#,##0.0", '#,##0.0"*"'])
        self.assertEqual(rows[2][2].value, 0.25)

    def test_a_run_log_without_its_capacity_log_is_an_error_never_zeros(self):
        (self.dir / "aws-tallyvane-capacity.csv").unlink()
        done = run_report(["-measure", "capacity"], self.dir)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, b"")
        self.assertEqual(done.stderr.decode(),
                         "aws-tallyvane-report: aws-tallyvane-capacity.csv: no capacity log beside the run log "
                         "aws-tallyvane.csv: -measure capacity needs a scan run to its end with -CAPACITY\n")
        # The counts need none.
        self.assertEqual(run_report([], self.dir).returncode, 0)

        # An interrupted scan leaves none: whatever lies beside its run log is not its own.
        (self.dir / "aws-tallyvane-capacity.csv").write_bytes(CAPACITY_LOG)
        (self.dir / "aws-tallyvane.csv").write_bytes(RUN_LOG + b"Scan interrupted: the run log is incomplete\n")
        done = run_report(["-measure", "capacity"], self.dir)
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"aws-tallyvane.csv: the scan was interrupted", done.stderr)

    def test_a_capacity_log_of_another_scan_names_its_line(self):
        (self.dir / "aws-tallyvane-capacity.csv").write_bytes(
            CAPACITY_LOG + b"444444444444,us-east-1,AWS::S3::Bucket,stored bytes,1,,,\n")
        done = run_report(["-measure", "capacity"], self.dir)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.decode(),
                         "aws-tallyvane-report: aws-tallyvane-capacity.csv:8: AWS::S3::Bucket in us-east-1 of account "
                         "444444444444 has a size but no count in the run logs: the capacity log is not of the scan "
                         "that wrote them\n")


if __name__ == "__main__":
    unittest.main()
