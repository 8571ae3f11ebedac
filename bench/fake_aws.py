#!/usr/bin/env python3
"""A small fast fake of the AWS operations aws-tallyvane calls, for the scale benchmark.

One asyncio process answers plain HTTP on loopback (the tool reaches it through AWS_ENDPOINT_URL).
It checks no signature: it reads the account from the access key (AssumeRole hands out keys that
name the account) and the region from the signature's credential scope, and answers any account
and region with counts derived from their names (`pair_layout`), so the answers need no
population and the expected run log can be computed (`expected_rows`). Some listings come in
several pages; a few pairs are long (a registry of many repositories, each listed on its own).
Every answer waits `latency` seconds first without holding anything but a timer.

The organization has a tree of OUs (`tree_layout`): a few dozen OUs, two levels deep, with the
accounts spread over them and the root, so the accounts file's rows can be computed too
(`expected_placements`).

Run as a program it serves until killed and prints "port <n>" on its first line; with
--counts-file it writes its request counts per operation there when it gets SIGTERM, and under
"tree_seconds" the time from the first request of the tree walk to the last answer of it.
"""

from __future__ import annotations

import argparse
import asyncio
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


def pair_chain(account: str, region: str) -> int:
    """AssumeRole plus the longest chain of requests one counter of the pair sends one after another."""
    layout = pair_layout(account, region)
    pages = lambda n: max(1, -(-n // PAGE))  # noqa: E731
    chains = [pages(n) for n in layout["cloud_control"].values()]
    chains.append(pages(len(layout["ecr"])) + sum(pages(n) for n in layout["ecr"]))
    if region == BUCKET_REGION:
        chains.append(pages(len(layout["ecr_public"])) + sum(pages(n) for n in layout["ecr_public"]))
    chains.append(1 + sum(3 for _ in layout["ecs"]))  # ListClusters, then ListServices, DescribeServices, DescribeTaskDefinition
    chains.append(1 + len(layout["eks"]))
    return 1 + max(chains)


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

    def count(self, key: str) -> None:
        self.counts[key] = self.counts.get(key, 0) + 1

    def answer(self, method: str, target: str, headers: dict, body: bytes) -> tuple[int, str, bytes]:
        auth = headers.get("authorization", "")
        scope = auth.split("Credential=", 1)[1].split(",", 1)[0].split("/") if "Credential=" in auth else ["", "", ""]
        key, region = scope[0], scope[2]
        account = key[4:16] if key.startswith("ASIA") else MANAGEMENT_ACCOUNT
        amz_target = headers.get("x-amz-target")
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
        form = {k: v[0] for k, v in parse_qs(body.decode()).items()}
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
                images = layout["ecr_public"][int(request["repositoryName"].split("-")[1])]
                details = [{"imageDigest": f"sha256:{i:064x}"} for i in range(images)]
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
            in_tree = headers.get("x-amz-target", "").endswith(TREE_OPERATIONS)
            if in_tree and not fake.tree_span:
                fake.tree_span.append(time.monotonic())
            await asyncio.sleep(fake.latency)
            status, content_type, payload = fake.answer(method, target, headers, body)
            if in_tree:
                fake.tree_span[1:] = [time.monotonic()]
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
            json.dump({**fake.counts, "tree_seconds": span[-1] - span[0] if len(span) == 2 else 0.0}, out)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--accounts", type=int, default=300)
    parser.add_argument("--latency-ms", type=float, default=30.0)
    parser.add_argument("--counts-file")
    asyncio.run(main_async(parser.parse_args()))


if __name__ == "__main__":
    main()
