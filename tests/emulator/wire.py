"""What a request to the emulated AWS is, and how each AWS protocol shapes its answers.

A request is identified the way AWS routes it: the SigV4 credential scope names the access key,
the region and the signing name; the operation comes from X-Amz-Target (JSON protocols), the
form body's Action (query and EC2 protocols) or, for REST protocols, from matching the method and
path against the operations of botocore's service model.
"""

from __future__ import annotations

import json
import re
import threading
import uuid
from dataclasses import dataclass, field
from urllib.parse import parse_qs, unquote

# Wire protocol per signing name, for the services the tool and the scenario set-up use.
PROTOCOLS = {
    "sts": "query",
    "iam": "query",
    "rds": "query",
    "sns": "query",
    "ec2": "ec2",
    "s3": "rest-xml",
    "eks": "rest-json",
    "lambda": "rest-json",
    "elasticfilesystem": "rest-json",
}

# botocore's service name for signing names whose REST operations must be matched by path.
REST_MODEL_NAMES = {"s3": "s3", "eks": "eks", "lambda": "lambda", "elasticfilesystem": "efs"}

# Operations that AWS accepts without a signature.
UNSIGNED_OPERATIONS = {"AssumeRoleWithWebIdentity", "AssumeRoleWithSAML"}

_CREDENTIAL_RE = re.compile(r"Credential=([^/\s,]+)/(\d{8})/([^/]+)/([^/]+)/aws4_request")


def protocol_of(service: str) -> str:
    return PROTOCOLS.get(service, "json")


@dataclass
class Request:
    method: str
    path: str  # decoded path
    raw_path: str  # path as sent, percent-encoding kept
    raw_query: str
    headers: dict[str, str]  # names lower-cased
    body: bytes
    service: str = ""
    region: str = "us-east-1"
    access_key: str = ""
    operation: str = ""
    signed: bool = False
    form: dict[str, list[str]] = field(default_factory=dict)

    @property
    def protocol(self) -> str:
        return protocol_of(self.service)

    @property
    def counter_key(self) -> str:
        return f"{self.service}.{self.operation}"

    def json_body(self) -> dict:
        try:
            parsed = json.loads(self.body or b"{}")
        except ValueError:
            return {}
        return parsed if isinstance(parsed, dict) else {}

    def form_value(self, name: str, default: str | None = None) -> str | None:
        values = self.form.get(name)
        return values[0] if values else default


def request_from_environ(environ: dict) -> Request:
    length = int(environ.get("CONTENT_LENGTH") or 0)
    body = environ["wsgi.input"].read(length) if length else b""
    headers = {}
    for key, value in environ.items():
        if key.startswith("HTTP_"):
            headers[key[5:].replace("_", "-").lower()] = value
    if environ.get("CONTENT_TYPE"):
        headers["content-type"] = environ["CONTENT_TYPE"]
    if environ.get("CONTENT_LENGTH"):
        headers["content-length"] = environ["CONTENT_LENGTH"]
    raw_uri = environ.get("RAW_URI") or environ.get("REQUEST_URI") or environ.get("PATH_INFO", "/")
    raw_path, _, raw_query = raw_uri.partition("?")
    if not raw_query:
        raw_query = environ.get("QUERY_STRING", "")
    request = Request(
        method=environ.get("REQUEST_METHOD", "GET").upper(),
        path=unquote(raw_path),
        raw_path=raw_path,
        raw_query=raw_query,
        headers=headers,
        body=body,
    )
    _identify(request)
    return request


def _identify(request: Request) -> None:
    content_type = request.headers.get("content-type", "")
    if content_type.startswith("application/x-www-form-urlencoded") and request.body:
        request.form = parse_qs(request.body.decode("utf-8", "replace"), keep_blank_values=True)
    match = _CREDENTIAL_RE.search(request.headers.get("authorization", ""))
    if match:
        request.signed = True
        request.access_key, _, request.region, request.service = match.groups()
    target = request.headers.get("x-amz-target", "")
    action = request.form_value("Action")
    if not request.signed:
        # Unsigned calls (web identity) are routed by their Action, as AWS's global STS does.
        request.service = "sts" if action in UNSIGNED_OPERATIONS else "s3"
    if target:
        request.operation = target.rsplit(".", 1)[-1]
    elif action:
        request.operation = action
    else:
        request.operation = RestOperations.shared().operation_of(request)


class RestOperations:
    """Finds the operation of a REST request from botocore's model (method, path, query keys)."""

    _instance: RestOperations | None = None
    _instance_lock = threading.Lock()

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._routes: dict[str, list[tuple]] = {}

    @classmethod
    def shared(cls) -> RestOperations:
        with cls._instance_lock:
            if cls._instance is None:
                cls._instance = RestOperations()
            return cls._instance

    def operation_of(self, request: Request) -> str:
        routes = self._routes_for(request.service)
        query_keys = set(parse_qs(request.raw_query, keep_blank_values=True))
        best = None
        for method, pattern, required_keys, required_headers, specificity, name in routes:
            if method != request.method or not required_keys <= query_keys:
                continue
            if not required_headers <= request.headers.keys():
                continue
            if not pattern.match(request.raw_path):
                continue
            if best is None or specificity > best[0]:
                best = (specificity, name)
        return best[1] if best else f"{request.method}{request.path}"

    def _routes_for(self, service: str):
        with self._lock:
            if service not in self._routes:
                self._routes[service] = self._load(service)
            return self._routes[service]

    @staticmethod
    def _load(service: str):
        model_name = REST_MODEL_NAMES.get(service)
        if model_name is None:
            return []
        import botocore.session

        model = botocore.session.get_session().get_service_model(model_name)
        routes = []
        for name in model.operation_names:
            operation = model.operation_model(name)
            if operation.deprecated:
                continue
            http = operation.http
            uri_path, _, uri_query = http["requestUri"].partition("?")
            required = {part.split("=")[0] for part in uri_query.split("&") if part}
            shape = operation.input_shape
            required_headers = {
                member.serialization["name"].lower()
                for name, member in (shape.members.items() if shape else [])
                if member.serialization.get("location") == "header" and name in shape.required_members
            }
            regex = ""
            for piece in re.split(r"(\{[^}]+\})", uri_path):
                if piece.startswith("{"):
                    regex += ".+" if piece.endswith("+}") else "[^/]+"
                else:
                    regex += re.escape(piece)
            # A path-style S3 request puts the bucket first; "/" alone must still mean ListBuckets.
            pattern = re.compile("^" + regex.rstrip("/") + "/?$")
            specificity = (len(required) + len(required_headers)) * 100 + len(uri_path.replace("+", ""))
            routes.append((http["method"], pattern, required, required_headers, specificity, name))
        return routes


# ---- answers -------------------------------------------------------------------------------------


@dataclass
class Response:
    status: int
    headers: list[tuple[str, str]]
    body: bytes

    def header(self, name: str) -> str | None:
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None


def new_request_id() -> str:
    return str(uuid.uuid4())


def json_response(request: Request, payload: dict, status: int = 200) -> Response:
    content_type = request.headers.get("content-type") or "application/x-amz-json-1.1"
    return Response(
        status,
        [("Content-Type", content_type), ("x-amzn-RequestId", new_request_id())],
        json.dumps(payload).encode(),
    )


def _xml_escape(text: str) -> str:
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def error_response(request: Request, status: int, code: str, message: str) -> Response:
    """An error answer in the shape of the request's own protocol."""
    request_id = new_request_id()
    protocol = request.protocol
    if protocol in ("json", "rest-json"):
        content_type = request.headers.get("content-type") or "application/x-amz-json-1.1"
        if protocol == "rest-json":
            content_type = "application/json"
            payload = {"message": message}
        else:
            payload = {"__type": code, "message": message}
        return Response(
            status,
            [
                ("Content-Type", content_type),
                ("x-amzn-RequestId", request_id),
                ("X-Amzn-ErrorType", code),
            ],
            json.dumps(payload).encode(),
        )
    code_x, message_x = _xml_escape(code), _xml_escape(message)
    if protocol == "ec2":
        body = (
            '<?xml version="1.0" encoding="UTF-8"?>\n'
            f"<Response><Errors><Error><Code>{code_x}</Code><Message>{message_x}</Message>"
            f"</Error></Errors><RequestID>{request_id}</RequestID></Response>"
        )
    elif protocol == "rest-xml":
        body = (
            '<?xml version="1.0" encoding="UTF-8"?>\n'
            f"<Error><Code>{code_x}</Code><Message>{message_x}</Message>"
            f"<RequestId>{request_id}</RequestId><HostId>{request_id}</HostId></Error>"
        )
        return Response(
            status,
            [("Content-Type", "application/xml"), ("x-amz-request-id", request_id), ("x-amz-id-2", request_id)],
            body.encode(),
        )
    else:
        kind = "Receiver" if status >= 500 else "Sender"
        body = (
            '<ErrorResponse xmlns="https://sts.amazonaws.com/doc/2011-06-15/">'
            f"<Error><Type>{kind}</Type><Code>{code_x}</Code><Message>{message_x}</Message></Error>"
            f"<RequestId>{request_id}</RequestId></ErrorResponse>"
        )
    return Response(status, [("Content-Type", "text/xml"), ("x-amzn-RequestId", request_id)], body.encode())


def throttling_error(request: Request) -> Response:
    protocol = request.protocol
    if protocol == "ec2":
        return error_response(request, 503, "RequestLimitExceeded", "Request limit exceeded.")
    if protocol == "query":
        return error_response(request, 400, "Throttling", "Rate exceeded")
    if protocol == "rest-xml":
        return error_response(request, 503, "SlowDown", "Please reduce your request rate.")
    if protocol == "rest-json":
        return error_response(request, 429, "ThrottlingException", "Rate exceeded")
    return error_response(request, 400, "ThrottlingException", "Rate exceeded")


def server_error(request: Request, status: int) -> Response:
    if status == 503:
        return error_response(request, 503, "ServiceUnavailable", "Service is unavailable. Try again later.")
    code = "InternalFailure" if request.protocol in ("json", "rest-json") else "InternalError"
    return error_response(request, 500, code, "We encountered an internal error. Please try again.")


def access_denied(request: Request, caller_arn: str, action: str, resource: str | None = None) -> Response:
    on_resource = f" on resource: {resource}" if resource else ""
    message = f"User: {caller_arn} is not authorized to perform: {action}{on_resource}"
    protocol = request.protocol
    if protocol == "ec2":
        return error_response(request, 403, "UnauthorizedOperation", "You are not authorized to perform this operation.")
    if protocol in ("query", "rest-xml"):
        return error_response(request, 403, "AccessDenied", message)
    if protocol == "rest-json":
        return error_response(request, 403, "AccessDeniedException", message)
    return error_response(request, 400, "AccessDeniedException", message)


def bad_signature(request: Request) -> Response:
    message = (
        "The request signature we calculated does not match the signature you provided. "
        "Check your AWS Secret Access Key and signing method. Consult the service documentation for details."
    )
    protocol = request.protocol
    if protocol == "ec2":
        return error_response(request, 401, "AuthFailure", "AWS was not able to validate the provided access credentials")
    if protocol in ("query", "rest-xml"):
        return error_response(request, 403, "SignatureDoesNotMatch", message)
    if protocol == "rest-json":
        return error_response(request, 403, "InvalidSignatureException", message)
    return error_response(request, 400, "InvalidSignatureException", message)


def unknown_key(request: Request) -> Response:
    protocol = request.protocol
    if protocol == "ec2":
        return error_response(request, 401, "AuthFailure", "AWS was not able to validate the provided access credentials")
    if protocol == "query":
        return error_response(request, 403, "InvalidClientTokenId", "The security token included in the request is invalid.")
    if protocol == "rest-xml":
        return error_response(request, 403, "InvalidAccessKeyId", "The AWS Access Key Id you provided does not exist in our records.")
    if protocol == "rest-json":
        return error_response(request, 403, "UnrecognizedClientException", "The security token included in the request is invalid.")
    return error_response(request, 400, "UnrecognizedClientException", "The security token included in the request is invalid.")
