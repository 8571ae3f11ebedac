"""Signature, identity and permission checks of the emulated AWS.

The signature is recomputed from the request exactly as the client declared it (its signed
header list, its credential scope and date) with the secret that moto holds for the access key:
IAM user keys made with CreateAccessKey, and the temporary keys that STS handed out. Permissions
are then evaluated with moto's own IAM policy evaluation over the identity's policies, with the
IAM action that AWS checks for the operation. moto's own checks stay off: they misjudge some
valid requests and answer every service in XML, and the layer above needs to rewrite some
request bodies before moto sees them.
"""

from __future__ import annotations

import functools
import hashlib
import hmac
import json
import re
from dataclasses import dataclass
from urllib.parse import parse_qsl, quote

from wire import Request

_AUTH_RE = re.compile(
    r"^AWS4-HMAC-SHA256\s+Credential=(?P<credential>[^,\s]+),\s*"
    r"SignedHeaders=(?P<signed>[^,\s]+),\s*Signature=(?P<signature>[0-9a-f]+)\s*$"
)

# IAM actions whose name differs from "<signing name>:<Operation>".
ACTION_OVERRIDES = {
    ("s3", "ListBuckets"): "s3:ListAllMyBuckets",
    ("s3", "GetBucketNotificationConfiguration"): "s3:GetBucketNotification",
    ("s3", "PutBucketNotificationConfiguration"): "s3:PutBucketNotification",
    ("s3", "HeadBucket"): "s3:ListBucket",
    ("s3", "ListObjects"): "s3:ListBucket",
    ("s3", "ListObjectsV2"): "s3:ListBucket",
    ("cloudcontrolapi", "ListResources"): "cloudformation:ListResources",
    ("elasticfilesystem", "DescribeFileSystems"): "elasticfilesystem:DescribeFileSystems",
}
ALWAYS_ALLOWED = {"sts:GetCallerIdentity"}


def iam_action(request: Request) -> str:
    override = ACTION_OVERRIDES.get((request.service, request.operation))
    if override:
        return override
    prefix = {"cloudcontrolapi": "cloudformation"}.get(request.service, request.service)
    return f"{prefix}:{request.operation}"


class AuthError(Exception):
    """kind is one of: signature, unknown_key, denied."""

    def __init__(self, kind: str, action: str = "", caller_arn: str = "", resource: str | None = None):
        super().__init__(kind)
        self.kind = kind
        self.action = action
        self.caller_arn = caller_arn
        self.resource = resource


@dataclass
class Identity:
    account_id: str
    arn: str
    key: object | None  # moto's IAMUserAccessKey / AssumedRoleAccessKey, None for an unknown key

    @property
    def role_arn(self) -> str | None:
        match = re.match(r"^arn:([^:]+):sts::(\d{12}):assumed-role/([^/]+)/", self.arn)
        if not match:
            return None
        return f"arn:{match.group(1)}:iam::{match.group(2)}:role/{match.group(3)}"


def account_of_key(access_key: str) -> str:
    """The account moto puts a request in, from its access key."""
    from moto.iam.models import get_account_id_from

    return get_account_id_from(access_key)


def identify(request: Request) -> Identity:
    """The caller, as far as moto knows the key; an unknown key gives an identity without key."""
    from moto.iam.access_control import CreateAccessKeyFailure, create_access_key

    account_id = account_of_key(request.access_key)
    headers = {"X-Amz-Security-Token": request.headers["x-amz-security-token"]} if "x-amz-security-token" in request.headers else {}
    try:
        key = create_access_key(account_id, "aws", request.access_key, headers)
    except CreateAccessKeyFailure as failure:
        if failure.reason == "InvalidToken":
            raise AuthError("unknown_key") from None
        return Identity(account_id, f"arn:aws:iam::{account_id}:root", None)
    return Identity(account_id, key.arn, key)


def verify_signature(request: Request, identity: Identity) -> None:
    if identity.key is None:
        raise AuthError("unknown_key")
    match = _AUTH_RE.match(request.headers.get("authorization", ""))
    if not match:
        raise AuthError("signature")
    credential = match.group("credential")
    _, date, region, service, _ = credential.split("/")
    amz_date = request.headers.get("x-amz-date", "")
    if not amz_date.startswith(date):
        raise AuthError("signature")
    signed_names = match.group("signed").split(";")
    if any(name not in request.headers and name != "host" for name in signed_names):
        raise AuthError("signature")
    secret = identity.key.create_credentials().secret_key
    expected = signature_of(request, secret, signed_names, amz_date, date, region, service)
    if not hmac.compare_digest(expected, match.group("signature")):
        raise AuthError("signature")
    declared_hash = request.headers.get("x-amz-content-sha256")
    if declared_hash and declared_hash != "UNSIGNED-PAYLOAD" and not declared_hash.startswith("STREAMING-"):
        if declared_hash != hashlib.sha256(request.body).hexdigest():
            raise AuthError("signature")


def canonical_request(request: Request, signed_names: list[str], service: str) -> str:
    if service == "s3":
        path = request.raw_path or "/"
    else:
        path = quote(request.raw_path or "/", safe="/~")
    pairs = parse_qsl(request.raw_query, keep_blank_values=True)
    query = "&".join(
        f"{k}={v}" for k, v in sorted((quote(k, safe="-_.~"), quote(v, safe="-_.~")) for k, v in pairs)
    )
    header_lines = "".join(
        f"{name}:{' '.join(request.headers.get(name, '').split())}\n" for name in signed_names
    )
    payload_hash = request.headers.get("x-amz-content-sha256") or hashlib.sha256(request.body).hexdigest()
    return "\n".join([request.method, path, query, header_lines, ";".join(signed_names), payload_hash])


def signature_of(request, secret, signed_names, amz_date, date, region, service) -> str:
    scope = f"{date}/{region}/{service}/aws4_request"
    canonical = canonical_request(request, signed_names, service)
    string_to_sign = "\n".join(
        ["AWS4-HMAC-SHA256", amz_date, scope, hashlib.sha256(canonical.encode()).hexdigest()]
    )
    key = ("AWS4" + secret).encode()
    for part in (date, region, service, "aws4_request"):
        key = hmac.new(key, part.encode(), hashlib.sha256).digest()
    return hmac.new(key, string_to_sign.encode(), hashlib.sha256).hexdigest()


def check_permitted(identity: Identity, actions: list[str], resource: str = "*") -> None:
    """Every action must be allowed by the identity's policies and none explicitly denied."""
    from moto.iam.access_control import IAMPolicy, PermissionResult

    if identity.key is None:
        raise AuthError("unknown_key")
    # A role made by moto's CloudFormation keeps its inline policies as parsed documents.
    policies = [json.dumps(p) if isinstance(p, dict) and "policy_document" not in p else p for p in identity.key.collect_policies()]
    for action in actions:
        if action in ALWAYS_ALLOWED:
            continue
        permitted = False
        for policy in policies:
            result = IAMPolicy(policy).is_action_permitted(action, resource)
            if result == PermissionResult.DENIED:
                raise AuthError("denied", action, identity.arn)
            if result == PermissionResult.PERMITTED:
                permitted = True
        if not permitted:
            raise AuthError("denied", action, identity.arn)


# ---- AssumeRole: the role must exist and trust the caller ------------------------------------------


@functools.lru_cache(maxsize=None)
def partition_of(region: str) -> str:
    """The partition of a region by botocore's partitions data: listed, then by pattern, else aws."""
    from botocore.loaders import Loader

    partitions = Loader().load_data("partitions")["partitions"]
    for partition in partitions:
        if region in partition["regions"]:
            return partition["id"]
    for partition in partitions:
        if re.match(partition["regionRegex"], region):
            return partition["id"]
    return "aws"


def check_assume_role(identity: Identity, role_arn: str, external_id: str | None, region: str = "us-east-1") -> None:
    """STS of one partition knows only the roles of that partition: the ARN must name the
    partition of the request's region."""
    from moto.iam.models import iam_backends

    denied = AuthError("denied", "sts:AssumeRole", identity.arn, role_arn)
    match = re.match(r"^arn:([^:]+):iam::(\d{12}):role/(?:.*/)?([^/]+)$", role_arn or "")
    if not match or match.group(1) != partition_of(region):
        raise denied
    _, account_id, role_name = match.groups()
    if account_id not in iam_backends:
        raise denied
    backend = iam_backends[account_id]["aws"]
    role = next((r for r in backend.roles.values() if r.name == role_name), None)
    if role is None:
        raise denied
    try:
        trust = json.loads(role.assume_role_policy_document)
    except (TypeError, ValueError):
        raise denied from None
    if not _trust_admits(trust, identity, external_id):
        raise denied


def _as_list(value) -> list:
    if value is None:
        return []
    return value if isinstance(value, list) else [value]


def _trust_admits(trust: dict, identity: Identity, external_id: str | None) -> bool:
    names = {identity.arn, identity.account_id, f"arn:aws:iam::{identity.account_id}:root"}
    if identity.role_arn:
        names.add(identity.role_arn)
    allowed = False
    for statement in _as_list(trust.get("Statement")):
        actions = _as_list(statement.get("Action"))
        if not any(re.fullmatch(a.replace("*", ".*"), "sts:AssumeRole") for a in actions):
            continue
        principal = statement.get("Principal")
        if principal == "*":
            matches = True
        elif isinstance(principal, dict):
            aws = _as_list(principal.get("AWS"))
            matches = "*" in aws or bool(names & set(aws))
        else:
            matches = False
        if not matches or not _conditions_hold(statement.get("Condition"), external_id):
            continue
        if statement.get("Effect") == "Deny":
            return False
        if statement.get("Effect") == "Allow":
            allowed = True
    return allowed


def _conditions_hold(condition: dict | None, external_id: str | None) -> bool:
    for operator, clauses in (condition or {}).items():
        for key, expected in clauses.items():
            if key.lower() != "sts:externalid":
                continue
            if operator == "StringEquals" and external_id not in _as_list(expected):
                return False
    return True
