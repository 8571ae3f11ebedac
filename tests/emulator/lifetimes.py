"""Short-lived role credentials. With the setting `credential_lifetime_s`, every AssumeRole answer
hands out credentials that expire that many seconds after they were issued (its Expiration says
so), and a request signed with them after that is refused with an expired-token error, as AWS
refuses it. Tests use it to let credentials run out in the middle of a scan."""

from __future__ import annotations

import re
import threading
import time
from datetime import datetime, timezone

from wire import Request, Response, error_response

_ACCESS_KEY = re.compile(rb"<AccessKeyId>([^<]+)</AccessKeyId>")
_EXPIRATION = re.compile(rb"<Expiration>[^<]*</Expiration>")


class CredentialLifetimes:
    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._expiry: dict[str, float] = {}  # access key id -> time.time() at which it expires

    def issued(self, response: Response, lifetime_s: float) -> Response:
        """The AssumeRole answer with its Expiration moved to `lifetime_s` from now."""
        key = _ACCESS_KEY.search(response.body)
        if response.status != 200 or key is None:
            return response
        expires = time.time() + lifetime_s
        with self._lock:
            self._expiry[key.group(1).decode()] = expires
        stamp = datetime.fromtimestamp(expires, timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%fZ")
        body = _EXPIRATION.sub(f"<Expiration>{stamp}</Expiration>".encode(), response.body, count=1)
        headers = [(k, str(len(body)) if k.lower() == "content-length" else v) for k, v in response.headers]
        return Response(response.status, headers, body)

    def refusal(self, request: Request) -> Response | None:
        """An expired-token error when the request is signed with credentials that have expired."""
        with self._lock:
            expires = self._expiry.get(request.access_key)
        if expires is None or time.time() < expires:
            return None
        code = "ExpiredTokenException" if request.protocol in ("json", "rest-json") else "ExpiredToken"
        return error_response(request, 400, code, "The security token included in the request is expired")
