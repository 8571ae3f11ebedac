"""The roles of deploy/ as an operator deploys them: the start-up role as a stack of the management
account, the scanning role as a service-managed StackSet over the member accounts and as a stack
of the management account. The built tool then scans the organization with those roles alone,
under the emulator's signature and permission checks.

The scanning role's actions are written in four places: the README's table and policy, the
policy file and the template. They must all name exactly the actions that the tool's counters
say they need, which the tool prints when a role lacks every one of them; for a Cloud Control
count those are the actions that the emulated Cloud Control demands of the type's list handler.

The start-up role is deployed with and without an external id, and may assume the scanning role
only in the accounts of its own organization."""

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

import yaml

from e2e_support import (
    SETUP_CREDENTIALS,
    Credentials,
    Emulator,
    count_rows,
    run_tool,
    scenarios,
    split_duration,
    sweep_output,
    totals,
)
from botocore.exceptions import ClientError
from cloudcontrol import HANDLER_PERMISSIONS
from harness import REPO

DEPLOY = REPO / "deploy"
README = REPO / "README.md"
SCANNING_ROLE_STACK_SET = "aws-tallyvane-scanning-role"
OUTSIDE_ACCOUNT = "210987654321"  # an account of no organization


class _TemplateLoader(yaml.SafeLoader):
    """YAML with CloudFormation's short forms (!Ref, !Sub, ...) read as their long forms."""


def _short_form(loader, suffix, node):
    if isinstance(node, yaml.ScalarNode):
        value = loader.construct_scalar(node)
    elif isinstance(node, yaml.SequenceNode):
        value = loader.construct_sequence(node, deep=True)
    else:
        value = loader.construct_mapping(node, deep=True)
    return {"Ref" if suffix == "Ref" else f"Fn::{suffix}": value}


_TemplateLoader.add_multi_constructor("!", _short_form)


def load_template(name: str) -> dict:
    return yaml.load((DEPLOY / name).read_text(), Loader=_TemplateLoader)  # noqa: S506 (a SafeLoader)


def _as_list(value) -> list:
    return value if isinstance(value, list) else [value]


def role_actions(template: dict) -> list[str]:
    """The actions the policies of the template's one role allow, in order."""
    (role,) = [r for r in template["Resources"].values() if r["Type"] == "AWS::IAM::Role"]
    return [
        action
        for policy in role["Properties"]["Policies"]
        for statement in policy["PolicyDocument"]["Statement"]
        for action in _as_list(statement["Action"])
    ]


def readme_section(title: str) -> str:
    text = README.read_text()
    start = text.index(f"\n## {title}\n")
    end = text.find("\n## ", start + 1)
    return text[start : end if end >= 0 else len(text)]


def readme_table_actions(section: str, heading: str) -> list[str]:
    """The `service:Action` names of the table that follows the line `heading`."""
    table = section[section.index(heading) :].split("\n\n")[1]
    return re.findall(r"`([a-z0-9-]+:[A-Za-z]+)`", table)


def readme_policy() -> dict:
    block = re.search(r"```json\n(.*?)```", readme_section("IAM permissions"), re.S)
    return json.loads(block.group(1))


def policy_actions(policy: dict, sid: str) -> list[str]:
    """The actions of the policy's statement `sid`."""
    (statement,) = [s for s in policy["Statement"] if s.get("Sid") == sid]
    return _as_list(statement["Action"])


def capacity_policy_actions(template: dict, parameters: dict[str, str]) -> list[str]:
    """The actions of the template's policies that only a deployment with `parameters` adds to the role."""
    conditions = {
        name: parameters.get(equals[0]["Ref"], template["Parameters"][equals[0]["Ref"]]["Default"]) == equals[1]
        for name, condition in template.get("Conditions", {}).items()
        for equals in [condition["Fn::Equals"]]
    }
    return [
        action
        for resource in template["Resources"].values()
        if resource["Type"] == "AWS::IAM::Policy" and conditions[resource["Condition"]]
        for statement in resource["Properties"]["PolicyDocument"]["Statement"]
        for action in _as_list(statement["Action"])
    ]


def cloudformation_parameters(**values: str) -> list[dict]:
    return [{"ParameterKey": key, "ParameterValue": value} for key, value in values.items()]


class ScanningRoleActions(unittest.TestCase):
    """Every place that lists the scanning role's actions agrees with the counters."""

    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator(regions=["us-east-1"]).start()
        cls.addClassCleanup(cls.emu.stop)
        emu = cls.emu
        emu.configure(checks=False)
        operator = scenarios.create_user(emu, "tallyvane-operator", ["sts:AssumeRole"])
        scenarios.create_role(emu, scenarios.DEFAULT_ACCOUNT, ["sts:GetCallerIdentity"], name="tallyvane-powerless")
        emu.configure(checks=True)
        cls.tool = run_tool(
            emu,
            ["-AWS_ACCOUNT_ID", scenarios.DEFAULT_ACCOUNT, "-AWS_REGION", "us-east-1", "-AWS_ROLE_NAME", "tallyvane-powerless"],
            credentials=operator,
        )

    def actions_by_class(self) -> dict[str, list[str]]:
        """The actions named by the permission text of each counter, all of which failed."""
        failures = {}
        for message in self.tool.messages():
            failed = re.match(r"Failed to count (\S+) in account ", message)
            if failed:
                failures[failed.group(1)] = re.findall(r"^ *- ([a-z0-9-]+:[A-Za-z]+)$", message, re.M)
        self.assertEqual(sorted(failures), sorted(scenarios.COUNTER_CLASSES), self.tool.messages())
        return failures

    def test_cloud_control_counts_name_every_action_of_their_list_handler(self):
        failures = self.actions_by_class()
        for counter_class, handler_actions in HANDLER_PERMISSIONS.items():
            with self.subTest(counter_class=counter_class):
                self.assertEqual(failures[counter_class], ["cloudformation:ListResources", *handler_actions])

    def test_readme_policy_file_and_template_name_exactly_the_counters_actions(self):
        self.assertEqual(self.tool.returncode, 3, self.tool.stderr)  # every count failed
        expected = {action for actions in self.actions_by_class().values() for action in actions}
        places = {
            "README table": readme_table_actions(readme_section("IAM permissions"), "The scanning role in each account needs:"),
            "README policy": policy_actions(readme_policy(), "Counts"),
            "deploy/scanning-role-policy.json": policy_actions(json.loads((DEPLOY / "scanning-role-policy.json").read_text()), "Counts"),
            "deploy/scanning-role.yaml": role_actions(load_template("scanning-role.yaml")),
        }
        for place, actions in places.items():
            with self.subTest(place=place):
                self.assertEqual(len(actions), len(set(actions)), "an action is listed twice")
                self.assertEqual(set(actions), expected)

    def test_policy_file_is_the_readme_policy(self):
        self.assertEqual(json.loads((DEPLOY / "scanning-role-policy.json").read_text()), readme_policy())

    def test_start_up_role_allows_what_the_readme_asks_of_the_identity_that_runs_the_tool(self):
        asked = readme_table_actions(readme_section("IAM permissions"), "The identity that runs the tool needs:")
        self.assertEqual(sorted(set(role_actions(load_template("start-up-role.yaml")))), sorted(set(asked)))


class CapacityStatement(unittest.TestCase):
    """The scanning role's second statement, for -CAPACITY: written alike in every place, added by
    the template only on request, and all that a -CAPACITY scan needs beyond the counts."""

    layout = {"us-east-1": {"buckets": 1, "db_instances": 1, "tables": 1, "ecr": {"app": 2}}}

    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator(regions=["us-east-1"]).start()
        cls.addClassCleanup(cls.emu.stop)
        emu = cls.emu
        emu.configure(checks=False)
        cls.operator = scenarios.create_user(emu, "tallyvane-operator", ["sts:AssumeRole"])
        scenarios.populate_account(emu, scenarios.DEFAULT_ACCOUNT, SETUP_CREDENTIALS, cls.layout)
        day = datetime.datetime.now(datetime.timezone.utc).replace(hour=0, minute=0, second=0, microsecond=0)
        for bucket in emu.client("s3").list_buckets()["Buckets"]:
            emu.client("cloudwatch").put_metric_data(Namespace="AWS/S3", MetricData=[
                {"MetricName": name, "Timestamp": day - datetime.timedelta(days=1), "Value": 10.0,
                 "Dimensions": [{"Name": "BucketName", "Value": bucket["Name"]}, {"Name": "StorageType", "Value": kind}]}
                for name, kind in (("BucketSizeBytes", "StandardStorage"), ("NumberOfObjects", "AllStorageTypes"))])
        cfn = emu.client("cloudformation")
        for measure in ("true", "false"):
            cfn.create_stack(
                StackName=f"aws-tallyvane-scanning-role-{measure}",
                TemplateBody=(DEPLOY / "scanning-role.yaml").read_text(),
                Parameters=cloudformation_parameters(
                    RoleName=f"tallyvane-capacity-{measure}", TrustedPrincipal=scenarios.DEFAULT_ACCOUNT,
                    **({"MeasureCapacity": measure} if measure == "true" else {})),
                Capabilities=["CAPABILITY_NAMED_IAM"],
            )
        emu.configure(checks=True)

    def scan(self, role: str):
        return run_tool(
            self.emu,
            ["-AWS_ACCOUNT_ID", scenarios.DEFAULT_ACCOUNT, "-AWS_REGION", "us-east-1", "-AWS_ROLE_NAME", role, "-CAPACITY"],
            credentials=self.operator,
        )

    @staticmethod
    def unmeasured(run) -> list[str]:
        rows = list(csv.reader(io.StringIO((run.workdir / "aws-tallyvane-capacity.csv").read_text(), newline="")))
        return sorted(row[2] for row in rows[1:] if row[4] == "")

    def test_every_place_names_the_same_actions_and_the_template_adds_them_only_on_request(self):
        template = load_template("scanning-role.yaml")
        self.assertEqual(capacity_policy_actions(template, {}), [])
        places = {
            "README table": readme_table_actions(readme_section("IAM permissions"), "With `-CAPACITY` the role needs these too"),
            "README policy": policy_actions(readme_policy(), "Capacity"),
            "deploy/scanning-role-policy.json": policy_actions(json.loads((DEPLOY / "scanning-role-policy.json").read_text()), "Capacity"),
        }
        expected = capacity_policy_actions(template, {"MeasureCapacity": "true"})
        for place, actions in places.items():
            with self.subTest(place=place):
                self.assertEqual(sorted(actions), sorted(expected))

    def test_a_role_deployed_with_the_statement_measures_every_size(self):
        run = self.scan("tallyvane-capacity-true")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.unmeasured(run), [])

    def test_a_role_deployed_without_it_fails_the_sizes_that_need_it_and_only_those(self):
        run = self.scan("tallyvane-capacity-false")
        self.assertEqual(run.returncode, 3, run.stderr)
        self.assertEqual(self.unmeasured(run),
                         ["AWS::DynamoDB::Table", "AWS::ECR::Repository", "AWS::RDS::DBInstance", "AWS::S3::Bucket"])


class TemplateLint(unittest.TestCase):
    def test_templates_pass_cfn_lint(self):
        from cfnlint.api import lint_all

        for name in ("scanning-role.yaml", "start-up-role.yaml"):
            with self.subTest(template=name):
                self.assertEqual([str(m) for m in lint_all((DEPLOY / name).read_text())], [])


class DeployedRolesScan(unittest.TestCase):
    """An organization of a management account and three members (one with resources of every
    counted kind, so that every counter request is made), the roles deployed from deploy/ with the
    StackSet preferences that deploy/README.md gives, an operator who may do nothing but assume the
    start-up role, and an account outside the organization that has the scanning role too."""

    external_id: str | None = None  # the start-up role's ExternalId parameter
    members = (("full", scenarios.FULL_LAYOUT), ("small", scenarios.SMALL_LAYOUT), ("empty", {}))
    start_up_assumptions = 1  # -AWS_ROLE_ARN: the tool assumes the start-up role once

    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator().start()
        cls.addClassCleanup(cls.emu.stop)
        emu = cls.emu
        emu.configure(checks=False, role_checks=False)
        org = emu.client("organizations")
        org.create_organization(FeatureSet="ALL")
        root = org.list_roots()["Roots"][0]["Id"]
        # A service-managed StackSet never deploys to the management account, whatever the target;
        # the members sit in an OU of their own so that the emulated StackSet behaves the same.
        workloads = org.create_organizational_unit(ParentId=root, Name="workloads")["OrganizationalUnit"]["Id"]

        expected = {scenarios.DEFAULT_ACCOUNT: populate(emu, scenarios.DEFAULT_ACCOUNT, SETUP_CREDENTIALS, scenarios.SMALL_LAYOUT)}
        for name, layout in cls.members:
            account = org.create_account(Email=f"{name}@example.com", AccountName=name)["CreateAccountStatus"]["AccountId"]
            org.move_account(AccountId=account, SourceParentId=root, DestinationParentId=workloads)
            expected[account] = populate(emu, account, scenarios.account_credentials(emu, account), layout)
        cls.expected = expected
        cls.accounts = [a["Id"] for page in org.get_paginator("list_accounts").paginate() for a in page["Accounts"]]

        cfn = emu.client("cloudformation")
        cfn.create_stack(
            StackName="aws-tallyvane-start-up-role",
            TemplateBody=(DEPLOY / "start-up-role.yaml").read_text(),
            Parameters=cloudformation_parameters(**({"ExternalId": cls.external_id} if cls.external_id else {})),
            Capabilities=["CAPABILITY_NAMED_IAM"],
        )
        cls.start_up_role_arn = stack_output(cfn, "aws-tallyvane-start-up-role", "RoleArn")
        trusted = cloudformation_parameters(TrustedPrincipal=cls.start_up_role_arn)
        cfn.create_stack_set(
            StackSetName=SCANNING_ROLE_STACK_SET,
            TemplateBody=(DEPLOY / "scanning-role.yaml").read_text(),
            Parameters=trusted,
            Capabilities=["CAPABILITY_NAMED_IAM"],
            PermissionModel="SERVICE_MANAGED",
            AutoDeployment={"Enabled": True, "RetainStacksOnAccountRemoval": False},
        )
        cfn.create_stack_instances(
            StackSetName=SCANNING_ROLE_STACK_SET,
            DeploymentTargets={"OrganizationalUnitIds": [workloads]},
            Regions=["us-east-1"],
            OperationPreferences=documented_operation_preferences(),
        )
        cfn.create_stack(
            StackName="aws-tallyvane-scanning-role",
            TemplateBody=(DEPLOY / "scanning-role.yaml").read_text(),
            Parameters=trusted,
            Capabilities=["CAPABILITY_NAMED_IAM"],
        )
        cls.instances = cfn.list_stack_instances(StackSetName=SCANNING_ROLE_STACK_SET)["Summaries"]
        # The same scanning role, trusting the same start-up role, in an account of no organization.
        outsider = scenarios.account_credentials(emu, OUTSIDE_ACCOUNT)
        emu.client("cloudformation", credentials=outsider).create_stack(
            StackName="aws-tallyvane-scanning-role",
            TemplateBody=(DEPLOY / "scanning-role.yaml").read_text(),
            Parameters=trusted,
            Capabilities=["CAPABILITY_NAMED_IAM"],
        )

        cls.operator = scenarios.create_user(emu, "tallyvane-operator", ["sts:AssumeRole"])
        emu.configure(checks=True, role_checks=True)
        emu.reset_request_counts()
        cls.tool = cls.scan()
        cls.counts = emu.request_counts()

    @classmethod
    def scan(cls):
        """The organization scan as the operator runs it: through -AWS_ROLE_ARN."""
        return run_tool(cls.emu, ["-AWS_ROLE_ARN", cls.start_up_role_arn], credentials=cls.operator)

    def assume_start_up_role(self, **extra) -> dict:
        sts = self.emu.client("sts", credentials=self.operator)
        return sts.assume_role(RoleArn=self.start_up_role_arn, RoleSessionName="check", **extra)["Credentials"]

    def start_up_session(self) -> Credentials:
        extra = {"ExternalId": self.external_id} if self.external_id else {}
        answer = self.assume_start_up_role(**extra)
        return Credentials(answer["AccessKeyId"], answer["SecretAccessKey"], answer["SessionToken"])

    def test_stack_set_reaches_every_member_and_only_them(self):
        members = sorted(a for a in self.accounts if a != scenarios.DEFAULT_ACCOUNT)
        self.assertEqual(sorted(i["Account"] for i in self.instances), members)

    def test_scan_with_the_deployed_roles_gives_exact_counts_and_no_failure(self):
        self.assertEqual(self.tool.returncode, 0, self.tool.stderr)
        self.assertEqual(self.tool.diagnostics(), [])
        regions = scenarios.REGIONS
        self.assertEqual(
            self.tool.run_log,
            b"".join(count_rows(a, r, self.expected[a][r]) for a in self.accounts for r in regions),
        )
        before, _ = split_duration(self.tool.stdout)
        pairs = [(r, self.expected[a][r]) for a in self.accounts for r in regions]
        self.assertEqual(before, sweep_output("Organization", len(self.accounts), len(pairs), totals(pairs)))

    def test_every_request_of_the_scan_is_signed_by_the_deployed_roles(self):
        counts = self.counts
        # The operator assumes the start-up role; that role assumes a scanning role per pair.
        pairs = len(self.accounts) * len(scenarios.REGIONS)
        self.assertEqual(counts["sts.AssumeRole"], self.start_up_assumptions + pairs)
        self.assertGreater(counts["ecs.DescribeTaskDefinition"], 0)
        self.assertGreater(counts["ecr-public.DescribeImages"], 0)

    def test_start_up_role_assumes_scanning_roles_only_inside_its_organization(self):
        sts = self.emu.client("sts", credentials=self.start_up_session())
        member = next(a for a in self.accounts if a != scenarios.DEFAULT_ACCOUNT)
        inside = f"arn:aws:iam::{member}:role/{scenarios.TOOL_ROLE}"
        self.assertIn("Credentials", sts.assume_role(RoleArn=inside, RoleSessionName="inside"))
        with self.assertRaises(ClientError) as refused:
            sts.assume_role(RoleArn=f"arn:aws:iam::{OUTSIDE_ACCOUNT}:role/{scenarios.TOOL_ROLE}", RoleSessionName="outside")
        self.assertEqual(refused.exception.response["Error"]["Code"], "AccessDenied")


class DeployedRolesScanWithExternalId(DeployedRolesScan):
    """The same with the start-up role deployed for a third party: its trust asks an external id,
    which the operator's profile gives (external_id) when the tool assumes the role through it."""

    external_id = "sizing-2026-quilldune"
    members = (("full", scenarios.FULL_LAYOUT),)
    # A profile's role is assumed by each credential chain the run loads: the one of the default
    # configuration and the one of the scan's session.
    start_up_assumptions = 2

    @classmethod
    def scan(cls):
        config = Path(tempfile.mkdtemp(prefix="tv-e2e-profile-")) / "config"
        cls.addClassCleanup(shutil.rmtree, config.parent, ignore_errors=True)
        config.write_text(
            "[profile operator]\n"
            f"aws_access_key_id = {cls.operator.access_key_id}\n"
            f"aws_secret_access_key = {cls.operator.secret_access_key}\n"
            "[profile sizing]\n"
            f"role_arn = {cls.start_up_role_arn}\n"
            "source_profile = operator\n"
            f"external_id = {cls.external_id}\n"
        )
        return run_tool(cls.emu, [], env={"AWS_CONFIG_FILE": str(config), "AWS_PROFILE": "sizing"})

    def test_start_up_role_is_refused_without_the_external_id(self):
        for extra in ({}, {"ExternalId": "another-id"}):
            with self.subTest(extra=extra), self.assertRaises(ClientError) as refused:
                self.assume_start_up_role(**extra)
            self.assertEqual(refused.exception.response["Error"]["Code"], "AccessDenied")


def documented_operation_preferences() -> dict:
    """The --operation-preferences of deploy/README.md's create-stack-instances command."""
    command = re.search(r"create-stack-instances .*?(?<!\\)\n\n", (DEPLOY / "README.md").read_text(), re.S).group(0)
    (value,) = re.findall(r"--operation-preferences (\S+)", command)
    preferences = dict(item.split("=", 1) for item in value.split(","))
    return {key: int(v) if v.isdigit() else v for key, v in preferences.items()}


def populate(emu: Emulator, account: str, credentials, layout: dict) -> dict:
    expected = scenarios.populate_account(emu, account, credentials, layout)
    for region in scenarios.REGIONS:
        expected.setdefault(region, dict.fromkeys(scenarios.COUNTER_CLASSES, 0))
    return expected


def stack_output(cfn, stack: str, key: str) -> str:
    (description,) = cfn.describe_stacks(StackName=stack)["Stacks"]
    return next(o["OutputValue"] for o in description["Outputs"] if o["OutputKey"] == key)


if __name__ == "__main__":
    unittest.main()
