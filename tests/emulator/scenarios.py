"""Scenario set-up for the tests, through the real AWS APIs (boto3) against the emulated AWS.

Every scenario is built with the emulator's checks off (it turns them off itself), with set-up keys that land in moto's
default account, and then (unless asked not to) turns signature and permission checks on, so
that the tool under test must use the identities the scenario made: an IAM user with an access
key (the start-up identity) and, in every scanned account, the scanning role with its policy.
Each scenario returns what it made, with the exact counts the tool should report.
"""

from __future__ import annotations

import io
import json
import zipfile
from dataclasses import dataclass, field

from cloudcontrol import HANDLER_PERMISSIONS
from harness import SETUP_CREDENTIALS, Credentials, Emulator

DEFAULT_ACCOUNT = "123456789012"
TOOL_ROLE = "quilldune-tallyvane-role"
REGIONS = ["us-east-1", "eu-west-1"]

# What the start-up identity of the tool needs.
START_UP_ACTIONS = [
    "sts:AssumeRole",
    "ec2:DescribeRegions",
    "organizations:ListAccounts",
    "organizations:DescribeAccount",
    "organizations:ListRoots",
    "organizations:ListOrganizationalUnitsForParent",
    "organizations:ListAccountsForParent",
    "cloudtrail:DescribeTrails",
    "s3:GetBucketLocation",
    "s3:GetBucketNotification",
]
# What the scanning role needs for every counter: the Cloud Control listings with their list
# handlers' actions, and the requests of the registry, container and cluster counters.
SCAN_ACTIONS = list(
    dict.fromkeys(
        [
            "ec2:DescribeRegions",
            "cloudformation:ListResources",
            *(action for actions in HANDLER_PERMISSIONS.values() for action in actions),
            "ecr:DescribeRepositories",
            "ecr:ListImages",
            "ecr-public:DescribeRepositories",
            "ecr-public:DescribeImages",
            "ecs:ListClusters",
            "ecs:ListServices",
            "ecs:DescribeServices",
            "ecs:DescribeTaskDefinition",
            "eks:ListClusters",
            "ec2:DescribeInstances",
        ]
    )
)
# The counter classes, in the order the tool builds its counters.
COUNTER_CLASSES = [
    "AWS::S3::Bucket",
    "AWS::EC2::Instance",
    "AWS::DynamoDB::Table",
    "AWS::EC2::Volume",
    "AWS::EFS::FileSystem",
    "AWS::Lambda::Function",
    "AWS::RDS::DBInstance",
    "AWS::ECR::Repository",
    "AWS::ECR::PublicRepository",
    "AWS::ECS::Cluster",
    "AWS::EKS::Cluster",
]

# Resources per region. ECS services: (name, containers per task, running tasks, extra deployments
# as (containers, running) pairs). ECR: repository -> image count. EKS: cluster -> tagged instances.
FULL_LAYOUT = {
    "us-east-1": {
        "buckets": 3,
        "instances": 3,
        "extra_volumes": 2,
        "file_systems": 2,
        "db_instances": 1,
        "tables": 2,
        "functions": 2,
        "ecr": {"app": 7, "base": 2, "empty": 0},
        "ecr_public": {"public-a": 6, "public-b": 1, "public-c": 0, "public-d": 1, "public-e": 2, "public-f": 1},
        "ecs": {
            "web": [("frontend", 3, 2, [(2, 1)])],
            "batch": [(f"jobs-{i}", 2, 2, []) for i in range(6)],
        },
        "eks": {"prod": 2, "dev": 1},
    },
    "eu-west-1": {
        "buckets": 2,
        "instances": 1,
        "extra_volumes": 1,
        "file_systems": 1,
        "db_instances": 1,
        "tables": 1,
        "functions": 1,
        "ecr": {"tools": 3},
        "ecs": {"eu": [("api", 1, 2, [])]},
        "eks": {"analytics": 2},
    },
}
SMALL_LAYOUT = {
    "us-east-1": {"buckets": 1, "instances": 2, "tables": 1, "ecs": {"small": [("svc", 2, 1, [])]}, "eks": {"k": 1}},
}


@dataclass
class AccountScenario:
    """Scenario (a): one account with resources of every counted kind."""

    account_id: str
    credentials: Credentials  # the start-up identity: an IAM user's access key
    role_name: str
    role_arn: str
    regions: list[str]
    expected: dict[str, dict[str, int]]  # region -> counter class -> count


@dataclass
class OrganizationScenario:
    """Scenario (b): an organization whose accounts differ in status, role and permissions."""

    management_account_id: str
    credentials: Credentials
    role_name: str
    regions: list[str]
    account_ids: list[str]  # as ListAccounts lists them, management account included
    names: dict[str, str]  # account name -> id
    suspended_id: str
    excluded_id: str
    limited_id: str  # its role lacks the ECS and EKS permissions
    limited_denied_classes: list[str]
    no_role_id: str
    # account -> region -> class -> count the tool reports, for every account it scans
    # (all but the suspended, the excluded and the one without the role)
    expected: dict[str, dict[str, dict[str, int]]] = field(default_factory=dict)
    listed_names: dict[str, str] = field(default_factory=dict)  # account id -> name, as listed
    # With the tree: account id -> (parent id, OU names from the root's first level joined by " / "),
    # every OU id, and start-up credentials that may not read the tree.
    placements: dict[str, tuple[str, str]] = field(default_factory=dict)
    ou_ids: list[str] = field(default_factory=list)
    credentials_without_tree: Credentials | None = None


@dataclass
class TrailScenario:
    """Scenario (c): trails whose buckets notify queues and topics."""

    account_id: str
    credentials: Credentials
    region: str
    trails: list[dict[str, str]]  # in DescribeTrails order: trail_arn, bucket_arn, topic_arn ("" if none)
    # The buckets made (global to the account): add them to AWS::S3::Bucket when this scenario
    # shares an emulator with another one in the same account.
    buckets: list[str] = field(default_factory=list)


# ---- building blocks -----------------------------------------------------------------------------


def _policy(actions: list[str]) -> str:
    return json.dumps({"Version": "2012-10-17", "Statement": [{"Effect": "Allow", "Action": actions, "Resource": "*"}]})


def _trust(account_id: str) -> str:
    return json.dumps(
        {
            "Version": "2012-10-17",
            "Statement": [
                {"Effect": "Allow", "Principal": {"AWS": f"arn:aws:iam::{account_id}:root"}, "Action": "sts:AssumeRole"}
            ],
        }
    )


def create_user(emu: Emulator, name: str, actions: list[str], credentials: Credentials = SETUP_CREDENTIALS) -> Credentials:
    iam = emu.client("iam", credentials=credentials)
    iam.create_user(UserName=name)
    iam.put_user_policy(UserName=name, PolicyName=f"{name}-policy", PolicyDocument=_policy(actions))
    key = iam.create_access_key(UserName=name)["AccessKey"]
    return Credentials(key["AccessKeyId"], key["SecretAccessKey"])


def create_role(
    emu: Emulator, trusted_account: str, actions: list[str], credentials: Credentials = SETUP_CREDENTIALS, name: str = TOOL_ROLE
) -> str:
    iam = emu.client("iam", credentials=credentials)
    arn = iam.create_role(RoleName=name, AssumeRolePolicyDocument=_trust(trusted_account))["Role"]["Arn"]
    iam.put_role_policy(RoleName=name, PolicyName=f"{name}-policy", PolicyDocument=_policy(actions))
    return arn


def account_credentials(emu: Emulator, account_id: str) -> Credentials:
    """Set-up credentials inside another account (role checks must be off)."""
    sts = emu.client("sts")
    answer = sts.assume_role(RoleArn=f"arn:aws:iam::{account_id}:role/OrganizationAccountAccessRole", RoleSessionName="setup")
    c = answer["Credentials"]
    return Credentials(c["AccessKeyId"], c["SecretAccessKey"], c["SessionToken"])


def _lambda_zip() -> bytes:
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr("handler.py", "def handler(event, context):\n    return event\n")
    return buffer.getvalue()


def populate_account(emu: Emulator, account_id: str, credentials: Credentials, layout: dict) -> dict[str, dict[str, int]]:
    """Creates the layout's resources and returns, per region, the count each counter should report."""
    expected = {}
    total_buckets = 0
    for region, plan in layout.items():
        counts = dict.fromkeys(COUNTER_CLASSES, 0)

        def client(service):
            return emu.client(service, region=region, credentials=credentials)

        s3 = client("s3")
        for i in range(plan.get("buckets", 0)):
            name = f"tv-{account_id}-{region}-{i}"
            if region == "us-east-1":
                s3.create_bucket(Bucket=name)
            else:
                s3.create_bucket(Bucket=name, CreateBucketConfiguration={"LocationConstraint": region})
        total_buckets += plan.get("buckets", 0)

        ec2 = client("ec2")
        instances = plan.get("instances", 0)
        if instances:
            ec2.run_instances(ImageId="ami-1e749f67", MinCount=instances, MaxCount=instances, InstanceType="t3.micro")
        for _ in range(plan.get("extra_volumes", 0)):
            ec2.create_volume(Size=8, AvailabilityZone=f"{region}a")

        eks = client("eks")
        eks_instances = 0
        for cluster, tagged in plan.get("eks", {}).items():
            eks.create_cluster(
                name=cluster,
                roleArn=f"arn:aws:iam::{account_id}:role/eks-cluster",
                resourcesVpcConfig={"subnetIds": []},
            )
            if tagged:
                ec2.run_instances(
                    ImageId="ami-1e749f67",
                    MinCount=tagged,
                    MaxCount=tagged,
                    TagSpecifications=[
                        {"ResourceType": "instance", "Tags": [{"Key": f"kubernetes.io/cluster/{cluster}", "Value": "owned"}]}
                    ],
                )
            eks_instances += tagged

        efs = client("efs")
        for i in range(plan.get("file_systems", 0)):
            efs.create_file_system(CreationToken=f"fs-{region}-{i}")

        rds = client("rds")
        for i in range(plan.get("db_instances", 0)):
            rds.create_db_instance(
                DBInstanceIdentifier=f"db-{i}",
                DBInstanceClass="db.t3.micro",
                Engine="postgres",
                MasterUsername="admin",
                MasterUserPassword="password123",
                AllocatedStorage=20,
            )

        dynamodb = client("dynamodb")
        for i in range(plan.get("tables", 0)):
            dynamodb.create_table(
                TableName=f"table-{i}",
                KeySchema=[{"AttributeName": "id", "KeyType": "HASH"}],
                AttributeDefinitions=[{"AttributeName": "id", "AttributeType": "S"}],
                BillingMode="PAY_PER_REQUEST",
            )

        functions = plan.get("functions", 0)
        if functions:
            iam = emu.client("iam", credentials=credentials)
            role_name = f"lambda-exec-{region}"
            role_arn = iam.create_role(
                RoleName=role_name,
                AssumeRolePolicyDocument=json.dumps(
                    {"Statement": [{"Effect": "Allow", "Principal": {"Service": "lambda.amazonaws.com"}, "Action": "sts:AssumeRole"}]}
                ),
            )["Role"]["Arn"]
            awslambda = client("lambda")
            for i in range(functions):
                awslambda.create_function(
                    FunctionName=f"function-{i}",
                    Runtime="python3.12",
                    Role=role_arn,
                    Handler="handler.handler",
                    Code={"ZipFile": _lambda_zip()},
                )

        ecr = client("ecr")
        for repository, images in plan.get("ecr", {}).items():
            ecr.create_repository(repositoryName=repository)
            for i in range(images):
                manifest = {
                    "schemaVersion": 2,
                    "mediaType": "application/vnd.docker.distribution.manifest.v2+json",
                    "config": {"mediaType": "application/vnd.docker.container.image.v1+json", "size": 100 + i,
                               "digest": f"sha256:{account_id}{region}{repository}{i}".ljust(71, "0")[:71]},
                    "layers": [],
                }
                ecr.put_image(repositoryName=repository, imageManifest=json.dumps(manifest), imageTag=f"v{i}")
            counts["AWS::ECR::Repository"] += images

        public = plan.get("ecr_public", {})
        if public:
            emu.populate_ecr_public(
                account_id, [{"name": name, "images": images} for name, images in public.items()], region=region
            )
            counts["AWS::ECR::PublicRepository"] = sum(public.values())

        counts["AWS::ECS::Cluster"] = _populate_ecs(emu, client("ecs"), account_id, region, plan.get("ecs", {}))

        counts["AWS::EC2::Instance"] = instances + eks_instances
        counts["AWS::EC2::Volume"] = instances + eks_instances + plan.get("extra_volumes", 0)
        counts["AWS::EFS::FileSystem"] = plan.get("file_systems", 0)
        counts["AWS::RDS::DBInstance"] = plan.get("db_instances", 0)
        counts["AWS::DynamoDB::Table"] = plan.get("tables", 0)
        counts["AWS::Lambda::Function"] = functions
        counts["AWS::EKS::Cluster"] = eks_instances
        expected[region] = counts
    # Cloud Control lists every bucket of the account, whatever the region asked.
    for region in expected:
        expected[region]["AWS::S3::Bucket"] = total_buckets
    return expected


def _populate_ecs(emu: Emulator, ecs, account_id: str, region: str, clusters: dict) -> int:
    containers_total = 0
    for cluster, services in clusters.items():
        ecs.create_cluster(clusterName=cluster)
        for name, containers, running, extra_deployments in services:
            task_arn = _register_task(ecs, f"{cluster}-{name}", containers)
            emu.post("/_emulator/ecs/running", {"count": running})
            ecs.create_service(cluster=cluster, serviceName=name, taskDefinition=task_arn, desiredCount=running)
            containers_total += containers * running
            for index, (extra_containers, extra_running) in enumerate(extra_deployments):
                old_arn = _register_task(ecs, f"{cluster}-{name}-old{index}", extra_containers)
                emu.post(
                    "/_emulator/ecs/deployments",
                    {"account_id": account_id, "region": region, "cluster": cluster, "service": name,
                     "task_definition": old_arn, "running_count": extra_running},
                )
                containers_total += extra_containers * extra_running
    emu.post("/_emulator/ecs/running", {"count": 0})
    return containers_total


def _register_task(ecs, family: str, containers: int) -> str:
    definitions = [
        {"name": f"c{i}", "image": f"public.ecr.aws/example/c{i}:latest", "memory": 128, "cpu": 64, "essential": i == 0}
        for i in range(containers)
    ]
    return ecs.register_task_definition(family=family, containerDefinitions=definitions)["taskDefinition"]["taskDefinitionArn"]


# ---- the scenarios --------------------------------------------------------------------------------


def single_account(emu: Emulator, layout: dict | None = None, enable_checks: bool = True, user_name: str = "tallyvane-operator") -> AccountScenario:
    """(a): the default account with resources of every counted kind, the scanning role and an
    operator user that may assume it."""
    layout = layout or FULL_LAYOUT
    emu.configure(checks=False)
    credentials = create_user(emu, user_name, START_UP_ACTIONS)
    role_arn = create_role(emu, DEFAULT_ACCOUNT, SCAN_ACTIONS)
    expected = populate_account(emu, DEFAULT_ACCOUNT, SETUP_CREDENTIALS, layout)
    for region in REGIONS:
        expected.setdefault(region, dict.fromkeys(COUNTER_CLASSES, 0))
    if enable_checks:
        emu.configure(checks=True)
    return AccountScenario(DEFAULT_ACCOUNT, credentials, TOOL_ROLE, role_arn, list(REGIONS), expected)


# Names from outside as the tree scenario gives them: a comma, a quote, a slash, letters beyond ASCII.
HOSTILE_OU_NAME = 'Sales, "EMEA" / Zürich'
HOSTILE_ACCOUNT_NAME = 'Ops, "Nord" / Kraków'
TREE_ACTIONS = [
    "organizations:ListRoots",
    "organizations:ListOrganizationalUnitsForParent",
    "organizations:ListAccountsForParent",
]


def organization(emu: Emulator, plain_members: int = 16, enable_checks: bool = True, tree: bool = False) -> OrganizationScenario:
    """(b): the default account manages an organization of special and plain member accounts.

    With the default 16 plain members the organization has 21 accounts, one more than a
    ListAccounts page holds. With `tree` (and at least 4 plain members) the accounts sit in nested
    OUs (`_build_tree`), member-01 is named HOSTILE_ACCOUNT_NAME, and a second operator may not
    read the tree."""
    emu.configure(checks=False, role_checks=False)
    org = emu.client("organizations")
    org.create_organization(FeatureSet="ALL")
    credentials = create_user(emu, "tallyvane-org-operator", START_UP_ACTIONS)
    create_role(emu, DEFAULT_ACCOUNT, SCAN_ACTIONS)

    names = ["suspended", "excluded", "limited", "norole"] + [f"member-{i:02d}" for i in range(plain_members)]
    if tree:
        names[names.index("member-01")] = HOSTILE_ACCOUNT_NAME
    ids = {}
    for name in names:
        status = org.create_account(Email=f"{name}@example.com", AccountName=name)["CreateAccountStatus"]
        ids[name] = status["AccountId"]

    denied = ["AWS::ECS::Cluster", "AWS::EKS::Cluster"]
    limited_actions = [a for a in SCAN_ACTIONS if not a.startswith(("ecs:", "eks:"))]
    expected: dict[str, dict[str, dict[str, int]]] = {}
    expected[DEFAULT_ACCOUNT] = _with_regions(populate_account(emu, DEFAULT_ACCOUNT, SETUP_CREDENTIALS, SMALL_LAYOUT))
    for name, account_id in ids.items():
        if name == "norole":
            continue
        member = account_credentials(emu, account_id)
        create_role(emu, DEFAULT_ACCOUNT, limited_actions if name == "limited" else SCAN_ACTIONS, credentials=member)
        if name in ("limited", "member-00"):
            counts = _with_regions(populate_account(emu, account_id, member, SMALL_LAYOUT))
        else:
            counts = _with_regions({})
        if name == "limited":
            for region_counts in counts.values():
                for counter_class in denied:
                    region_counts[counter_class] = 0
        if name not in ("suspended", "excluded"):
            expected[account_id] = counts
    org.close_account(AccountId=ids["suspended"])

    placements: dict[str, tuple[str, str]] = {}
    ou_ids: list[str] = []
    credentials_without_tree = None
    if tree:
        placements, ou_ids = _build_tree(org, ids)
        credentials_without_tree = create_user(
            emu, "tallyvane-org-operator-no-tree", [a for a in START_UP_ACTIONS if a not in TREE_ACTIONS]
        )
    listed_records = [a for page in org.get_paginator("list_accounts").paginate() for a in page["Accounts"]]
    listed = [a["Id"] for a in listed_records]
    emu.configure(role_checks=True)
    if enable_checks:
        emu.configure(checks=True)
    return OrganizationScenario(
        management_account_id=DEFAULT_ACCOUNT,
        credentials=credentials,
        role_name=TOOL_ROLE,
        regions=list(REGIONS),
        account_ids=listed,
        names=ids,
        suspended_id=ids["suspended"],
        excluded_id=ids["excluded"],
        limited_id=ids["limited"],
        limited_denied_classes=denied,
        no_role_id=ids["norole"],
        expected=expected,
        listed_names={a["Id"]: a["Name"] for a in listed_records},
        placements=placements,
        ou_ids=ou_ids,
        credentials_without_tree=credentials_without_tree,
    )


def _build_tree(org, ids: dict[str, str]) -> tuple[dict[str, tuple[str, str]], list[str]]:
    """Nested OUs, three levels at the deepest, and an empty one; the management account, the
    excluded, the role-less and the plain members from member-03 on stay under the root. Returns
    every account's (parent id, OU path) and the OU ids."""
    root = org.list_roots()["Roots"][0]["Id"]
    made: dict[str, str] = {}  # path -> OU id

    def unit(parent_path: str, name: str) -> str:
        parent = made[parent_path] if parent_path else root
        path = f"{parent_path} / {name}" if parent_path else name
        made[path] = org.create_organizational_unit(ParentId=parent, Name=name)["OrganizationalUnit"]["Id"]
        return path

    sales = unit("", HOSTILE_OU_NAME)
    aalborg = unit(sales, "Ålborg")
    engineering = unit("", "Engineering")
    core = unit(unit(engineering, "Platform"), "Core")
    unit("", "Empty")
    homes = {
        "limited": sales,
        HOSTILE_ACCOUNT_NAME: aalborg,
        "member-00": engineering,
        "suspended": engineering,
        "member-02": core,
    }
    placements = {DEFAULT_ACCOUNT: (root, "")}
    for name, account_id in ids.items():
        path = homes.get(name, "")
        if path:
            org.move_account(AccountId=account_id, SourceParentId=root, DestinationParentId=made[path])
        placements[account_id] = (made[path], path) if path else (root, "")
    return placements, list(made.values())


def _with_regions(expected: dict) -> dict:
    for region in REGIONS:
        expected.setdefault(region, dict.fromkeys(COUNTER_CLASSES, 0))
    return expected


def trails(emu: Emulator, enable_checks: bool = True) -> TrailScenario:
    """(c): trails in the default account whose buckets notify a queue and several topics, one
    bucket in another region, one notifying only a queue and one trail without a topic at all."""
    emu.configure(checks=False)
    credentials = create_user(emu, "tallyvane-trail-operator", START_UP_ACTIONS)
    account = DEFAULT_ACCOUNT
    sns_east, sns_eu = emu.client("sns"), emu.client("sns", region="eu-west-1")
    sqs = emu.client("sqs")
    topic_first = sns_east.create_topic(Name="trail-events")["TopicArn"]
    topic_second = sns_east.create_topic(Name="trail-audit")["TopicArn"]
    topic_eu = sns_eu.create_topic(Name="trail-events-eu")["TopicArn"]
    queue_url = sqs.create_queue(QueueName="trail-queue")["QueueUrl"]
    queue_arn = sqs.get_queue_attributes(QueueUrl=queue_url, AttributeNames=["QueueArn"])["Attributes"]["QueueArn"]

    s3_east, s3_eu = emu.client("s3"), emu.client("s3", region="eu-west-1")
    buckets = {
        "tv-trail-main": (s3_east, "us-east-1", [("queue", queue_arn), ("topic", topic_first), ("topic", topic_second)]),
        "tv-trail-eu": (s3_eu, "eu-west-1", [("topic", topic_eu)]),
        "tv-trail-queue-only": (s3_east, "us-east-1", [("queue", queue_arn)]),
    }
    for bucket, (s3, region, targets) in buckets.items():
        if region == "us-east-1":
            s3.create_bucket(Bucket=bucket)
        else:
            s3.create_bucket(Bucket=bucket, CreateBucketConfiguration={"LocationConstraint": region})
        configuration = {"QueueConfigurations": [], "TopicConfigurations": []}
        for index, (kind, arn) in enumerate(targets):
            key = "QueueArn" if kind == "queue" else "TopicArn"
            section = "QueueConfigurations" if kind == "queue" else "TopicConfigurations"
            configuration[section].append({"Id": f"n{index}", key: arn, "Events": ["s3:ObjectCreated:*"]})
        s3.put_bucket_notification_configuration(
            Bucket=bucket, NotificationConfiguration={k: v for k, v in configuration.items() if v}
        )

    cloudtrail = emu.client("cloudtrail")
    made = []
    for trail, bucket, topic in [
        ("main-trail", "tv-trail-main", topic_first),
        ("eu-bucket-trail", "tv-trail-eu", topic_eu),
        ("queue-only-trail", "tv-trail-queue-only", ""),
    ]:
        arn = cloudtrail.create_trail(Name=trail, S3BucketName=bucket)["TrailARN"]
        made.append({"trail_arn": arn, "bucket_arn": f"arn:aws:s3:::{bucket}", "topic_arn": topic})
    listed = [t["TrailARN"] for t in cloudtrail.describe_trails()["trailList"]]
    made.sort(key=lambda t: listed.index(t["trail_arn"]))
    if enable_checks:
        emu.configure(checks=True)
    return TrailScenario(account, credentials, "us-east-1", made, sorted(buckets))
