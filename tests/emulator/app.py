"""The emulated AWS: one WSGI application in front of moto's server application.

Every AWS request is identified (service, operation, region, access key), counted, delayed and
possibly faulted, then checked (signature and permissions when checks are on; the role and its
trust policy for AssumeRole) and answered: by the layer itself for what moto lacks or gets wrong
(Cloud Control, ECR Public, the short region list, the paging of ECR, ECS and Organizations
lists, the refusal of Organizations reads to member accounts, ECS's refusal of an empty
DescribeServices), and by moto for everything else. Requests
under /_emulator/ are the control API and are never counted, delayed or faulted.
"""

from __future__ import annotations

import io
import json
import os
import socket
import sys
import time
import traceback
from urllib.parse import parse_qsl, urlencode

import auth
import clock
import cloudcontrol
import org_accounts
import paging
import sizes
from ecr_public import EcrPublicRegistry
from lifetimes import CredentialLifetimes
from settings import EmulatorState
from wire import (
    UNSIGNED_OPERATIONS,
    Request,
    Response,
    access_denied,
    bad_signature,
    error_response,
    request_from_environ,
    server_error,
    throttling_error,
    unknown_key,
)

# JSON list operations that moto answers in one page: (request token, request limit, list, answer token).
PAGED_LISTS = {
    "ecr.DescribeRepositories": ("nextToken", "maxResults", "repositories", "nextToken"),
    "ecr.ListImages": ("nextToken", "maxResults", "imageIds", "nextToken"),
    "ecr.DescribeImages": ("nextToken", "maxResults", "imageDetails", "nextToken"),
    "ecs.ListClusters": ("nextToken", "maxResults", "clusterArns", "nextToken"),
    "ecs.ListServices": ("nextToken", "maxResults", "serviceArns", "nextToken"),
    "ecs.ListTaskDefinitions": ("nextToken", "maxResults", "taskDefinitionArns", "nextToken"),
    "organizations.ListAccounts": ("NextToken", "MaxResults", "Accounts", "NextToken"),
    "organizations.ListAccountsForParent": ("NextToken", "MaxResults", "Accounts", "NextToken"),
    "organizations.ListOrganizationalUnitsForParent": ("NextToken", "MaxResults", "OrganizationalUnits", "NextToken"),
}
# What only the organization's management account (or a delegated administrator) may read.
ORGANIZATION_READS = (
    "ListAccounts", "DescribeAccount", "ListRoots", "ListOrganizationalUnitsForParent", "ListAccountsForParent",
)
INVALID_TOKEN_CODES = {"organizations": "InvalidInputException", "ecs": "InvalidParameterException"}


class ConnectionDropped(ConnectionResetError):
    """Raised after the socket is shut, so the server forgets the request without answering."""


class EmulatorApp:
    def __init__(self, moto_app, state: EmulatorState) -> None:
        self.moto_app = moto_app
        self.state = state
        self.ecr_public = EcrPublicRegistry()
        self.sizes = sizes.SetSizes()
        sizes.stop_made_up_bucket_metrics()
        self.lifetimes = CredentialLifetimes()
        from control import ControlApi

        self.control = ControlApi(self)

    def __call__(self, environ, start_response):
        path = environ.get("PATH_INFO", "")
        if path.startswith("/_emulator/"):
            return self._send(start_response, self.control.handle(environ))
        if path.startswith("/moto-api") or path.startswith("/latest/"):
            return self.moto_app(environ, start_response)
        request = request_from_environ(environ)
        self.state.count(request.counter_key)
        settings = self.state.settings
        expired = self.lifetimes.refusal(request)  # judged on arrival, as AWS does
        if settings.latency_ms > 0:
            time.sleep(settings.latency_ms / 1000.0)
        if settings.clock_offset_s:
            refusal = clock.skew_refusal(request, settings.clock_offset_s)
            if refusal is not None:
                self.state.count(clock.SKEW_REFUSALS)
                return self._send(start_response, refusal)
        fault = self.state.fault_for(request.counter_key)
        if fault is not None and fault.kind == "hold":
            self.state.hold()
            fault = None
        if fault is not None:
            if fault.kind == "drop":
                self._drop(environ)
            return self._send(start_response, self._fault_response(request, fault))
        try:
            response = expired or self.answer(request, environ)
            if request.counter_key == "sts.AssumeRole" and settings.credential_lifetime_s > 0 and (
                not settings.credential_lifetime_roles or request.form_value("RoleArn") in settings.credential_lifetime_roles
            ):
                response = self.lifetimes.issued(response, settings.credential_lifetime_s)
        except Exception:  # a fault of the emulator itself: say so on stderr, answer as AWS would
            traceback.print_exc(file=sys.stderr)
            response = server_error(request, 500)
        return self._send(start_response, response)

    # ---- faults ----

    @staticmethod
    def _drop(environ) -> None:
        sock = environ.get("werkzeug.socket")
        if sock is not None:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        raise ConnectionDropped("connection dropped by fault injection")

    @staticmethod
    def _fault_response(request: Request, fault) -> Response:
        if fault.kind == "throttle":
            return throttling_error(request)
        if fault.kind in ("500", "503"):
            return server_error(request, int(fault.kind))
        return error_response(request, fault.status, fault.code or "InternalFailure", fault.message or "Injected fault")

    # ---- answering ----

    def answer(self, request: Request, environ) -> Response:
        settings = self.state.settings
        try:
            identity = self._check(request) if settings.checks else None
            if request.counter_key == "sts.AssumeRole" and settings.role_checks:
                identity = identity or auth.identify(request)
                auth.check_assume_role(
                    identity, request.form_value("RoleArn", ""), request.form_value("ExternalId"), request.region
                )
        except auth.AuthError as failure:
            return self._auth_failure(request, failure)
        account_id = auth.account_of_key(request.access_key)
        key = request.counter_key
        if request.service == "cloudcontrolapi":
            return cloudcontrol.list_resources(request, account_id, settings.page_size, settings.stuck_listing)
        if request.service == "ecr-public":
            return self.ecr_public.handle(request, account_id, settings.page_size, settings.stuck_listing)
        if key == "ec2.DescribeRegions":
            return self._describe_regions(request)
        if request.service == "organizations" and request.operation in ORGANIZATION_READS:
            refusal = _organizations_refusal(request, account_id)
            if refusal is not None:
                return refusal
            answered = self._paged_list(request, environ, *PAGED_LISTS[key]) if key in PAGED_LISTS else None
            return org_accounts.reshape(answered or self.forward(environ, request.body), settings.org_account_fields, settings.closing_accounts)
        if key == "ecs.DescribeServices":
            services = request.json_body().get("services") or []
            if not services:
                return error_response(request, 400, "InvalidParameterException", "Services cannot be empty.")
            if len(services) > 10:
                return error_response(
                    request, 400, "InvalidParameterException", "Services cannot contain more than 10 elements."
                )
        if key == "ecr.DescribeImages":
            return self.sizes.images_answer(self._paged_list(request, environ, *PAGED_LISTS[key]))
        if key in PAGED_LISTS:
            return self._paged_list(request, environ, *PAGED_LISTS[key])
        if key == "elasticfilesystem.DescribeFileSystems":
            paged = self._paged_query_list(request, environ, "Marker", "MaxItems", "FileSystems", "NextMarker")
            return self.sizes.file_systems_answer(paged)
        if key == "dynamodb.ListTables":
            return self._paged_tables(request, environ)
        if key == "dynamodb.DescribeTable":
            return self.sizes.table_answer(self.forward(environ, request.body), account_id, request.region)
        if key == "s3.ListBuckets":
            listed = sizes.list_buckets(request, account_id, settings.page_size)
            if listed is not None:
                return listed
        if key == "eks.ListClusters":
            return self._paged_query_list(request, environ, "nextToken", "maxResults", "clusters", "nextToken")
        return self.forward(environ, request.body)

    def _check(self, request: Request) -> auth.Identity | None:
        if not request.signed:
            if request.operation in UNSIGNED_OPERATIONS:
                return None
            raise auth.AuthError("unknown_key")
        identity = auth.identify(request)
        auth.verify_signature(request, identity)
        actions = [auth.iam_action(request)]
        if request.service == "cloudcontrolapi":
            actions += cloudcontrol.HANDLER_PERMISSIONS.get(request.json_body().get("TypeName"), [])
        resource = request.form_value("RoleArn", "*") if request.counter_key == "sts.AssumeRole" else "*"
        auth.check_permitted(identity, actions, resource, auth.request_context(identity, resource))
        return identity

    @staticmethod
    def _auth_failure(request: Request, failure: auth.AuthError) -> Response:
        if failure.kind == "signature":
            return bad_signature(request)
        if failure.kind == "unknown_key":
            return unknown_key(request)
        return access_denied(request, failure.caller_arn, failure.action, failure.resource)

    def forward(self, environ, body: bytes) -> Response:
        from werkzeug.test import run_wsgi_app

        environ = dict(environ)
        environ["wsgi.input"] = io.BytesIO(body)
        environ["CONTENT_LENGTH"] = str(len(body))
        app_iter, status, headers = run_wsgi_app(self.moto_app, environ, buffered=True)
        try:
            data = b"".join(app_iter)
        finally:
            if hasattr(app_iter, "close"):
                app_iter.close()
        return Response(int(status.split()[0]), list(headers.items()), data)

    def _describe_regions(self, request: Request) -> Response:
        wanted = [v[0] for k, v in request.form.items() if k.startswith("RegionName.")]
        regions = [r for r in self.state.settings.regions if not wanted or r in wanted]
        items = "".join(
            f"<item><regionName>{r}</regionName><regionEndpoint>ec2.{r}.amazonaws.com</regionEndpoint>"
            "<optInStatus>opt-in-not-required</optInStatus></item>"
            for r in regions
        )
        from wire import new_request_id

        body = (
            '<?xml version="1.0" encoding="UTF-8"?>\n'
            '<DescribeRegionsResponse xmlns="http://ec2.amazonaws.com/doc/2016-11-15/">'
            f"<requestId>{new_request_id()}</requestId><regionInfo>{items}</regionInfo></DescribeRegionsResponse>"
        )
        return Response(200, [("Content-Type", "text/xml;charset=UTF-8")], body.encode())

    def _paged_list(self, request: Request, environ, token_in, limit_in, list_key, token_out) -> Response:
        body = request.json_body()
        token = body.pop(token_in, None)
        limit = body.pop(limit_in, None)
        if request.service == "organizations":
            default = self.state.settings.org_page_size
        else:
            default = self.state.settings.page_size
        size = min(int(limit), default) if limit else default
        items: list = []
        while True:
            answer = self.forward(environ, json.dumps(body).encode())
            if answer.status != 200:
                return answer
            parsed = json.loads(answer.body or b"{}")
            items += parsed.get(list_key) or []
            moto_token = parsed.get(token_out)
            if not moto_token:
                break
            body[token_in] = moto_token
        try:
            stuck = paging.sticks(self.state.settings.stuck_listing, request.counter_key)
            chunk, next_token = paging.page(items, token, size, request.counter_key, stuck)
        except paging.BadToken:
            code = INVALID_TOKEN_CODES.get(request.service, "InvalidParameterException")
            return error_response(request, 400, code, "The specified pagination token is not valid.")
        parsed[list_key] = chunk
        parsed.pop(token_out, None)
        if next_token:
            parsed[token_out] = next_token
        return Response(answer.status, answer.headers, json.dumps(parsed).encode())

    def _paged_query_list(self, request: Request, environ, token_in, limit_in, list_key, token_out) -> Response:
        """A listing paged by query parameters (EKS clusters, EFS file systems); moto's pages are
        its own size, ours the configured one."""
        query = dict(parse_qsl(request.raw_query, keep_blank_values=True))
        token = query.pop(token_in, None)
        limit = query.pop(limit_in, None)
        size = min(int(limit), self.state.settings.page_size) if limit else self.state.settings.page_size
        names: list = []
        while True:
            moto_environ = dict(environ)
            moto_environ["QUERY_STRING"] = urlencode(query)
            moto_environ["RAW_URI"] = moto_environ["REQUEST_URI"] = request.raw_path + (
                "?" + urlencode(query) if query else ""
            )
            answer = self.forward(moto_environ, request.body)
            if answer.status != 200:
                return answer
            parsed = json.loads(answer.body or b"{}")
            names += parsed.get(list_key) or []
            if not parsed.get(token_out):
                break
            query[token_in] = parsed[token_out]
        try:
            stuck = paging.sticks(self.state.settings.stuck_listing, request.counter_key)
            chunk, next_token = paging.page(names, token, size, request.counter_key, stuck)
        except paging.BadToken:
            return error_response(request, 400, "InvalidParameterException", "The pagination token is not valid.")
        page = {list_key: chunk}
        if next_token:
            page[token_out] = next_token
        return Response(200, answer.headers, json.dumps(page).encode())

    def _paged_tables(self, request: Request, environ) -> Response:
        """DynamoDB pages tables by name: each page ends with LastEvaluatedTableName, the next one
        starts after the ExclusiveStartTableName the client gives back."""
        body = request.json_body()
        start = body.pop("ExclusiveStartTableName", None)
        limit = body.pop("Limit", None)
        size = min(int(limit), self.state.settings.page_size) if limit else self.state.settings.page_size
        names: list = []
        while True:
            answer = self.forward(environ, json.dumps(body).encode())
            if answer.status != 200:
                return answer
            parsed = json.loads(answer.body or b"{}")
            names += parsed.get("TableNames") or []
            if not parsed.get("LastEvaluatedTableName"):
                break
            body["ExclusiveStartTableName"] = parsed["LastEvaluatedTableName"]
        names.sort()
        following = [n for n in names if start is None or n > start]
        page = {"TableNames": following[:size]}
        if len(following) > size:
            page["LastEvaluatedTableName"] = following[size - 1]
        return Response(200, answer.headers, json.dumps(page).encode())

    # ---- sending ----

    @staticmethod
    def _send(start_response, response: Response):
        headers = [(k, v) for k, v in response.headers if k.lower() not in ("content-length", "transfer-encoding", "connection")]
        # A HEAD answer keeps the length of the body it would have had.
        declared = response.header("Content-Length")
        headers.append(("Content-Length", declared if declared and not response.body else str(len(response.body))))
        reason = {200: "OK", 400: "Bad Request", 401: "Unauthorized", 403: "Forbidden", 404: "Not Found",
                  429: "Too Many Requests", 500: "Internal Server Error", 503: "Service Unavailable"}
        start_response(f"{response.status} {reason.get(response.status, 'Status')}", headers)
        return [response.body]


def _organizations_refusal(request: Request, account_id: str) -> Response | None:
    """Outside an organization AWS refuses these calls (moto answers an empty list); a member
    account may not read the organization's accounts or its tree (moto answers it the management
    account's)."""
    from moto.organizations.models import organizations_backends

    if organizations_backends[account_id]["aws"].org is not None:
        return None
    if account_id in organizations_backends.master_accounts:
        return error_response(request, 400, "AccessDeniedException", "You don't have permissions to access this resource.")
    return error_response(
        request, 400, "AWSOrganizationsNotInUseException", "Your account is not a member of an organization."
    )


def reset_moto() -> None:
    from moto.moto_api._internal.models import moto_api_backend

    moto_api_backend.reset()
    os.environ.pop("MOTO_ECS_SERVICE_RUNNING", None)
