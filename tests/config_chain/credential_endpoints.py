#!/usr/bin/env python3
"""Local stand-ins for the credential endpoints that are not AWS APIs proper, for the
configuration chain's integration tests: EC2 instance metadata, the container credential
endpoint, the SSO portal (GetRoleCredentials) and SSO-OIDC (CreateToken).

Listens on 127.0.0.1 on a free port and prints "READY <port>". POST /_reset restores the
defaults and clears the log; POST /_config sets behaviour
(JSON: imds_mode "v2" | "v1_only" | "no_role", container_token, sso_access_token,
oidc_refresh_token); GET /_log answers the requests seen so far (method, path, a few headers).
"""
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

DEFAULTS = {
    "imds_mode": "v2",
    "imds_token": "imds-session-token",
    "container_token": None,
    "sso_access_token": "cached-access-token",
    "oidc_refresh_token": "the-refresh-token",
    "expiration": "2099-01-01T00:00:00Z",
}
STATE = dict(DEFAULTS)
LOG = []
LOCK = threading.Lock()
LOGGED_HEADERS = ("Authorization", "X-aws-ec2-metadata-token", "X-aws-ec2-metadata-token-ttl-seconds",
                  "x-amz-sso_bearer_token", "Accept")


def credentials(prefix):
    return {"AccessKeyId": f"ASIA{prefix}", "SecretAccessKey": f"{prefix.lower()}-secret",
            "Token": f"{prefix.lower()}-token", "Expiration": STATE["expiration"]}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="application/json", headers=None):
        data = body if isinstance(body, bytes) else (body if isinstance(body, str) else json.dumps(body)).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def record(self, body=b""):
        entry = {"method": self.command, "path": self.path}
        for name in LOGGED_HEADERS:
            if self.headers.get(name) is not None:
                entry[name.lower()] = self.headers.get(name)
        if body:
            entry["body"] = body.decode(errors="replace")
        with LOCK:
            LOG.append(entry)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def do_PUT(self):
        self.read_body()
        self.record()
        if self.path == "/latest/api/token":
            if STATE["imds_mode"] == "v1_only":
                return self.answer(403, "", "text/plain")
            return self.answer(200, STATE["imds_token"], "text/plain")
        self.answer(404, "", "text/plain")

    def do_GET(self):
        url = urlparse(self.path)
        if url.path == "/_log":
            with LOCK:
                return self.answer(200, LOG)
        self.record()
        if url.path.startswith("/latest/meta-data/iam/security-credentials/"):
            return self.imds(url.path)
        if url.path == "/container/credentials":
            expected = STATE["container_token"]
            if expected is not None and self.headers.get("Authorization") != expected:
                return self.answer(401, {"code": "AccessDenied", "message": "bad authorization token"})
            return self.answer(200, credentials("CONTAINER"))
        if url.path == "/federation/credentials":
            return self.role_credentials(parse_qs(url.query))
        self.answer(404, "", "text/plain")

    def imds(self, path):
        if STATE["imds_mode"] == "v2" and self.headers.get("X-aws-ec2-metadata-token") != STATE["imds_token"]:
            return self.answer(401, "", "text/plain")
        role = path[len("/latest/meta-data/iam/security-credentials/"):]
        if not role:
            if STATE["imds_mode"] == "no_role":
                return self.answer(404, "", "text/plain")
            return self.answer(200, "tallyvane-instance-role\n", "text/plain")
        if role != "tallyvane-instance-role":
            return self.answer(404, "", "text/plain")
        body = dict(credentials("IMDS"), Code="Success", Type="AWS-HMAC", LastUpdated="2026-01-01T00:00:00Z")
        return self.answer(200, body)

    def role_credentials(self, query):
        if self.headers.get("x-amz-sso_bearer_token") != STATE["sso_access_token"]:
            return self.answer(401, {"message": "Session token not found or invalid"},
                               headers={"X-Amzn-ErrorType": "UnauthorizedException"})
        if query.get("role_name") != ["Audit"] or query.get("account_id") != ["111122223333"]:
            return self.answer(403, {"message": "No access"}, headers={"X-Amzn-ErrorType": "ForbiddenException"})
        return self.answer(200, {"roleCredentials": {"accessKeyId": "ASIASSO", "secretAccessKey": "sso-secret",
                                                     "sessionToken": "sso-token", "expiration": 4070908800000}})

    def do_POST(self):
        body = self.read_body()
        url = urlparse(self.path)
        if url.path == "/_reset":
            with LOCK:
                STATE.clear()
                STATE.update(DEFAULTS)
                LOG.clear()
            return self.answer(200, STATE)
        if url.path == "/_config":
            with LOCK:
                STATE.update(json.loads(body or b"{}"))
            return self.answer(200, STATE)
        self.record(body)
        if url.path == "/token":
            request = json.loads(body or b"{}")
            if request.get("grantType") != "refresh_token" or request.get("refreshToken") != STATE["oidc_refresh_token"]:
                return self.answer(400, {"error": "invalid_grant"}, headers={"X-Amzn-ErrorType": "InvalidGrantException"})
            with LOCK:
                STATE["sso_access_token"] = "refreshed-access-token"
                STATE["oidc_refresh_token"] = "rotated-refresh-token"
            return self.answer(200, {"accessToken": "refreshed-access-token", "tokenType": "Bearer",
                                     "expiresIn": 28800, "refreshToken": "rotated-refresh-token"})
        self.answer(404, "", "text/plain")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(f"READY {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
