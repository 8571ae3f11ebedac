"""The emulated AWS proved with the reference clients: its added listings agree with what boto3
created, its paging works, tampered signatures are rejected and faults come as configured."""

from __future__ import annotations

import json
import os
import subprocess
import tempfile
import time
import unittest
from types import SimpleNamespace
from unittest import mock

import botocore.exceptions
from botocore.exceptions import ClientError

import scenarios
from harness import Credentials, Emulator, run_tool

PAGE_SIZE = 5
CLOUD_CONTROL_TYPES = [
    "AWS::S3::Bucket",
    "AWS::EC2::Instance",
    "AWS::DynamoDB::Table",
    "AWS::EC2::Volume",
    "AWS::EFS::FileSystem",
    "AWS::Lambda::Function",
    "AWS::RDS::DBInstance",
]


def error_of(call) -> tuple[int, str, str]:
    try:
        call()
    except ClientError as error:
        return (
            error.response["ResponseMetadata"]["HTTPStatusCode"],
            error.response["Error"]["Code"],
            error.response["Error"].get("Message", ""),
        )
    raise AssertionError("the call succeeded")


def assume(emu: Emulator, credentials: Credentials, role_arn: str, region: str = "us-east-1") -> Credentials:
    answer = emu.client("sts", region=region, credentials=credentials).assume_role(RoleArn=role_arn, RoleSessionName="qd-test")
    c = answer["Credentials"]
    return Credentials(c["AccessKeyId"], c["SecretAccessKey"], c["SessionToken"])


def pages(client, operation: str, **kwargs) -> list[dict]:
    return list(client.get_paginator(operation).paginate(**kwargs))


class OneAccountTest(unittest.TestCase):
    """Scenario (a) is built once; the tests read it with the scanning role, checks on."""

    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator(page_size=PAGE_SIZE).start()
        cls.scenario = scenarios.single_account(cls.emu)
        cls.role = assume(cls.emu, cls.scenario.credentials, cls.scenario.role_arn)

    @classmethod
    def tearDownClass(cls):
        cls.emu.stop()

    def setUp(self):
        self.emu.configure(
            fault_rate=0.0, fault_kinds=["throttle"], fault_operations=[], rules=[], latency_ms=0, stuck_listing=""
        )

    def client(self, service, region="us-east-1"):
        return self.emu.client(service, region=region, credentials=self.role)

    def test_cloud_control_lists_what_the_services_hold(self):
        for region in scenarios.REGIONS:
            ec2 = self.client("ec2", region)
            instance_ids = {
                i["InstanceId"] for r in ec2.describe_instances()["Reservations"] for i in r["Instances"]
            }
            volume_ids = {v["VolumeId"] for v in ec2.describe_volumes()["Volumes"]}
            bucket_names = {b["Name"] for b in self.client("s3").list_buckets()["Buckets"]}
            from_services = {"AWS::EC2::Instance": instance_ids, "AWS::EC2::Volume": volume_ids, "AWS::S3::Bucket": bucket_names}
            for type_name in CLOUD_CONTROL_TYPES:
                with self.subTest(region=region, type=type_name):
                    listed = pages(self.client("cloudcontrol", region), "list_resources", TypeName=type_name)
                    identifiers = [d["Identifier"] for p in listed for d in p["ResourceDescriptions"]]
                    self.assertEqual(len(identifiers), self.scenario.expected[region][type_name])
                    self.assertEqual(len(set(identifiers)), len(identifiers), "an identifier repeats across pages")
                    self.assertTrue(all(len(p["ResourceDescriptions"]) <= PAGE_SIZE for p in listed))
                    self.assertEqual(len(listed), max(1, -(-len(identifiers) // PAGE_SIZE)))
                    if type_name in from_services:
                        self.assertEqual(set(identifiers), from_services[type_name])
                    for page in listed:
                        for description in page["ResourceDescriptions"]:
                            self.assertIsInstance(json.loads(description["Properties"]), dict)

    def test_root_volumes_of_instances_are_listed(self):
        ec2 = self.client("ec2")
        attached = {
            m["Ebs"]["VolumeId"]
            for r in ec2.describe_instances()["Reservations"]
            for i in r["Instances"]
            for m in i["BlockDeviceMappings"]
        }
        listed = {
            d["Identifier"]
            for p in pages(self.client("cloudcontrol"), "list_resources", TypeName="AWS::EC2::Volume")
            for d in p["ResourceDescriptions"]
        }
        self.assertTrue(attached)
        self.assertLessEqual(attached, listed)

    def test_registry_images_page_at_both_levels(self):
        ecr = self.client("ecr")
        repository_pages = pages(ecr, "describe_repositories")
        names = [r["repositoryName"] for p in repository_pages for r in p["repositories"]]
        self.assertEqual(sorted(names), ["app", "base", "empty"])
        app_pages = pages(ecr, "list_images", repositoryName="app")
        self.assertEqual([len(p["imageIds"]) for p in app_pages], [5, 2])

        public = self.client("ecr-public")
        public_pages = pages(public, "describe_repositories")
        self.assertEqual([len(p["repositories"]) for p in public_pages], [5, 1])
        images = {
            r["repositoryName"]: sum(
                len(p["imageDetails"]) for p in pages(public, "describe_images", repositoryName=r["repositoryName"])
            )
            for p in public_pages
            for r in p["repositories"]
        }
        self.assertEqual(images, scenarios.FULL_LAYOUT["us-east-1"]["ecr_public"])
        self.assertEqual(pages(self.client("ecr-public", "eu-west-1"), "describe_repositories")[0]["repositories"], [])

    def test_ecs_lists_page_and_describe_refuses_an_empty_list(self):
        ecs = self.client("ecs")
        clusters = [a for p in pages(ecs, "list_clusters") for a in p["clusterArns"]]
        self.assertEqual(len(clusters), 2)
        batch = next(a for a in clusters if a.endswith("/batch"))
        service_pages = pages(ecs, "list_services", cluster=batch)
        self.assertEqual([len(p["serviceArns"]) for p in service_pages], [5, 1])
        described = ecs.describe_services(cluster=batch, services=service_pages[0]["serviceArns"])["services"]
        self.assertEqual([s["runningCount"] for s in described], [2] * 5)
        self.assertEqual(
            error_of(lambda: ecs.describe_services(cluster=batch, services=[])),
            (400, "InvalidParameterException", "Services cannot be empty."),
        )
        self.assertEqual(
            error_of(lambda: ecs.describe_services(cluster=batch, services=[f"s{i}" for i in range(11)]))[:2],
            (400, "InvalidParameterException"),
        )
        web = next(a for a in clusters if a.endswith("/web"))
        frontend = ecs.describe_services(cluster=web, services=["frontend"])["services"][0]
        self.assertEqual([(d["status"], d["runningCount"]) for d in frontend["deployments"]], [("PRIMARY", 2), ("ACTIVE", 1)])

    def test_eks_clusters_page(self):
        listed = pages(self.client("eks"), "list_clusters")
        self.assertEqual([len(p["clusters"]) for p in listed], [2])
        try:
            self.emu.configure(page_size=1)
            listed = pages(self.client("eks"), "list_clusters")
            self.assertEqual(sorted(c for p in listed for c in p["clusters"]), ["dev", "prod"])
            self.assertEqual(len(listed), 2)
        finally:
            self.emu.configure(page_size=PAGE_SIZE)

    def test_a_stuck_listing_answers_every_token_with_itself_and_leaves_the_others_alone(self):
        public_repository = next(iter(scenarios.FULL_LAYOUT["us-east-1"]["ecr_public"]))
        # (setting, client, method, arguments, token field, an unaffected listing of the same client)
        cases = [
            ("cloudcontrolapi.ListResources/AWS::EC2::Volume", "cloudcontrol", "list_resources",
             {"TypeName": "AWS::EC2::Volume"}, "NextToken", ("list_resources", {"TypeName": "AWS::EC2::Instance"})),
            ("ecr.DescribeRepositories", "ecr", "describe_repositories", {}, "nextToken",
             ("list_images", {"repositoryName": "app"})),
            ("ecr-public.DescribeImages/" + public_repository, "ecr-public", "describe_images",
             {"repositoryName": public_repository}, "nextToken", ("describe_repositories", {})),
            ("ecs.ListServices", "ecs", "list_services", {"cluster": "batch"}, "nextToken", ("list_clusters", {})),
            ("eks.ListClusters", "eks", "list_clusters", {}, "nextToken", None),
        ]

        def contents(client, operation, arguments):
            return [{k: v for k, v in p.items() if k != "ResponseMetadata"} for p in pages(client, operation, **arguments)]

        for setting, service, method, arguments, field, other in cases:
            with self.subTest(setting=setting):
                client = self.client(service)
                call = getattr(client, method)
                listed = lambda: contents(client, *other)  # noqa: E731
                unaffected = listed() if other else None
                self.emu.configure(stuck_listing=setting)
                try:
                    token = call(**arguments)[field]
                    self.assertEqual(call(**arguments, **{field: token})[field], token)
                    self.assertEqual(call(**arguments, **{field: token})[field], token)
                    if other:
                        self.assertEqual(listed(), unaffected)
                finally:
                    self.emu.configure(stuck_listing="")

    def test_errors_of_the_added_services(self):
        cases = [
            ("cloudcontrol", lambda c: c.list_resources(TypeName="AWS::No::Such"), (400, "TypeNotFoundException")),
            ("cloudcontrol", lambda c: c.list_resources(TypeName="AWS::EC2::Instance", NextToken="bogus"), (400, "InvalidRequestException")),
            ("ecr-public", lambda c: c.describe_images(repositoryName="missing"), (400, "RepositoryNotFoundException")),
            ("ecr-public", lambda c: c.describe_repositories(repositoryNames=["missing"]), (400, "RepositoryNotFoundException")),
            ("ecs", lambda c: c.list_clusters(nextToken="bogus"), (400, "InvalidParameterException")),
        ]
        for service, call, expected in cases:
            with self.subTest(service=service, expected=expected):
                client = self.client(service)
                self.assertEqual(error_of(lambda: call(client))[:2], expected)

    def test_regions_are_the_configured_list(self):
        ec2 = self.client("ec2")
        self.assertEqual([r["RegionName"] for r in ec2.describe_regions()["Regions"]], ["us-east-1", "eu-west-1"])
        self.assertEqual([r["RegionName"] for r in ec2.describe_regions(RegionNames=["eu-west-1"])["Regions"]], ["eu-west-1"])
        try:
            self.emu.configure(regions=["us-west-2"])
            self.assertEqual([r["RegionName"] for r in ec2.describe_regions(AllRegions=True)["Regions"]], ["us-west-2"])
        finally:
            self.emu.configure(regions=scenarios.REGIONS)

    def test_tampered_requests_are_rejected_in_each_protocol(self):
        wrong = Credentials(self.role.access_key_id, "not-the-secret", self.role.session_token)
        cases = [
            ("sts", lambda c: c.get_caller_identity(), (403, "SignatureDoesNotMatch")),
            ("ec2", lambda c: c.describe_instances(), (401, "AuthFailure")),
            ("s3", lambda c: c.list_buckets(), (403, "SignatureDoesNotMatch")),
            ("ecs", lambda c: c.list_clusters(), (400, "InvalidSignatureException")),
            ("eks", lambda c: c.list_clusters(), (403, "InvalidSignatureException")),
            ("cloudcontrol", lambda c: c.list_resources(TypeName="AWS::S3::Bucket"), (400, "InvalidSignatureException")),
            ("ecr-public", lambda c: c.describe_repositories(), (400, "InvalidSignatureException")),
        ]
        for service, call, expected in cases:
            with self.subTest(service=service):
                self.assertEqual(error_of(lambda: call(self.emu.client(service, credentials=wrong)))[:2], expected)

        # A body changed after signing, with the right secret.
        cloudcontrol = self.emu.client("cloudcontrol", credentials=self.role, retries={"mode": "standard", "total_max_attempts": 1})

        def tamper(request, **_):
            request.body = request.body.replace(b"AWS::S3::Bucket", b"AWS::EC2::Volume")

        cloudcontrol.meta.events.register_last("before-send.cloudcontrol.ListResources", tamper)
        self.assertEqual(error_of(lambda: cloudcontrol.list_resources(TypeName="AWS::S3::Bucket"))[1], "InvalidSignatureException")

        stale_token = Credentials(self.role.access_key_id, self.role.secret_access_key, "forged-token")
        self.assertEqual(
            error_of(lambda: self.emu.client("ecs", credentials=stale_token).list_clusters())[1], "UnrecognizedClientException"
        )

    def test_missing_permissions_fail_in_the_protocol_shape(self):
        operator = self.scenario.credentials  # may assume the role, but may not scan
        cases = [
            ("ecs", lambda c: c.list_clusters(), (400, "AccessDeniedException")),
            ("eks", lambda c: c.list_clusters(), (403, "AccessDeniedException")),
            ("ec2", lambda c: c.describe_instances(), (403, "UnauthorizedOperation")),
            ("s3", lambda c: c.list_buckets(), (403, "AccessDenied")),
            ("cloudcontrol", lambda c: c.list_resources(TypeName="AWS::EC2::Instance"), (400, "AccessDeniedException")),
        ]
        for service, call, expected in cases:
            with self.subTest(service=service):
                self.assertEqual(error_of(lambda: call(self.emu.client(service, credentials=operator)))[:2], expected)

    def test_aws_cli_agrees(self):
        environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": "/nonexistent",
            "AWS_CONFIG_FILE": "/dev/null",
            "AWS_SHARED_CREDENTIALS_FILE": "/dev/null",
            "AWS_ACCESS_KEY_ID": self.role.access_key_id,
            "AWS_SECRET_ACCESS_KEY": self.role.secret_access_key,
            "AWS_SESSION_TOKEN": self.role.session_token,
            "AWS_DEFAULT_REGION": "us-east-1",
            "AWS_ENDPOINT_URL": self.emu.url,
        }
        listed = subprocess.run(
            ["aws", "cloudcontrol", "list-resources", "--type-name", "AWS::EC2::Volume", "--output", "json"],
            env=environment, capture_output=True, text=True, timeout=120,
        )
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertEqual(len(json.loads(listed.stdout)["ResourceDescriptions"]), self.scenario.expected["us-east-1"]["AWS::EC2::Volume"])

        environment["AWS_SECRET_ACCESS_KEY"] = "tampered"
        refused = subprocess.run(
            ["aws", "ecr-public", "describe-repositories"], env=environment, capture_output=True, text=True, timeout=120
        )
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("InvalidSignatureException", refused.stderr)

    # ---- faults ----

    def run_requests(self, count: int) -> list[str]:
        cloudcontrol = self.client("cloudcontrol")
        outcomes = []
        for _ in range(count):
            try:
                cloudcontrol.list_resources(TypeName="AWS::DynamoDB::Table")
                outcomes.append("ok")
            except ClientError as error:
                outcomes.append(error.response["Error"]["Code"])
            except (botocore.exceptions.ConnectionError, botocore.exceptions.HTTPClientError):
                outcomes.append("dropped")
        return outcomes

    def test_faults_come_at_the_configured_rate_and_repeat_with_the_random_state(self):
        self.emu.configure(fault_rate=0.25, fault_kinds=["throttle", "500", "503", "drop"], random_state=7,
                           fault_operations=["cloudcontrolapi.ListResources"])
        self.emu.reset_request_counts()
        first = self.run_requests(80)
        self.assertEqual(self.emu.request_counts(), {"cloudcontrolapi.ListResources": 80})
        faults = [o for o in first if o != "ok"]
        self.assertTrue(10 <= len(faults) <= 30, first)
        self.assertEqual(
            set(faults), {"ThrottlingException", "InternalFailure", "ServiceUnavailable", "dropped"}
        )
        self.emu.configure(random_state=7)
        self.assertEqual(self.run_requests(80), first)

    def test_throttling_and_server_errors_in_each_protocol(self):
        self.emu.configure(fault_rate=1.0, fault_kinds=["throttle"])
        cases = [
            ("sts", lambda c: c.get_caller_identity(), (400, "Throttling")),
            ("ec2", lambda c: c.describe_regions(), (503, "RequestLimitExceeded")),
            ("ecs", lambda c: c.list_clusters(), (400, "ThrottlingException")),
            ("cloudcontrol", lambda c: c.list_resources(TypeName="AWS::S3::Bucket"), (400, "ThrottlingException")),
            ("s3", lambda c: c.list_buckets(), (503, "SlowDown")),
        ]
        for service, call, expected in cases:
            with self.subTest(service=service):
                self.assertEqual(error_of(lambda: call(self.client(service)))[:2], expected)
        self.emu.configure(fault_kinds=["503"])
        self.assertEqual(error_of(lambda: self.client("ec2").describe_regions())[:2], (503, "ServiceUnavailable"))

    def test_rules_fault_chosen_requests_and_latency_delays(self):
        self.emu.configure(rules=[{"match": "cloudcontrolapi.ListResources", "kind": "error", "after": 1, "times": 1,
                                   "status": 400, "code": "AccessDeniedException", "message": "denied by rule"}])
        outcomes = self.run_requests(3)
        self.assertEqual(outcomes, ["ok", "AccessDeniedException", "ok"])

        self.emu.configure(rules=[], latency_ms=300)
        started = time.monotonic()
        self.run_requests(1)
        self.assertGreaterEqual(time.monotonic() - started, 0.3)


class OrganizationTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator(page_size=PAGE_SIZE).start()
        cls.scenario = scenarios.organization(cls.emu)

    @classmethod
    def tearDownClass(cls):
        cls.emu.stop()

    def test_accounts_page_by_twenty_and_show_their_status(self):
        org = self.emu.client("organizations", credentials=self.scenario.credentials)
        listed = pages(org, "list_accounts")
        self.assertEqual([len(p["Accounts"]) for p in listed], [20, 1])
        self.assertEqual(
            org.describe_account(AccountId=self.scenario.suspended_id)["Account"]["Status"], "SUSPENDED"
        )

    def test_the_tree_pages_by_twenty_like_the_account_list(self):
        org = self.emu.client("organizations", credentials=self.scenario.credentials)
        root = org.list_roots()["Roots"][0]["Id"]
        under_root = pages(org, "list_accounts_for_parent", ParentId=root)
        self.assertEqual([len(p["Accounts"]) for p in under_root], [20, 1])
        self.assertEqual([a["Id"] for p in under_root for a in p["Accounts"]], self.scenario.account_ids)
        self.assertEqual(pages(org, "list_organizational_units_for_parent", ParentId=root)[0]["OrganizationalUnits"], [])

    def test_account_fields_answer_in_the_chosen_shape(self):
        org = self.emu.client("organizations", credentials=self.scenario.credentials)
        self.addCleanup(self.emu.configure, org_account_fields="both")
        shapes = {"both": {"State": "SUSPENDED", "Status": "SUSPENDED"}, "state": {"State": "SUSPENDED"},
                  "status": {"Status": "SUSPENDED"}}
        for fields, expected in shapes.items():
            with self.subTest(fields=fields):
                self.emu.configure(org_account_fields=fields)
                described = org.describe_account(AccountId=self.scenario.suspended_id)["Account"]
                self.assertEqual({k: v for k, v in described.items() if k in ("State", "Status")}, expected)
                listed = [a for p in pages(org, "list_accounts") for a in p["Accounts"]]
                self.assertEqual(len(listed), 21)
                self.assertEqual({k for a in listed for k in a if k in ("State", "Status")}, set(expected))
        with self.assertRaises(Exception):
            self.emu.configure(org_account_fields="neither")

    def test_role_assumption_follows_roles_and_trust(self):
        s = self.scenario
        sts = self.emu.client("sts", credentials=s.credentials)
        member = s.names["member-00"]
        role = assume(self.emu, s.credentials, f"arn:aws:iam::{member}:role/{s.role_name}")
        instances = pages(self.emu.client("cloudcontrol", credentials=role), "list_resources", TypeName="AWS::EC2::Instance")
        self.assertEqual(sum(len(p["ResourceDescriptions"]) for p in instances), s.expected[member]["us-east-1"]["AWS::EC2::Instance"])
        in_eu = self.emu.client("cloudcontrol", region="eu-west-1", credentials=role).list_resources(TypeName="AWS::EC2::Instance")
        self.assertEqual(in_eu["ResourceDescriptions"], [])

        status, code, message = error_of(
            lambda: sts.assume_role(RoleArn=f"arn:aws:iam::{s.no_role_id}:role/{s.role_name}", RoleSessionName="qd-test")
        )
        self.assertEqual((status, code), (403, "AccessDenied"))
        self.assertIn(f"arn:aws:iam::{s.no_role_id}:role/{s.role_name}", message)

        # STS of one partition knows the roles of that partition only.
        in_china = self.emu.client("sts", region="cn-north-1", credentials=s.credentials)
        self.assertEqual(
            error_of(lambda: in_china.assume_role(RoleArn=f"arn:aws:iam::{member}:role/{s.role_name}",
                                                  RoleSessionName="qd-test"))[1],
            "AccessDenied",
        )
        assume(self.emu, s.credentials, f"arn:aws-cn:iam::{member}:role/{s.role_name}", region="cn-north-1")

        limited = assume(self.emu, s.credentials, f"arn:aws:iam::{s.limited_id}:role/{s.role_name}")
        self.assertEqual(error_of(lambda: self.emu.client("ecs", credentials=limited).list_clusters())[1], "AccessDeniedException")
        self.emu.client("ecr", credentials=limited).describe_repositories()

        # A role trusts the management account only: a member's role may not assume another member's.
        self.assertEqual(
            error_of(lambda: self.emu.client("sts", credentials=role).assume_role(
                RoleArn=f"arn:aws:iam::{s.limited_id}:role/{s.role_name}", RoleSessionName="qd-test"))[1],
            "AccessDenied",
        )

    def test_short_lived_role_credentials_expire_when_they_say(self):
        s = self.scenario
        role_arn = f"arn:aws:iam::{s.names['member-00']}:role/{s.role_name}"
        self.emu.configure(credential_lifetime_s=1.5, credential_lifetime_roles=[role_arn])
        try:
            issued = time.time()
            answer = self.emu.client("sts", credentials=s.credentials).assume_role(RoleArn=role_arn, RoleSessionName="qd-test")
            expiration = answer["Credentials"]["Expiration"].timestamp()
            self.assertAlmostEqual(expiration, issued + 1.5, delta=1.0)
            c = answer["Credentials"]
            role = Credentials(c["AccessKeyId"], c["SecretAccessKey"], c["SessionToken"])
            ecs = self.emu.client("ecs", credentials=role)
            ecs.list_clusters()
            time.sleep(max(0.0, expiration - time.time()) + 0.2)
            self.assertEqual(error_of(ecs.list_clusters)[:2], (400, "ExpiredTokenException"))
            self.assertEqual(error_of(self.emu.client("ec2", credentials=role).describe_regions)[:2], (400, "ExpiredToken"))
        finally:
            self.emu.configure(credential_lifetime_s=0, credential_lifetime_roles=[])

    def test_outside_an_organization_listing_is_refused(self):
        member = assume(self.emu, self.scenario.credentials,
                        f"arn:aws:iam::{self.scenario.names['member-01']}:role/{self.scenario.role_name}")
        self.assertEqual(error_of(lambda: self.emu.client("organizations", credentials=member).list_accounts())[1], "AccessDeniedException")


class TrailAndResetTest(unittest.TestCase):
    def test_trail_buckets_notify_as_built_and_reset_wipes_everything(self):
        with Emulator() as emu:
            scenario = scenarios.trails(emu)
            operator = scenario.credentials
            self.assertEqual(
                error_of(lambda: emu.client("organizations", credentials=operator).list_accounts())[1],
                "AWSOrganizationsNotInUseException",
            )
            trails = emu.client("cloudtrail", credentials=operator).describe_trails()["trailList"]
            self.assertEqual([t["TrailARN"] for t in trails], [t["trail_arn"] for t in scenario.trails])
            s3 = emu.client("s3", credentials=operator)
            for trail, expected in zip(trails, scenario.trails):
                with self.subTest(trail=trail["Name"]):
                    bucket = trail["S3BucketName"]
                    region = s3.get_bucket_location(Bucket=bucket)["LocationConstraint"] or "us-east-1"
                    configuration = emu.client("s3", region=region, credentials=operator).get_bucket_notification_configuration(Bucket=bucket)
                    topics = [c["TopicArn"] for c in configuration.get("TopicConfigurations", [])]
                    self.assertEqual(topics[0] if topics else "", expected["topic_arn"])
            self.assertEqual(
                s3.get_bucket_location(Bucket="tv-trail-eu")["LocationConstraint"], "eu-west-1"
            )

            emu.populate_ecr_public(scenarios.DEFAULT_ACCOUNT, [{"name": "kept", "images": 2}])
            emu.reset()
            self.assertEqual(emu.request_counts(), {})
            self.assertFalse(emu.get("/_emulator/config")["checks"])
            self.assertEqual(emu.client("cloudtrail").describe_trails()["trailList"], [])
            self.assertEqual(emu.client("ecr-public").describe_repositories()["repositories"], [])


class RunToolTest(unittest.TestCase):
    def test_the_tool_runs_isolated_from_the_machine_and_aimed_at_the_emulator(self):
        with tempfile.TemporaryDirectory() as binary_dir:
            stand_in = os.path.join(binary_dir, "aws-tallyvane")
            with open(stand_in, "w") as script:
                script.write("#!/bin/sh\nenv > seen-env\nprintf 'Skipping excluded account: 1\\n' > aws-tallyvane.csv\n"
                             "echo \"$@\"\necho oops >&2\nexit 3\n")
            os.chmod(stand_in, 0o755)
            leaked = {"TV_BINARY_DIR": binary_dir, "AWS_PROFILE": "machine", "AWS_ACCESS_KEY_ID": "AKIAMACHINEKEY000000"}
            with mock.patch.dict(os.environ, leaked):
                run = run_tool(SimpleNamespace(url="http://127.0.0.1:9"), ["-AWS_TRAIL"],
                               credentials=Credentials("AKIATESTKEY000000000", "secret"))
        self.assertEqual((run.returncode, run.stdout, run.stderr), (3, "-AWS_TRAIL\n", "oops\n"))
        self.assertEqual(run.run_log, b"Skipping excluded account: 1\n")
        seen = dict(line.split("=", 1) for line in (run.workdir / "seen-env").read_text().splitlines() if "=" in line)
        self.assertEqual(seen["AWS_ENDPOINT_URL"], "http://127.0.0.1:9")
        self.assertEqual(seen["AWS_ACCESS_KEY_ID"], "AKIATESTKEY000000000")
        self.assertTrue(seen["HOME"].startswith(str(run.workdir)))
        self.assertNotIn("AWS_PROFILE", seen)


if __name__ == "__main__":
    unittest.main()
