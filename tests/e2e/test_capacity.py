"""-CAPACITY end to end: every size against values the test sets in the emulated AWS, exact to the
byte in the capacity log; the run without the option unchanged and without a request more."""

from __future__ import annotations

import csv
import datetime
import io
import json
import re
import shutil
import tempfile
import unittest
from pathlib import Path

from e2e_support import RUN_LOG, SETUP_CREDENTIALS, Emulator, run_tool, scenarios
from test_report import run_report

CAPACITY_LOG = "aws-tallyvane-capacity.csv"
CAPACITY_ACTIONS = [
    "cloudwatch:ListMetrics",
    "cloudwatch:GetMetricData",
    "rds:DescribeDBClusters",
    "dynamodb:DescribeTable",
    "ecr:DescribeImages",
]
# Operations only -CAPACITY sends.
CAPACITY_OPERATIONS = {
    "monitoring.ListMetrics", "monitoring.GetMetricData", "rds.DescribeDBInstances", "rds.DescribeDBClusters",
    "dynamodb.ListTables", "dynamodb.DescribeTable", "ecr.DescribeImages", "ec2.DescribeVolumes",
    "elasticfilesystem.DescribeFileSystems", "s3.ListBuckets",
}
GIB = 1 << 30
SIZED_CATEGORIES = {
    "AWS::S3::Bucket": "Storage Buckets", "AWS::RDS::DBInstance": "Databases", "AWS::DynamoDB::Table": "Databases",
    "AWS::EC2::Volume": "Non-OS Disks", "AWS::EFS::FileSystem": "Non-OS Disks",
    "AWS::ECR::Repository": "Container Registry Images", "AWS::ECR::PublicRepository": "Container Registry Images",
}


def yesterday() -> datetime.datetime:
    today = datetime.datetime.now(datetime.timezone.utc).replace(hour=0, minute=0, second=0, microsecond=0)
    return today - datetime.timedelta(days=1)


class Capacity(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator().__enter__()
        emu = cls.emu
        cls.scenario = scenarios.single_account(emu, enable_checks=False)
        account = cls.scenario.account_id
        iam = emu.client("iam")
        iam.put_role_policy(RoleName=cls.scenario.role_name, PolicyName=f"{cls.scenario.role_name}-policy",
                            PolicyDocument=json.dumps({"Version": "2012-10-17", "Statement": [
                                {"Effect": "Allow", "Action": scenarios.SCAN_ACTIONS + CAPACITY_ACTIONS, "Resource": "*"}]}))
        # Three file systems and three tables in us-east-1: both listings on two pages of two.
        emu.client("efs").create_file_system(CreationToken="third")
        day = yesterday()
        cls.bytes = {}  # region -> resource type -> bytes
        sizes = {"file_systems": {}, "tables": {}, "images": {}}
        for region in scenarios.REGIONS:
            expected = cls.bytes.setdefault(region, {})
            # EBS: every volume of the layout is 8 GiB (root volumes included).
            volumes = emu.client("ec2", region=region).describe_volumes()["Volumes"]
            expected["AWS::EC2::Volume"] = sum(v["Size"] for v in volumes) * GIB
            efs = emu.client("efs", region=region)
            expected["AWS::EFS::FileSystem"] = 0
            for index, fs in enumerate(efs.describe_file_systems()["FileSystems"]):
                sizes["file_systems"][fs["FileSystemId"]] = 1_000_003 * (index + 1)
                expected["AWS::EFS::FileSystem"] += 1_000_003 * (index + 1)
            dynamodb = emu.client("dynamodb", region=region)
            expected["AWS::DynamoDB::Table"] = 0
            for index, table in enumerate(dynamodb.list_tables()["TableNames"]):
                sizes["tables"][f"{account}/{region}/{table}"] = {"bytes": 70_001 + index}
                expected["AWS::DynamoDB::Table"] += 70_001 + index
            ecr = emu.client("ecr", region=region)
            expected["AWS::ECR::Repository"] = 0
            repositories = [r for page in ecr.get_paginator("describe_repositories").paginate() for r in page["repositories"]]
            for repository in repositories:
                pages = ecr.get_paginator("describe_images").paginate(repositoryName=repository["repositoryName"])
                for image in (image for page in pages for image in page["imageDetails"]):
                    # The emulator answers by digest; the same image may sit in two repositories.
                    size = sizes["images"].setdefault(image["imageDigest"], 3_000_000 + len(sizes["images"]))
                    expected["AWS::ECR::Repository"] += size
            # RDS: the layout's instance allocates 20 GiB.
            expected["AWS::RDS::DBInstance"] = 20 * GIB
        # A table with an index, and an Aurora cluster beside the plain instance, in us-east-1.
        east = cls.bytes["us-east-1"]
        emu.client("dynamodb").create_table(
            TableName="orders", BillingMode="PAY_PER_REQUEST",
            KeySchema=[{"AttributeName": "id", "KeyType": "HASH"}],
            AttributeDefinitions=[{"AttributeName": "id", "AttributeType": "S"}, {"AttributeName": "c", "AttributeType": "S"}],
            GlobalSecondaryIndexes=[{"IndexName": "by-c", "KeySchema": [{"AttributeName": "c", "KeyType": "HASH"}],
                                     "Projection": {"ProjectionType": "ALL"}}])
        sizes["tables"][f"{account}/us-east-1/orders"] = {"bytes": 5_000, "indexes": {"by-c": 1_234}}
        east["AWS::DynamoDB::Table"] += 6_234
        emu.client("rds").create_db_cluster(DBClusterIdentifier="aurora-1", Engine="aurora-postgresql",
                                            MasterUsername="admin", MasterUserPassword="password123")
        emu.client("cloudwatch").put_metric_data(Namespace="AWS/RDS", MetricData=[
            {"MetricName": "VolumeBytesUsed", "Dimensions": [{"Name": "DBClusterIdentifier", "Value": "aurora-1"}],
             "Timestamp": day, "Value": 987_654_321.0}])
        east["AWS::RDS::DBInstance"] += 987_654_321
        cls.aurora_day = day.strftime("%Y-%m-%d")
        # S3: every bucket in its own region, two storage classes and an overhead that is no data.
        east["AWS::S3::Bucket"] = 0
        cls.objects = 0
        s3 = emu.client("s3")
        for bucket in s3.list_buckets()["Buckets"]:
            name = bucket["Name"]
            region = s3.get_bucket_location(Bucket=name)["LocationConstraint"] or "us-east-1"
            data = [("StandardStorage", 4_096), ("StandardIAStorage", 128_000), ("StandardIAObjectOverhead", 999)]
            emu.client("cloudwatch", region=region).put_metric_data(Namespace="AWS/S3", MetricData=[
                *({"MetricName": "BucketSizeBytes", "Timestamp": day, "Value": float(value),
                   "Dimensions": [{"Name": "BucketName", "Value": name}, {"Name": "StorageType", "Value": kind}]}
                  for kind, value in data),
                {"MetricName": "NumberOfObjects", "Timestamp": day, "Value": 7.0,
                 "Dimensions": [{"Name": "BucketName", "Value": name}, {"Name": "StorageType", "Value": "AllStorageTypes"}]}])
            east["AWS::S3::Bucket"] += 4_096 + 128_000
            cls.objects += 7
        # ECR Public: the layer's images are 1024 bytes times their number.
        public = scenarios.FULL_LAYOUT["us-east-1"]["ecr_public"]
        east["AWS::ECR::PublicRepository"] = sum(1024 * n * (n + 1) // 2 for n in public.values())
        emu.post("/_emulator/sizes", sizes)
        emu.configure(checks=True, page_size=2)
        cls.args = ["-AWS_ACCOUNT_ID", account]

    @classmethod
    def tearDownClass(cls):
        cls.emu.__exit__(None, None, None)

    def scan(self, *extra):
        self.emu.post("/_emulator/requests/reset")
        run = run_tool(self.emu, [*self.args, *extra], credentials=self.scenario.credentials)
        return run, self.emu.get("/_emulator/requests")

    def test_sizes_exact_and_the_scan_without_the_option_unchanged(self):
        plain, plain_requests = self.scan()
        measured, measured_requests = self.scan("-CAPACITY")
        self.assertEqual(plain.returncode, 0, plain.stderr)
        self.assertEqual(measured.returncode, 0, measured.stderr)
        self.assertFalse(CAPACITY_OPERATIONS & set(plain_requests), plain_requests)
        self.assertFalse((plain.workdir / CAPACITY_LOG).exists())
        self.assertEqual(measured.run_log, plain.run_log)
        totals_end = plain.stdout.index(b"\nScan completed")
        self.assertEqual(measured.stdout[:totals_end + 1], plain.stdout[:totals_end + 1])
        self.assertIn(b"ResourceType                Size", measured.stdout[totals_end:])
        # One page in eu-west-1, two in us-east-1.
        for paged in ("elasticfilesystem.DescribeFileSystems", "dynamodb.ListTables", "s3.ListBuckets"):
            self.assertGreaterEqual(measured_requests.get(paged, 0), 3, paged)

        rows = list(csv.reader(io.StringIO((measured.workdir / CAPACITY_LOG).read_text(), newline="")))
        self.assertEqual(rows[0], ["Account", "Region", "ResourceType", "Measure", "Bytes", "As of", "Objects", "Reason"])
        got = {(r[1], r[2]): r for r in rows[1:]}
        for region, types in self.bytes.items():
            for resource_type, size in types.items():
                with self.subTest(region=region, type=resource_type):
                    row = got.pop((region, resource_type))
                    self.assertEqual(row[4], str(size), row)
                    self.assertEqual(row[7], "")
        self.assertEqual(got, {})
        by_type = {r[2]: r for r in rows[1:] if r[1] == "us-east-1"}
        self.assertEqual(by_type["AWS::S3::Bucket"][5:7], [self.aurora_day, str(self.objects)])
        self.assertEqual(by_type["AWS::RDS::DBInstance"][5], self.aurora_day)

    def test_a_bucket_without_a_metric_is_a_failed_size_never_0(self):
        self.emu.configure(checks=False)
        self.emu.client("s3").create_bucket(Bucket="made-today")
        self.emu.configure(checks=True)
        try:
            run, _ = self.scan("-CAPACITY", "-AWS_REGION", "us-east-1")
        finally:
            self.emu.configure(checks=False)
            self.emu.client("s3").delete_bucket(Bucket="made-today")
            self.emu.configure(checks=True)
        self.assertEqual(run.returncode, 3, run.stderr)
        rows = list(csv.reader(io.StringIO((run.workdir / CAPACITY_LOG).read_text(), newline="")))
        bucket = next(r for r in rows if r[2] == "AWS::S3::Bucket")
        self.assertEqual(bucket[4], "")
        self.assertEqual(bucket[7], "no BucketSizeBytes metric within the last 3 days for bucket made-today in region us-east-1")
        self.assertIn(b"Storage Buckets             0.0 GiB*", run.stdout)
        self.assertIn(b"Incomplete scan: 1 size failed; the totals leave them out.", run.stderr)
        self.assertIn(b"Each failed size is in the capacity log (aws-tallyvane-capacity.csv).", run.stderr)

    # An earlier run's capacity log must never be read with a later run's log.
    EARLIER_RUN_LOG = b"an earlier run's log\n"

    def scan_beside_an_earlier_run(self, place_capacity_log):
        workdir = Path(tempfile.mkdtemp(prefix="tv-e2e-stale-"))
        self.addCleanup(shutil.rmtree, workdir, ignore_errors=True)
        (workdir / RUN_LOG).write_bytes(self.EARLIER_RUN_LOG)
        place_capacity_log(workdir / CAPACITY_LOG)
        return run_tool(self.emu, [*self.args, "-AWS_REGION", "us-east-1"], credentials=self.scenario.credentials,
                        workdir=workdir)

    def test_a_run_without_the_option_removes_an_earlier_runs_capacity_log(self):
        run = self.scan_beside_an_earlier_run(lambda path: path.write_bytes(b"Account,Region,ResourceType\n1,r,t\n"))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertFalse((run.workdir / CAPACITY_LOG).exists())

    def test_a_capacity_log_that_cannot_be_removed_keeps_the_earlier_run_log_and_ends_the_run(self):
        def folder_in_its_place(path):
            path.mkdir()
            (path / "kept").touch()
        run = self.scan_beside_an_earlier_run(folder_in_its_place)
        self.assertEqual(run.returncode, 1)
        self.assertRegex(run.stderr.decode(), r"Failed to remove the capacity log of an earlier run: "
                                              r"remove aws-tallyvane-capacity.csv: is a directory")
        self.assertEqual((run.workdir / RUN_LOG).read_bytes(), self.EARLIER_RUN_LOG)
        self.assertEqual(run.stdout, b"")

class OrganizationCapacity(unittest.TestCase):
    """An organization scan with -CAPACITY in which one member's role may list metrics but not read
    them: that member's bucket size fails alone, with its reason, and the counts stay whole."""

    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator().start()
        cls.addClassCleanup(cls.emu.stop)
        emu = cls.emu
        cls.org = org = scenarios.organization(emu, plain_members=2, enable_checks=False)
        cls.no_metric_data = org.names["member-00"]
        day = yesterday()
        for account in org.expected:
            credentials = SETUP_CREDENTIALS if account == scenarios.DEFAULT_ACCOUNT else scenarios.account_credentials(emu, account)
            actions = [a for a in CAPACITY_ACTIONS if account != cls.no_metric_data or a != "cloudwatch:GetMetricData"]
            emu.client("iam", credentials=credentials).put_role_policy(
                RoleName=org.role_name, PolicyName="capacity",
                PolicyDocument=json.dumps({"Version": "2012-10-17", "Statement": [{"Effect": "Allow", "Action": actions, "Resource": "*"}]}))
            for bucket in emu.client("s3", credentials=credentials).list_buckets()["Buckets"]:
                emu.client("cloudwatch", credentials=credentials).put_metric_data(Namespace="AWS/S3", MetricData=[
                    {"MetricName": name, "Timestamp": day, "Value": 512.0,
                     "Dimensions": [{"Name": "BucketName", "Value": bucket["Name"]}, {"Name": "StorageType", "Value": kind}]}
                    for name, kind in (("BucketSizeBytes", "StandardStorage"), ("NumberOfObjects", "AllStorageTypes"))])
        emu.configure(checks=True, role_checks=True)
        args = ["-EXCLUDE", org.excluded_id]
        cls.plain = run_tool(emu, args, credentials=org.credentials)
        cls.measured = run_tool(emu, [*args, "-CAPACITY"], credentials=org.credentials)

    def test_counts_and_the_output_above_the_capacity_table_are_those_of_the_scan_without_it(self):
        self.assertEqual(self.plain.returncode, 3, self.plain.stderr)  # the limited member's counts fail in both
        self.assertEqual(self.measured.returncode, 3, self.measured.stderr)
        request_ids = re.compile(rb"RequestID: [0-9a-f-]+")  # new with every request
        self.assertEqual(request_ids.sub(b"", self.measured.run_log), request_ids.sub(b"", self.plain.run_log))
        totals_end = self.plain.stdout.index(b"\nScan completed")
        self.assertEqual(self.measured.stdout[:totals_end + 1], self.plain.stdout[:totals_end + 1])

    def test_the_member_without_get_metric_data_has_an_empty_size_with_its_reason(self):
        rows = list(csv.reader(io.StringIO((self.measured.workdir / CAPACITY_LOG).read_text(), newline="")))
        failed = [r for r in rows[1:] if r[4] == ""]
        self.assertEqual([(r[0], r[1], r[2]) for r in failed], [(self.no_metric_data, "us-east-1", "AWS::S3::Bucket")])
        self.assertIn("GetMetricData", failed[0][7])
        self.assertIn("AccessDenied", failed[0][7])
        measured = {(r[0], r[1]) for r in rows[1:] if r[2] == "AWS::S3::Bucket" and r[4] != ""}
        self.assertIn((scenarios.DEFAULT_ACCOUNT, "us-east-1"), measured)
        self.assertIn((self.org.limited_id, "us-east-1"), measured)

    def test_the_failed_size_is_said_and_summed_up(self):
        stderr = self.measured.stderr.decode()
        self.assertEqual(len(re.findall(r"^\S+ \S+ Error measuring ", stderr, re.M)), 1, stderr)
        self.assertRegex(stderr, r"Error measuring AWS::S3::Bucket: failed to get metric data from CloudWatch: .*"
                                 rf"AccessDeniedException: .*{self.no_metric_data}.* cloudwatch:GetMetricData")
        summary = next(l for l in stderr.splitlines() if "Incomplete scan: " in l)
        self.assertRegex(summary, r" and 1 size failed; the totals leave them out\.$")
        self.assertIn("Each failure is in the run log (aws-tallyvane.csv).", stderr)
        self.assertIn("Each failed size is in the capacity log (aws-tallyvane-capacity.csv).", stderr)
        self.assertIn(b"\n* at least: ", self.measured.stdout)
        self.assertNotIn(b"* at least", self.plain.stdout)

    def test_the_report_shows_the_capacity_logs_bytes_and_marks_the_failed_size(self):
        done = run_report(["-measure", "capacity", "-format", "json"], self.measured.workdir)
        self.assertEqual(done.returncode, 0, done.stderr)
        report = json.loads(done.stdout)
        rows = list(csv.reader(io.StringIO((self.measured.workdir / CAPACITY_LOG).read_text(), newline="")))
        expected: dict[str, dict[str, int]] = {}
        for account, _, resource_type, _, size, *_ in rows[1:]:
            sums = expected.setdefault(account, dict.fromkeys(report["columns"], 0))
            sums[SIZED_CATEGORIES[resource_type]] += int(size or 0)
        self.assertEqual({row["account"]: row["bytes"] for row in report["rows"] if row["account"] in expected}, expected)
        failed = next(row for row in report["rows"] if row["account"] == self.no_metric_data)
        self.assertIn("Storage Buckets", failed["incomplete"])
        self.assertEqual(report["coverage"]["failedSizesByType"], {"AWS::S3::Bucket": 1})
        # The scan without the option has no capacity log: no report of sizes, never zeros.
        done = run_report(["-measure", "capacity"], self.plain.workdir)
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"no capacity log beside the run log", done.stderr)


if __name__ == "__main__":
    unittest.main()
