"""HTTP/1.1 persistent connections for the emulated AWS, as AWS keeps them.

werkzeug's development server closes the connection after every answer. This handler answers
each request with its length and leaves the connection open for the next one, unless the client
asks to close it, the request body cannot be read to its end, or the application dropped the
connection (the "drop" fault). A connection that stays idle for IDLE_TIMEOUT seconds is closed
by the server, as AWS's front ends close idle connections.
"""

from __future__ import annotations

import sys
import traceback

from werkzeug.serving import WSGIRequestHandler

IDLE_TIMEOUT = 75.0
NO_BODY_STATUSES = {204, 304}


class CountedInput:
    """The request body as the application reads it, and what remains of it afterwards."""

    def __init__(self, stream, length: int) -> None:
        self._stream = stream
        self.remaining = length

    def read(self, size: int = -1) -> bytes:
        if self.remaining <= 0:
            return b""
        size = self.remaining if size is None or size < 0 else min(size, self.remaining)
        data = self._stream.read(size)
        self.remaining -= len(data)
        return data

    def readline(self, size: int = -1) -> bytes:
        if self.remaining <= 0:
            return b""
        size = self.remaining if size is None or size < 0 else min(size, self.remaining)
        data = self._stream.readline(size)
        self.remaining -= len(data)
        return data

    def __iter__(self):
        return iter(self.readline, b"")

    def drain(self) -> bool:
        """Reads what the application left; False when the client did not send it all."""
        while self.remaining > 0:
            if not self.read(65536):
                return False
        return True


class KeepAliveRequestHandler(WSGIRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = IDLE_TIMEOUT
    # An answer goes out as a header write and a body write; with Nagle's algorithm the body would
    # wait for the client's delayed acknowledgement of the header on every kept-alive connection.
    disable_nagle_algorithm = True

    def run_wsgi(self) -> None:
        if self.headers.get("Expect", "").lower().strip() == "100-continue":
            self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
        environ = self.make_environ()
        body = None
        if not environ.get("wsgi.input_terminated"):
            try:
                length = max(0, int(environ.get("CONTENT_LENGTH") or 0))
            except ValueError:
                length = 0
                self.close_connection = True
            body = CountedInput(self.rfile, length)
            environ["wsgi.input"] = body

        status_headers: list = []

        def start_response(status, headers, exc_info=None):
            if exc_info and status_headers:
                raise exc_info[1].with_traceback(exc_info[2])
            status_headers[:] = [status, list(headers)]
            return lambda data: chunks.append(data)

        chunks: list[bytes] = []
        try:
            result = self.server.app(environ, start_response)
            try:
                chunks.extend(result)
            finally:
                if hasattr(result, "close"):
                    result.close()
        except ConnectionError:
            self.close_connection = True  # the application dropped the connection on purpose
            return
        except Exception:
            traceback.print_exc(file=sys.stderr)
            status_headers[:] = ["500 Internal Server Error", [("Content-Type", "text/plain")]]
            chunks = [b"Internal Server Error"]
            self.close_connection = True

        # The next request starts where this one's body ends.
        if body is None:
            while environ["wsgi.input"].read(65536):
                pass
        elif not body.drain():
            self.close_connection = True
        self._answer(environ["REQUEST_METHOD"], *status_headers, b"".join(chunks))

    def _answer(self, method: str, status: str, headers: list, payload: bytes) -> None:
        code_text, _, reason = status.partition(" ")
        code = int(code_text)
        self.send_response(code, reason)
        names = set()
        for name, value in headers:
            if name.lower() in ("connection", "transfer-encoding"):
                continue
            names.add(name.lower())
            self.send_header(name, value)
        if "content-length" not in names and method != "HEAD" and code >= 200 and code not in NO_BODY_STATUSES:
            self.send_header("Content-Length", str(len(payload)))
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if method != "HEAD":
            self.wfile.write(payload)
        self.wfile.flush()
