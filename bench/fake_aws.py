#!/usr/bin/env python3
"""A small fast fake of the AWS operations aws-tallyvane calls, for the scale benchmark.

One asyncio process answers plain HTTP on loopback (the tool reaches it through AWS_ENDPOINT_URL).
It checks no signature: it reads the account from the access key (AssumeRole hands out keys that
name the account) and the region from the signature's credential scope, and answers any account
and region with counts derived from their names (`pair_layout`), so the answers need no
population and the expected run log can be computed (`expected_rows`). Some listings come in
several pages; a few pairs are long (a registry of many repositories, each listed on its own).
Every answer leaves `latency` seconds after its request came (made first, then held by a timer),
later only when the fake is busy at that moment.

The size operations of -CAPACITY are answered the same way (`size_layout`): volumes, file
systems, database instances, tables and buckets as many as the counts say, Aurora clusters, image
sizes and the CloudWatch values of buckets and clusters, all derived from names, so the capacity
log can be computed too (`expected_capacity`).

The organization has a tree of OUs (`tree_layout`): a few dozen OUs, two levels deep, with the
accounts spread over them and the root, so the accounts file's rows can be computed too
(`expected_placements`).

Run as a program it serves until killed and prints "port <n>" on its first line; with
--counts-file it writes its request counts per operation there when it gets SIGTERM, and under
"tree_seconds" the time from the first request of the tree walk to the last answer of it, and
under "timeline" where the run's time went (`Timeline`).
"""

from __future__ import annotations

import argparse
import asyncio
import functools
import hashlib
import json
import signal
import sys
import time
from email.utils import formatdate
from urllib.parse import parse_qs, urlsplit

MANAGEMENT_ACCOUNT = "111111111111"
REGIONS = [
    "us-east-1", "us-east-2", "us-west-1", "us-west-2", "ca-central-1", "eu-west-1", "eu-west-2", "eu-west-3",
    "eu-central-1", "eu-north-1", "ap-south-1", "ap-southeast-1", "ap-southeast-2", "ap-northeast-1",
    "ap-northeast-2", "ap-northeast-3", "sa-east-1",
]
BUCKET_REGION = "us-east-1"  # buckets and public registries are counted in us-east-1 only
CLOUD_CONTROL_TYPES = [
    "AWS::S3::Bucket", "AWS::EC2::Instance", "AWS::DynamoDB::Table", "AWS::EC2::Volume", "AWS::EFS::FileSystem",
    "AWS::Lambda::Function", "AWS::RDS::DBInstance",
]
PAGE = 4  # every listing but the accounts pages at 4 items
ACCOUNTS_PAGE = 20  # as Organizations does
LONG_PAIR_REPOSITORIES = 120  # ECR repositories of a long pair: 30 pages and 120 image listings
TOP_OUS, SUB_OUS = 6, 5  # six OUs under the root, five under each: 36 OUs
TREE_OPERATIONS = ("ListRoots", "ListOrganizationalUnitsForParent", "ListAccountsForParent")
ROOT_ID = "r-fake"


def account_id(index: int) -> str:
    return MANAGEMENT_ACCOUNT if index == 0 else f"{200000000000 + index:012d}"


def _hash(*names: str) -> int:
    return int.from_bytes(hashlib.sha256("/".join(names).encode()).digest()[:8], "big")


def is_long_pair(account: str, region: str) -> bool:
    return _hash(account, region, "long") % 250 == 0


# The layouts are read again for every request of a pair: kept for the pairs in flight and more.
@functools.lru_cache(maxsize=4096)
def pair_layout(account: str, region: str) -> dict:
    """What the fake answers for one account and region."""
    h = _hash(account, region)
    cloud_control = {t: (h >> (3 * i)) % 9 for i, t in enumerate(CLOUD_CONTROL_TYPES)}
    repositories = LONG_PAIR_REPOSITORIES if is_long_pair(account, region) else (h >> 24) % 3
    return {
        "cloud_control": cloud_control,
        "ecr": [1 + (h >> (26 + i % 8)) % 6 for i in range(repositories)],  # images per repository
        "ecr_public": [1 + (h >> 34) % 3] * ((h >> 36) % 2),
        "ecs": [(1 + (h >> 38) % 3, 1 + (h >> 40) % 2)] * ((h >> 42) % 2),  # (running, containers)
        "eks": [(h >> 44) % 3] * ((h >> 46) % 2 + 1),  # nodes per cluster
    }


def expected_rows(account: str, region: str) -> list[tuple[str, str, str, str]]:
    """The run-log count rows the tool must write for one pair, in its order (by counter class)."""
    layout = pair_layout(account, region)
    counts = {t: n for t, n in layout["cloud_control"].items() if t != "AWS::S3::Bucket" or region == BUCKET_REGION}
    counts["AWS::ECR::Repository"] = sum(layout["ecr"])
    if region == BUCKET_REGION:
        counts["AWS::ECR::PublicRepository"] = sum(layout["ecr_public"])
    counts["AWS::ECS::Cluster"] = sum(running * containers for running, containers in layout["ecs"])
    counts["AWS::EKS::Cluster"] = sum(layout["eks"])
    return [(account, region, cls, str(n)) for cls, n in sorted(counts.items())]


IN_FLIGHT = 8  # the most requests of one batch the tool has in flight at once


def _pages(n: int) -> int:
    return max(1, -(-n // PAGE))


def _side_by_side(listings: list[int]) -> int:
    """The chain of paging through listings of these page counts side by side: a round for each
    page number, and each round's requests IN_FLIGHT at a time."""
    return sum(-(-sum(1 for n in listings if n > r) // IN_FLIGHT) for r in range(max(listings, default=0)))


def _per_listing_page(items: list, chain_of_page) -> int:
    """The sum of `chain_of_page` over the items of each page of a listing of `items`."""
    return sum(chain_of_page(items[i:i + PAGE]) for i in range(0, len(items), PAGE))


def pair_chain(account: str, region: str, capacity: bool = False) -> int:
    """AssumeRole plus the longest chain of requests one counter (or, with `capacity`, one gauge)
    of the pair sends one after another. The ECR counters page through all the repositories,
    then list the images of all of them side by side (the private one, with `capacity`, describes
    them beside the listings)."""
    layout = pair_layout(account, region)
    chains = [_pages(n) for n in layout["cloud_control"].values()]
    images = lambda repositories: _side_by_side([_pages(n) for n in repositories])  # noqa: E731
    listed_and_described = lambda repositories: _side_by_side([_pages(n) for n in repositories] * 2)  # noqa: E731
    chains.append(_pages(len(layout["ecr"])) + (listed_and_described if capacity else images)(layout["ecr"]))
    if capacity:
        chains.append(capacity_chain(account, region))
    if region == BUCKET_REGION:
        chains.append(_pages(len(layout["ecr_public"])) + images(layout["ecr_public"]))
    chains.append(1 + sum(3 for _ in layout["ecs"]))  # ListClusters, then ListServices, DescribeServices, DescribeTaskDefinition
    chains.append(1 + len(layout["eks"]))
    return 1 + max(chains)


# --- sizes ---------------------------------------------------------------------------------------

GIB = 1 << 30
METRIC_PAGE = 500  # CloudWatch's own ListMetrics page
STORAGE_TYPES = ("StandardStorage", "StandardIAStorage", "GlacierStorage")


def metric_day() -> str:
    """Midnight UTC of yesterday: the day of every CloudWatch value the fake holds."""
    day = time.gmtime(time.time() - 86400)
    return time.strftime("%Y-%m-%dT00:00:00Z", day)


def image_bytes(account: str, region: str, repository: str, digest: str) -> int:
    return 1_000_000 + _hash(account, region, repository, digest) % 900_000_000


def bucket_region(account: str, bucket: str) -> str:
    """Two buckets in three in the listing's region, the others anywhere."""
    h = _hash(account, bucket, "region")
    return BUCKET_REGION if h % 3 else REGIONS[(h >> 8) % len(REGIONS)]


@functools.lru_cache(maxsize=4096)
def size_layout(account: str, region: str) -> dict:
    """The sizes the fake answers for one account and region; counts as in pair_layout."""
    counts = pair_layout(account, region)["cloud_control"]
    h = _hash(account, region, "sizes")
    buckets = {}
    for i in range(counts["AWS::S3::Bucket"]):
        name = f"bucket-{account}-{i}"
        types = STORAGE_TYPES[: 1 + _hash(account, name) % len(STORAGE_TYPES)]
        buckets[name] = {"region": bucket_region(account, name),
                         "bytes": {t: _hash(account, name, t) % 10**12 for t in types},
                         "objects": _hash(account, name, "objects") % 10**7}
    return {
        "volumes": [1 + _hash(account, region, "volume", str(i)) % 2000 for i in range(counts["AWS::EC2::Volume"])],
        "file_systems": [_hash(account, region, "efs", str(i)) % 10**12 for i in range(counts["AWS::EFS::FileSystem"])],
        "instances": [20 + _hash(account, region, "rds", str(i)) % 4000 for i in range(counts["AWS::RDS::DBInstance"])],
        "aurora": [_hash(account, region, "aurora", str(i)) % 10**12 for i in range((h >> 4) % 2)],
        "tables": [[_hash(account, region, "table", str(i), str(g)) % 10**10 for g in range(1 + (h >> (8 + i)) % 3)]
                   for i in range(counts["AWS::DynamoDB::Table"])],  # the table's bytes, then its indexes'
        "buckets": buckets if region == BUCKET_REGION else {},
    }


def expected_capacity(account: str, region: str) -> list[tuple[str, str, str, str, str]]:
    """The capacity log's (Account, Region, ResourceType, Bytes, Objects) rows for one pair, in its order."""
    layout, sizes = pair_layout(account, region), size_layout(account, region)
    measured = {
        "AWS::EC2::Volume": (sum(sizes["volumes"]) * GIB, ""),
        "AWS::EFS::FileSystem": (sum(sizes["file_systems"]), ""),
        "AWS::RDS::DBInstance": (sum(sizes["instances"]) * GIB + sum(sizes["aurora"]), ""),
        "AWS::DynamoDB::Table": (sum(sum(table) for table in sizes["tables"]), ""),
        "AWS::ECR::Repository": (sum(image_bytes(account, region, f"repo-{r}", f"sha256:{i:064x}")
                                     for r, images in enumerate(layout["ecr"]) for i in range(images)), ""),
    }
    if region == BUCKET_REGION:
        buckets = sizes["buckets"].values()
        measured["AWS::S3::Bucket"] = (sum(sum(b["bytes"].values()) for b in buckets),
                                       str(sum(b["objects"] for b in buckets)))
        measured["AWS::ECR::PublicRepository"] = (
            sum(image_bytes(account, region, f"public-{r}", f"sha256:{i:064x}")
                for r, images in enumerate(layout["ecr_public"]) for i in range(images)), "")
    return [(account, region, t, str(b), o) for t, (b, o) in sorted(measured.items())]


def capacity_chain(account: str, region: str) -> int:
    """The longest chain of requests one gauge of the pair sends one after another (the ECR
    counter's, which describes the repositories' images beside their listings, is in pair_chain). The DynamoDB gauge describes each page's tables side by side."""
    sizes = size_layout(account, region)
    tables = _pages(len(sizes["tables"])) + _per_listing_page(sizes["tables"], lambda page: -(-len(page) // IN_FLIGHT))
    chains = [_pages(len(sizes["volumes"])), _pages(len(sizes["file_systems"])), tables,
              _pages(len(sizes["instances"])) + 1 + (1 if sizes["aurora"] else 0)]
    if region == BUCKET_REGION:  # ListBuckets, then ListMetrics and GetMetricData region after region
        chains.append(_pages(len(sizes["buckets"])) + 2 * len({b["region"] for b in sizes["buckets"].values()}))
    return max(chains)


def tree_layout() -> dict[str, list[tuple[str, str]]]:
    """The OUs under each parent, as (id, name)."""
    units: dict[str, list[tuple[str, str]]] = {ROOT_ID: []}
    for top in range(TOP_OUS):
        top_id = f"ou-fake-top{top:05d}"
        units[ROOT_ID].append((top_id, f"Unit {top}"))
        units[top_id] = [(f"ou-fake-sub{top}{sub:04d}", f"Team {top}.{sub}") for sub in range(SUB_OUS)]
        for sub_id, _ in units[top_id]:
            units[sub_id] = []
    return units


def expected_placements(accounts: int) -> dict[str, tuple[str, str]]:
    """Account id -> (parent id, OU path): every seventh account under the root, the others over
    the 36 OUs in turn."""
    units = tree_layout()
    paths = {ROOT_ID: ""}
    for parent, children in units.items():
        for unit_id, name in children:
            paths[unit_id] = f"{paths[parent]} / {name}" if paths[parent] else name
    homes = [ROOT_ID] + [u for u in paths if u != ROOT_ID]
    placements = {}
    for index in range(accounts):
        parent = ROOT_ID if index % 7 == 0 else homes[1 + index % (len(homes) - 1)]
        placements[account_id(index)] = (parent, paths[parent])
    return placements


# --- answers -------------------------------------------------------------------------------------

def _page(items: list, token: str | None, size: int = PAGE) -> tuple[list, str | None]:
    start = int(token) if token else 0
    end = start + size
    return items[start:end], (str(end) if end < len(items) else None)


def _json_page(key: str, items: list, token: str | None, token_key: str, size: int = PAGE) -> dict:
    page, following = _page(items, token, size)
    answer = {key: page}
    if following:
        answer[token_key] = following
    return answer


def _accounts(count: int) -> list[dict]:
    return [{"Id": account_id(i), "Arn": f"arn:aws:organizations::{MANAGEMENT_ACCOUNT}:account/o-fake/{account_id(i)}",
             "Email": f"a{i}@example.com", "Name": f"account-{i}", "Status": "ACTIVE", "State": "ACTIVE",
             "JoinedMethod": "CREATED", "JoinedTimestamp": 1.7e9} for i in range(count)]


class Fake:
    def __init__(self, accounts: int, latency: float) -> None:
        self.accounts = accounts
        self.latency = latency
        self.counts: dict[str, int] = {}
        self.account_list = _accounts(accounts)
        self.account_by_id = {account["Id"]: account for account in self.account_list}
        self.units = tree_layout()
        self.accounts_under: dict[str, list[dict]] = {parent: [] for parent in self.units}
        placements = expected_placements(accounts)
        for account in self.account_list:
            self.accounts_under[placements[account["Id"]][0]].append(account)
        self.tree_span: list[float] = []  # first request, last answer of the tree walk
        self.timeline = Timeline()

    def count(self, key: str) -> None:
        self.counts[key] = self.counts.get(key, 0) + 1

    def answer(self, method: str, target: str, headers: dict, body: bytes) -> tuple[int, str, bytes]:
        auth = headers.get("authorization", "")
        scope = auth.split("Credential=", 1)[1].split(",", 1)[0].split("/") if "Credential=" in auth else ["", "", ""]
        key, region = scope[0], scope[2]
        account = key[4:16] if key.startswith("ASIA") else MANAGEMENT_ACCOUNT
        service = scope[3] if len(scope) > 3 else ""
        amz_target = headers.get("x-amz-target")
        if amz_target and amz_target.startswith("DynamoDB_"):
            return self._dynamodb(amz_target.split(".", 1)[1], json.loads(body or b"{}"), account, region)
        if amz_target:
            operation = amz_target.split(".", 1)[1]
            request = json.loads(body or b"{}")
            service = amz_target.split(".", 1)[0]
            return self._json_operation(service, operation, request, account, region)
        if method == "GET" and target.startswith("/clusters"):
            self.count("eks.ListClusters")
            token = parse_qs(urlsplit(target).query).get("nextToken", [None])[0]
            names = [f"cluster-{i}" for i in range(len(pair_layout(account, region)["eks"]))]
            return 200, "application/json", json.dumps(_json_page("clusters", names, token, "nextToken")).encode()
        if method == "GET" and target.startswith("/2015-02-01/file-systems"):
            return self._file_systems(target, account, region)
        if method == "GET" and service == "s3":
            return self._list_buckets(target, account)
        form = {k: v[0] for k, v in parse_qs(body.decode()).items()}
        if service == "monitoring":
            return self._cloudwatch(form, account, region)
        if service == "rds":
            return self._rds(form, account, region)
        return self._query_operation(form, account, region)

    def _json_operation(self, service: str, operation: str, request: dict, account: str, region: str):
        layout = pair_layout(account, region)
        answer: dict
        if service == "AWSOrganizationsV20161128":
            self.count(f"organizations.{operation}")
            if operation == "ListAccounts":
                answer = _json_page("Accounts", self.account_list, request.get("NextToken"), "NextToken", ACCOUNTS_PAGE)
            elif operation == "DescribeAccount":
                answer = {"Account": self.account_by_id[request["AccountId"]]}
            elif operation == "ListRoots":
                answer = {"Roots": [{"Id": ROOT_ID, "Name": "Root",
                                     "Arn": f"arn:aws:organizations::{MANAGEMENT_ACCOUNT}:root/o-fake/{ROOT_ID}"}]}
            elif operation == "ListOrganizationalUnitsForParent":
                units = [{"Id": i, "Name": n, "Arn": f"arn:ou/{i}"} for i, n in self.units[request["ParentId"]]]
                size = min(ACCOUNTS_PAGE, int(request.get("MaxResults", ACCOUNTS_PAGE)))
                answer = _json_page("OrganizationalUnits", units, request.get("NextToken"), "NextToken", size)
            elif operation == "ListAccountsForParent":
                size = min(ACCOUNTS_PAGE, int(request.get("MaxResults", ACCOUNTS_PAGE)))
                answer = _json_page("Accounts", self.accounts_under[request["ParentId"]], request.get("NextToken"),
                                    "NextToken", size)
            elif operation == "DescribeOrganization":
                answer = {"Organization": {"Id": "o-fake", "MasterAccountId": MANAGEMENT_ACCOUNT, "FeatureSet": "ALL",
                                           "Arn": f"arn:aws:organizations::{MANAGEMENT_ACCOUNT}:organization/o-fake"}}
            else:
                return self._unknown(f"organizations.{operation}")
        elif service == "CloudApiService":
            self.count(f"cloudcontrolapi.{operation}")
            type_name = request["TypeName"]
            items = [{"Identifier": f"{type_name}-{i}", "Properties": "{}"}
                     for i in range(layout["cloud_control"][type_name])]
            answer = {"TypeName": type_name, **_json_page("ResourceDescriptions", items, request.get("NextToken"), "NextToken")}
        elif service == "AmazonEC2ContainerRegistry_V20150921":
            self.count(f"ecr.{operation}")
            if operation == "DescribeRepositories":
                repos = [{"repositoryName": f"repo-{i}"} for i in range(len(layout["ecr"]))]
                answer = _json_page("repositories", repos, request.get("nextToken"), "nextToken")
            elif operation == "DescribeImages":
                name = request["repositoryName"]
                details = [{"imageDigest": f"sha256:{i:064x}", "imageTags": [f"v{i}"],
                            "imageSizeInBytes": image_bytes(account, region, name, f"sha256:{i:064x}")}
                           for i in range(layout["ecr"][int(name.split("-")[1])])]
                answer = _json_page("imageDetails", details, request.get("nextToken"), "nextToken")
            else:
                images = layout["ecr"][int(request["repositoryName"].split("-")[1])]
                ids = [{"imageDigest": f"sha256:{i:064x}", "imageTag": f"v{i}"} for i in range(images)]
                answer = _json_page("imageIds", ids, request.get("nextToken"), "nextToken")
        elif service == "SpencerFrontendService":
            self.count(f"ecr-public.{operation}")
            if operation == "DescribeRepositories":
                repos = [{"repositoryName": f"public-{i}"} for i in range(len(layout["ecr_public"]))]
                answer = _json_page("repositories", repos, request.get("nextToken"), "nextToken")
            else:
                name = request["repositoryName"]
                details = [{"imageDigest": f"sha256:{i:064x}",
                            "imageSizeInBytes": image_bytes(account, region, name, f"sha256:{i:064x}")}
                           for i in range(layout["ecr_public"][int(name.split("-")[1])])]
                answer = _json_page("imageDetails", details, request.get("nextToken"), "nextToken")
        elif service == "AmazonEC2ContainerServiceV20141113":
            self.count(f"ecs.{operation}")
            answer = self._ecs(operation, request, layout)
        else:
            return self._unknown(f"{service}.{operation}")
        return 200, "application/x-amz-json-1.1", json.dumps(answer).encode()

    @staticmethod
    def _ecs(operation: str, request: dict, layout: dict) -> dict:
        clusters = layout["ecs"]
        if operation == "ListClusters":
            return _json_page("clusterArns", [f"arn:aws:ecs:r:1:cluster/c-{i}" for i in range(len(clusters))],
                              request.get("nextToken"), "nextToken")
        if operation == "ListServices":
            return {"serviceArns": [f"arn:aws:ecs:r:1:service/{request['cluster'].rsplit('/', 1)[1]}/s"]}
        if operation == "DescribeServices":
            running, containers = clusters[int(request["cluster"].rsplit("-", 1)[1])]
            return {"services": [{"serviceArn": request["services"][0], "deployments": [
                {"taskDefinition": f"td-{containers}", "runningCount": running}]}], "failures": []}
        containers = int(request["taskDefinition"].split("-")[1])
        return {"taskDefinition": {"containerDefinitions": [{"name": f"c{i}"} for i in range(containers)]}}

    def _file_systems(self, target: str, account: str, region: str):
        self.count("elasticfilesystem.DescribeFileSystems")
        marker = parse_qs(urlsplit(target).query).get("Marker", [None])[0]
        systems = [{"FileSystemId": f"fs-{i:017x}", "SizeInBytes": {"Value": size}}
                   for i, size in enumerate(size_layout(account, region)["file_systems"])]
        return 200, "application/json", json.dumps(_json_page("FileSystems", systems, marker, "NextMarker")).encode()

    def _list_buckets(self, target: str, account: str):
        self.count("s3.ListBuckets")
        token = parse_qs(urlsplit(target).query).get("continuation-token", [None])[0]
        buckets = list(size_layout(account, BUCKET_REGION)["buckets"].items())
        page, following = _page(buckets, token)
        items = "".join(f"<Bucket><Name>{name}</Name><CreationDate>2025-01-01T00:00:00.000Z</CreationDate>"
                        f"<BucketRegion>{bucket['region']}</BucketRegion></Bucket>" for name, bucket in page)
        token = f"<ContinuationToken>{following}</ContinuationToken>" if following else ""
        xml = (f'<ListAllMyBucketsResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/"><Owner><ID>fake</ID></Owner>'
               f"<Buckets>{items}</Buckets>{token}</ListAllMyBucketsResult>")
        return 200, "application/xml", xml.encode()

    def _dynamodb(self, operation: str, request: dict, account: str, region: str):
        self.count(f"dynamodb.{operation}")
        tables = size_layout(account, region)["tables"]
        if operation == "ListTables":
            names = [f"table-{i}" for i in range(len(tables))]
            start = names.index(request["ExclusiveStartTableName"]) + 1 if request.get("ExclusiveStartTableName") else 0
            page = names[start:start + PAGE]
            answer = {"TableNames": page}
            if start + PAGE < len(names):
                answer["LastEvaluatedTableName"] = page[-1]
        elif operation == "DescribeTable":
            table, *indexes = tables[int(request["TableName"].split("-")[1])]
            answer = {"Table": {"TableName": request["TableName"], "TableSizeBytes": table, "GlobalSecondaryIndexes": [
                {"IndexName": f"index-{g}", "IndexSizeBytes": size} for g, size in enumerate(indexes)]}}
        else:
            return self._unknown(f"dynamodb.{operation}")
        return 200, "application/x-amz-json-1.0", json.dumps(answer).encode()

    def _rds(self, form: dict, account: str, region: str):
        action = form.get("Action", "")
        self.count(f"rds.{action}")
        sizes = size_layout(account, region)
        if action == "DescribeDBInstances":
            items = [f"<DBInstance><DBInstanceIdentifier>db-{i}</DBInstanceIdentifier><Engine>postgres</Engine>"
                     f"<AllocatedStorage>{gib}</AllocatedStorage></DBInstance>" for i, gib in enumerate(sizes["instances"])]
            key = "DBInstances"
        elif action == "DescribeDBClusters":
            items = [f"<DBCluster><DBClusterIdentifier>aurora-{i}</DBClusterIdentifier><Engine>aurora-postgresql</Engine>"
                     f"</DBCluster>" for i in range(len(sizes["aurora"]))]
            key = "DBClusters"
        else:
            return self._unknown(f"rds.{action}")
        page, following = _page(items, form.get("Marker"))
        marker = f"<Marker>{following}</Marker>" if following else ""
        xml = (f'<{action}Response xmlns="http://rds.amazonaws.com/doc/2014-10-31/"><{action}Result><{key}>{"".join(page)}'
               f"</{key}>{marker}</{action}Result><ResponseMetadata><RequestId>fake</RequestId></ResponseMetadata>"
               f"</{action}Response>")
        return 200, "text/xml", xml.encode()

    def _cloudwatch(self, form: dict, account: str, region: str):
        action = form.get("Action", "")
        self.count(f"monitoring.{action}")
        buckets = size_layout(account, BUCKET_REGION)["buckets"]
        if action == "ListMetrics":
            metrics = [(name, kind) for name, bucket in buckets.items() if bucket["region"] == region
                       for kind in bucket["bytes"]]
            page, following = _page(metrics, form.get("NextToken"), METRIC_PAGE)
            members = "".join(
                f"<member><Namespace>AWS/S3</Namespace><MetricName>BucketSizeBytes</MetricName><Dimensions>"
                f"<member><Name>BucketName</Name><Value>{name}</Value></member>"
                f"<member><Name>StorageType</Name><Value>{kind}</Value></member></Dimensions></member>"
                for name, kind in page)
            token = f"<NextToken>{following}</NextToken>" if following else ""
            result = f"<Metrics>{members}</Metrics>{token}"
        elif action == "GetMetricData":
            day = metric_day()
            members = []
            for n in range(1, METRIC_PAGE + 1):
                prefix = f"MetricDataQueries.member.{n}"
                if f"{prefix}.Id" not in form:
                    break
                metric = form[f"{prefix}.MetricStat.Metric.MetricName"]
                dimensions = {}
                for d in range(1, 10):
                    name = form.get(f"{prefix}.MetricStat.Metric.Dimensions.member.{d}.Name")
                    if name is None:
                        break
                    dimensions[name] = form[f"{prefix}.MetricStat.Metric.Dimensions.member.{d}.Value"]
                value = self._metric_value(metric, dimensions, account, region, buckets)
                values = (f"<Timestamps><member>{day}</member></Timestamps><Values><member>{float(value)}</member></Values>"
                          if value is not None else "<Timestamps/><Values/>")
                members.append(f"<member><Id>{form[f'{prefix}.Id']}</Id><Label>{metric}</Label>{values}"
                               f"<StatusCode>Complete</StatusCode></member>")
            result = f"<MetricDataResults>{''.join(members)}</MetricDataResults><Messages/>"
        else:
            return self._unknown(f"monitoring.{action}")
        xml = (f'<{action}Response xmlns="http://monitoring.amazonaws.com/doc/2010-08-01/"><{action}Result>{result}'
               f"</{action}Result><ResponseMetadata><RequestId>fake</RequestId></ResponseMetadata></{action}Response>")
        return 200, "text/xml", xml.encode()

    @staticmethod
    def _metric_value(metric: str, dimensions: dict, account: str, region: str, buckets: dict) -> int | None:
        if metric == "VolumeBytesUsed":
            aurora = size_layout(account, region)["aurora"]
            index = int(dimensions.get("DBClusterIdentifier", "aurora-x").split("-")[1])
            return aurora[index] if index < len(aurora) else None
        bucket = buckets.get(dimensions.get("BucketName", ""))
        if bucket is None or bucket["region"] != region:
            return None
        if metric == "NumberOfObjects":
            return bucket["objects"]
        return bucket["bytes"].get(dimensions.get("StorageType", ""))

    def _query_operation(self, form: dict, account: str, region: str):
        action = form.get("Action", "")
        if action in ("AssumeRole", "GetCallerIdentity"):
            self.count(f"sts.{action}")
            if action == "GetCallerIdentity":
                result = (f"<Arn>arn:aws:iam::{account}:user/operator</Arn><UserId>AIDAFAKE</UserId>"
                          f"<Account>{account}</Account>")
            else:
                target = form["RoleArn"].split(":")[4]
                expires = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() + 3600))
                result = (f"<Credentials><AccessKeyId>ASIA{target}FAKE</AccessKeyId><SecretAccessKey>secret</SecretAccessKey>"
                          f"<SessionToken>token</SessionToken><Expiration>{expires}</Expiration></Credentials>"
                          f"<AssumedRoleUser><AssumedRoleId>AROAFAKE:{form['RoleSessionName']}</AssumedRoleId>"
                          f"<Arn>arn:aws:sts::{target}:assumed-role/r/{form['RoleSessionName']}</Arn></AssumedRoleUser>")
            xml = (f'<{action}Response xmlns="https://sts.amazonaws.com/doc/2011-06-15/"><{action}Result>{result}'
                   f"</{action}Result><ResponseMetadata><RequestId>fake</RequestId></ResponseMetadata></{action}Response>")
            return 200, "text/xml", xml.encode()
        self.count(f"ec2.{action}")
        if action == "DescribeRegions":
            items = "".join(f"<item><regionName>{r}</regionName><regionEndpoint>ec2.{r}.amazonaws.com</regionEndpoint>"
                            f"<optInStatus>opt-in-not-required</optInStatus></item>" for r in REGIONS)
            xml = f'<DescribeRegionsResponse xmlns="http://ec2.amazonaws.com/doc/2016-11-15/"><requestId>fake</requestId><regionInfo>{items}</regionInfo></DescribeRegionsResponse>'
            return 200, "text/xml", xml.encode()
        if action == "DescribeVolumes":
            sizes = size_layout(account, region)["volumes"]
            page, following = _page([(i, gib) for i, gib in enumerate(sizes)], form.get("NextToken"))
            items = "".join(f"<item><volumeId>vol-{i:017x}</volumeId><size>{gib}</size></item>" for i, gib in page)
            token = f"<nextToken>{following}</nextToken>" if following else ""
            xml = (f'<DescribeVolumesResponse xmlns="http://ec2.amazonaws.com/doc/2016-11-15/"><requestId>fake</requestId>'
                   f"<volumeSet>{items}</volumeSet>{token}</DescribeVolumesResponse>")
            return 200, "text/xml", xml.encode()
        if action == "DescribeInstances":
            cluster = form["Filter.1.Value.1"].rsplit("cluster-", 1)[1]
            nodes = pair_layout(account, region)["eks"][int(cluster)]
            instances = "".join(f"<item><instanceId>i-{i:017x}</instanceId></item>" for i in range(nodes))
            xml = (f'<DescribeInstancesResponse xmlns="http://ec2.amazonaws.com/doc/2016-11-15/"><requestId>fake</requestId>'
                   f"<reservationSet><item><reservationId>r-1</reservationId><instancesSet>{instances}</instancesSet></item>"
                   f"</reservationSet></DescribeInstancesResponse>")
            return 200, "text/xml", xml.encode()
        return self._unknown(f"query.{action}")

    def _unknown(self, what: str):
        self.count(f"unknown.{what}")
        print(f"fake: unknown operation {what}", file=sys.stderr, flush=True)
        body = json.dumps({"__type": "UnknownOperationException", "message": what}).encode()
        return 400, "application/x-amz-json-1.1", body


class Timeline:
    """Where a run's time goes, gathered as the requests come (a few numbers per pair, not per
    request, so that 3,000 accounts cost the fake no memory to speak of): when the first request
    of a pair came (the start-up's end), each pair's first request and last answer, the fake's own
    time per answer beyond the latency, and the tool's turnaround, from the answer to a pair with
    nothing else in flight to that pair's next request."""

    def __init__(self) -> None:
        self.started: float | None = None  # the tool's first request
        self.first_pair_request: float | None = None
        self.pairs: dict[str, list] = {}  # pair -> [first request, last answer, in flight]
        self.fake_seconds = 0.0
        self.answers = 0
        self.turnaround_seconds = 0.0
        self.turnarounds = 0

    def arrived(self, pair: str | None, now: float) -> None:
        if self.started is None:
            self.started = now
        if pair is None:
            return
        if self.first_pair_request is None:
            self.first_pair_request = now
        span = self.pairs.setdefault(pair, [now, None, 0])
        if span[2] == 0 and span[1] is not None:
            self.turnaround_seconds += now - span[1]
            self.turnarounds += 1
        span[2] += 1

    def answered(self, pair: str | None, arrived: float, now: float, latency: float) -> None:
        self.fake_seconds += now - arrived - latency
        self.answers += 1
        if pair is not None:
            span = self.pairs[pair]
            span[1], span[2] = now, span[2] - 1

    def summary(self) -> dict:
        if self.started is None:
            return {}
        ends = sorted((span[1], pair) for pair, span in self.pairs.items() if span[1] is not None)
        last_end, last_pair = ends[-1] if ends else (self.started, "")
        return {"start_up": (self.first_pair_request or self.started) - self.started,
                "last_pair": last_pair, "last_pair_start": self.pairs[last_pair][0] - self.started if last_pair else 0.0,
                "last_pair_end": last_end - self.started,
                "others_end": (ends[-2][0] if len(ends) > 1 else last_end) - self.started,
                "fake_ms": 1e3 * self.fake_seconds / max(self.answers, 1),
                "turnaround_ms": 1e3 * self.turnaround_seconds / max(self.turnarounds, 1)}


def pair_of(headers: dict) -> str | None:
    """"account/region" of a request signed with a pair's assumed role, None for the operator's own."""
    auth = headers.get("authorization", "")
    if "Credential=ASIA" not in auth:
        return None
    scope = auth.split("Credential=", 1)[1].split(",", 1)[0].split("/")
    return f"{scope[0][4:16]}/{scope[2]}"


async def serve_connection(fake: Fake, reader: asyncio.StreamReader, writer: asyncio.StreamWriter) -> None:
    try:
        while True:
            head = await reader.readuntil(b"\r\n\r\n")
            lines = head.decode("latin-1").split("\r\n")
            method, target, _ = lines[0].split(" ", 2)
            headers = {}
            for line in lines[1:]:
                if ":" in line:
                    name, value = line.split(":", 1)
                    headers[name.strip().lower()] = value.strip()
            if headers.get("expect", "").lower() == "100-continue":
                writer.write(b"HTTP/1.1 100 Continue\r\n\r\n")
            body = await reader.readexactly(int(headers.get("content-length", "0")))
            arrived, pair = time.monotonic(), pair_of(headers)
            fake.timeline.arrived(pair, arrived)
            in_tree = headers.get("x-amz-target", "").endswith(TREE_OPERATIONS)
            if in_tree and not fake.tree_span:
                fake.tree_span.append(time.monotonic())
            # The answer is made while its latency runs, as a service's own work is part of its
            # round trip: it leaves `latency` after the request came unless the fake is busy then.
            status, content_type, payload = fake.answer(method, target, headers, body)
            await asyncio.sleep(max(0.0, fake.latency - (time.monotonic() - arrived)))
            answered = time.monotonic()
            fake.timeline.answered(pair, arrived, answered, fake.latency)
            if in_tree:
                fake.tree_span[1:] = [answered]
            writer.write(
                f"HTTP/1.1 {status} {'OK' if status == 200 else 'Bad Request'}\r\nContent-Type: {content_type}\r\n"
                f"Content-Length: {len(payload)}\r\nDate: {formatdate(usegmt=True)}\r\nx-amzn-RequestId: fake\r\n\r\n"
                .encode() + payload)
            await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionError):
        pass
    finally:
        writer.close()


async def main_async(options) -> None:
    # asyncio reads a socket into a new buffer of 256 KiB, which the allocator maps and unmaps for
    # every read; the requests are a few KiB, and a buffer below the mapping threshold is cheap.
    asyncio.selector_events._SelectorSocketTransport.max_size = 32 * 1024
    fake = Fake(options.accounts, options.latency_ms / 1000.0)
    server = await asyncio.start_server(lambda r, w: serve_connection(fake, r, w), "127.0.0.1", 0, backlog=4096)
    print(f"port {server.sockets[0].getsockname()[1]}", flush=True)
    stop = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
    async with server:
        await stop.wait()
    if options.counts_file:
        span = fake.tree_span
        with open(options.counts_file, "w") as out:
            json.dump({**fake.counts, "tree_seconds": span[-1] - span[0] if len(span) == 2 else 0.0,
                       "timeline": fake.timeline.summary()}, out)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--accounts", type=int, default=300)
    parser.add_argument("--latency-ms", type=float, default=30.0)
    parser.add_argument("--counts-file")
    asyncio.run(main_async(parser.parse_args()))


if __name__ == "__main__":
    main()
