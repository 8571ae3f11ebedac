"""The roles of deploy/ as an operator deploys them: the start-up role as a stack of the management
account, the scanning role as a service-managed StackSet over the member accounts and as a stack
of the management account. The built tool then scans the organization with those roles alone,
under the emulator's signature and permission checks.

The scanning role's actions are written in four places: the README's table and policy, the
policy file and the template. They must all name exactly the actions that the tool's counters
say they need, which the tool prints when a role lacks every one of them."""

from __future__ import annotations

import json
import re
import unittest

import yaml

from e2e_support import (
    SETUP_CREDENTIALS,
    Emulator,
    count_rows,
    run_tool,
    scenarios,
    split_duration,
    sweep_output,
    totals,
)
from harness import REPO

DEPLOY = REPO / "deploy"
README = REPO / "README.md"
SCANNING_ROLE_STACK_SET = "aws-tallyvane-scanning-role"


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


def policy_actions(policy: dict) -> list[str]:
    return [action for statement in policy["Statement"] for action in _as_list(statement["Action"])]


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

    def counters_actions(self) -> set[str]:
        """The actions named by the permission texts of the counters, all of which failed."""
        failures = [m for m in self.tool.messages() if m.startswith("Failed to count ")]
        self.assertEqual(len(failures), len(scenarios.COUNTER_CLASSES), self.tool.messages())
        return {a for failure in failures for a in re.findall(r"^ *- ([a-z0-9-]+:[A-Za-z]+)$", failure, re.M)}

    def test_readme_policy_file_and_template_name_exactly_the_counters_actions(self):
        self.assertEqual(self.tool.returncode, 3, self.tool.stderr)  # every count failed
        expected = self.counters_actions()
        expected.add("cloudformation:ListResources")  # the Cloud Control counters' own request
        places = {
            "README table": readme_table_actions(readme_section("IAM permissions"), "The scanning role in each account needs:"),
            "README policy": policy_actions(readme_policy()),
            "deploy/scanning-role-policy.json": policy_actions(json.loads((DEPLOY / "scanning-role-policy.json").read_text())),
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


class TemplateLint(unittest.TestCase):
    def test_templates_pass_cfn_lint(self):
        from cfnlint.api import lint_all

        for name in ("scanning-role.yaml", "start-up-role.yaml"):
            with self.subTest(template=name):
                self.assertEqual([str(m) for m in lint_all((DEPLOY / name).read_text())], [])


class DeployedRolesScan(unittest.TestCase):
    """An organization of a management account and three members (one with resources of every
    counted kind, so that every counter request is made), the roles deployed from deploy/, and an
    operator who may do nothing but assume the start-up role."""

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
        for name, layout in (("full", scenarios.FULL_LAYOUT), ("small", scenarios.SMALL_LAYOUT), ("empty", {})):
            account = org.create_account(Email=f"{name}@example.com", AccountName=name)["CreateAccountStatus"]["AccountId"]
            org.move_account(AccountId=account, SourceParentId=root, DestinationParentId=workloads)
            expected[account] = populate(emu, account, scenarios.account_credentials(emu, account), layout)
        cls.expected = expected
        cls.accounts = [a["Id"] for page in org.get_paginator("list_accounts").paginate() for a in page["Accounts"]]

        cfn = emu.client("cloudformation")
        cfn.create_stack(
            StackName="aws-tallyvane-start-up-role",
            TemplateBody=(DEPLOY / "start-up-role.yaml").read_text(),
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
            StackSetName=SCANNING_ROLE_STACK_SET, DeploymentTargets={"OrganizationalUnitIds": [workloads]}, Regions=["us-east-1"]
        )
        cfn.create_stack(
            StackName="aws-tallyvane-scanning-role",
            TemplateBody=(DEPLOY / "scanning-role.yaml").read_text(),
            Parameters=trusted,
            Capabilities=["CAPABILITY_NAMED_IAM"],
        )
        cls.instances = cfn.list_stack_instances(StackSetName=SCANNING_ROLE_STACK_SET)["Summaries"]

        cls.operator = scenarios.create_user(emu, "tallyvane-operator", ["sts:AssumeRole"])
        emu.configure(checks=True, role_checks=True)
        emu.reset_request_counts()
        cls.tool = run_tool(emu, ["-AWS_ROLE_ARN", cls.start_up_role_arn], credentials=cls.operator)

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
        counts = self.emu.request_counts()
        # The operator assumes the start-up role once; that role assumes a scanning role per pair.
        self.assertEqual(counts["sts.AssumeRole"], 1 + len(self.accounts) * len(scenarios.REGIONS))
        self.assertGreater(counts["ecs.DescribeTaskDefinition"], 0)
        self.assertGreater(counts["ecr-public.DescribeImages"], 0)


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
