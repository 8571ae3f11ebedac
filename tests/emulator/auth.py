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
    prefix = {"cloudcontrolapi": "cloudformation", "monitoring": "cloudwatch"}.get(request.service, request.service)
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


def check_permitted(identity: Identity, actions: list[str], resource: str = "*", context: dict[str, str] | None = None) -> None:
    """Every action must be allowed by the identity's policies and none explicitly denied. A
    statement with a condition applies only when the condition holds for `context`, the request's
    condition keys (see conditions_hold)."""
    from moto.iam.access_control import IAMPolicy, PermissionResult

    if identity.key is None:
        raise AuthError("unknown_key")
    policies = [_applying_statements(_document(p), context or {}) for p in identity.key.collect_policies()]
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


def _document(policy) -> dict:
    """The JSON document of one of moto's policies: a managed policy, an inline policy as moto
    keeps it, or the parsed document that moto's CloudFormation keeps for a role it made."""
    from moto.iam.models import Policy

    if isinstance(policy, Policy):
        return json.loads(next(v.document for v in policy.versions if v.is_default))
    if isinstance(policy, str):
        return json.loads(policy)
    if "policy_document" in policy:
        document = policy["policy_document"]
        return json.loads(document) if isinstance(document, str) else document
    return policy


def _applying_statements(document: dict, context: dict[str, str]) -> str:
    """The document with only the statements whose conditions hold, conditions removed."""
    statements = [
        {key: value for key, value in statement.items() if key != "Condition"}
        for statement in _as_list(document.get("Statement"))
        if conditions_hold(statement.get("Condition"), context)
    ]
    return json.dumps({**document, "Statement": statements})


_POLICY_VARIABLE = re.compile(r"\$\{([^}]+)\}")


def conditions_hold(condition: dict | None, context: dict[str, str]) -> bool:
    """A statement's Condition block against the request's condition keys. The operators the
    deployed policies use are known (StringEquals, StringLike, with or without IfExists); a key
    missing from the request fails the test unless IfExists; ${key} in a value is the policy
    variable. Anything else never holds, so a policy that depends on it cannot pass unnoticed."""
    for operator, clauses in (condition or {}).items():
        base, if_exists = (operator[: -len("IfExists")], True) if operator.endswith("IfExists") else (operator, False)
        if base not in ("StringEquals", "StringLike"):
            return False
        for key, expected in clauses.items():
            actual = context.get(key.lower())
            if actual is None:
                if if_exists:
                    continue
                return False
            values = [_resolved(value, context) for value in _as_list(expected)]
            if base == "StringEquals" and actual not in values:
                return False
            if base == "StringLike" and not any(
                v is not None and re.fullmatch(re.escape(v).replace(r"\*", ".*").replace(r"\?", "."), actual) for v in values
            ):
                return False
    return True


def _resolved(value: str, context: dict[str, str]) -> str | None:
    """The value with its policy variables replaced; None when one of them is not in the request."""
    missing = False

    def substitute(match: re.Match) -> str:
        nonlocal missing
        found = context.get(match.group(1).lower())
        missing = missing or found is None
        return found or ""

    resolved = _POLICY_VARIABLE.sub(substitute, value)
    return None if missing else resolved


def organization_of(account_id: str) -> str | None:
    """The id of the organization that the account belongs to, as moto knows it."""
    from moto.organizations.models import organizations_backends

    if account_id in organizations_backends.master_accounts:
        account_id, _ = organizations_backends.master_accounts[account_id]
    if account_id not in organizations_backends:
        return None
    org = organizations_backends[account_id]["aws"].org
    return org.id if org is not None else None


def request_context(identity: Identity, resource: str) -> dict[str, str]:
    """The global condition keys of a request (lower-cased, as IAM compares key names): the
    principal's account and organization and, for a resource with an account in its ARN, the
    resource's."""
    context = {"aws:principalaccount": identity.account_id, "aws:principalarn": identity.role_arn or identity.arn}
    principal_org = organization_of(identity.account_id)
    if principal_org:
        context["aws:principalorgid"] = principal_org
    match = re.match(r"^arn:[^:]+:[^:]+:[^:]*:(\d{12}):", resource)
    if match:
        context["aws:resourceaccount"] = match.group(1)
        resource_org = organization_of(match.group(1))
        if resource_org:
            context["aws:resourceorgid"] = resource_org
    return context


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
