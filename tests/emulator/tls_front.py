"""A TLS front for the emulated AWS, reached by AWS's own host names.

The tool then runs as against AWS: HTTPS on port 443 of sts.us-east-1.amazonaws.com and the rest,
certificates checked against a CA (made here with the openssl command, trusted through
AWS_CA_BUNDLE), no endpoint variable. The names resolve to the front's loopback address through
a private /etc/hosts, bind-mounted in a mount namespace of the tool's own (`unshare -m`, which
needs root); nothing of the machine changes.

The front terminates TLS and relays each connection to a connection of its own to the emulator,
so persistent connections stay persistent end to end. It counts, per host name the client asked
for (SNI), the connections, full handshakes and resumed handshakes, and the most connections
open at once. It can delay every chunk it relays by half a round trip in each direction, and the
first chunk of a connection by one round trip more (the TCP handshake), so that a TLS handshake
costs its real round trips.
"""

from __future__ import annotations

import asyncio
import errno
import os
import random
import shutil
import socket
import ssl
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass
from pathlib import Path

SERVICE_HOSTS = [
    "sts", "ec2", "cloudcontrolapi", "api.ecr", "api.ecr-public", "ecs", "eks", "organizations", "s3",
    "cloudtrail", "sns", "elasticfilesystem", "rds", "dynamodb", "lambda",
]
GLOBAL_HOSTS = ["sts.amazonaws.com", "s3.amazonaws.com"]


def aws_host_names(regions: list[str]) -> list[str]:
    """The service host names of the regions (AWS's standard endpoints) and the global ones."""
    return [f"{service}.{region}.amazonaws.com" for region in regions for service in SERVICE_HOSTS] + GLOBAL_HOSTS


def private_hosts_unavailable() -> str | None:
    """Why a private /etc/hosts cannot be made here, or None when it can."""
    if shutil.which("unshare") is None:
        return "the unshare command is missing"
    probe = subprocess.run(["unshare", "-m", "--", "true"], capture_output=True)
    if probe.returncode != 0:
        return "a mount namespace needs root: " + probe.stderr.decode(errors="replace").strip()
    return None


class TestAuthority:
    """A CA and one server certificate for the given host names, in a temporary directory."""

    def __init__(self, host_names: list[str]) -> None:
        self.directory = Path(tempfile.mkdtemp(prefix="tv-tls-front-"))
        self.ca_file = self.directory / "ca.pem"
        self.cert_file = self.directory / "server.pem"
        self.key_file = self.directory / "server.key"
        names = ",".join(f"DNS:{name}" for name in host_names)
        (self.directory / "server.ext").write_text(
            f"subjectAltName={names}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
        )
        d = self.directory
        steps = [
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d / "ca.key", "-out", self.ca_file,
             "-days", "2", "-subj", "/CN=tallyvane test CA", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
            ["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key_file, "-out", d / "server.csr",
             "-subj", "/CN=amazonaws.com"],
            ["openssl", "x509", "-req", "-in", d / "server.csr", "-CA", self.ca_file, "-CAkey", d / "ca.key",
             "-CAcreateserial", "-out", self.cert_file, "-days", "2", "-extfile", d / "server.ext"],
        ]
        for step in steps:
            subprocess.run([str(part) for part in step], check=True, capture_output=True)

    def remove(self) -> None:
        shutil.rmtree(self.directory, ignore_errors=True)


@dataclass
class HostFigures:
    connections: int = 0  # TCP connections whose handshake named this host
    handshakes: int = 0  # completed TLS handshakes, resumed ones included
    resumed: int = 0  # handshakes that resumed an earlier session
    open_now: int = 0
    most_open: int = 0  # the most connections open to this host at once


class _Delay:
    """Delivers chunks in order, each `delay` seconds after it was put (the first `first_extra` later)."""

    def __init__(self, delay: float, deliver, first_extra: float = 0.0) -> None:
        self.delay = delay
        self.extra = first_extra
        self.deliver = deliver
        self.queue: asyncio.Queue = asyncio.Queue()
        self.task = asyncio.get_running_loop().create_task(self._run())

    def put(self, chunk) -> None:
        loop = asyncio.get_running_loop()
        self.queue.put_nowait((loop.time() + self.delay + self.extra, chunk))
        self.extra = 0.0

    async def _run(self) -> None:
        loop = asyncio.get_running_loop()
        while True:
            due, chunk = await self.queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if await self.deliver(chunk) is False:
                return


class _Relay:
    """One client connection: TLS on the client side, plain HTTP to the emulator."""

    def __init__(self, front: TlsFront, reader, writer) -> None:
        self.front = front
        self.reader = reader
        self.writer = writer
        self.incoming = ssl.MemoryBIO()
        self.outgoing = ssl.MemoryBIO()
        self.tls = front.context.wrap_bio(self.incoming, self.outgoing, server_side=True)
        self.host: str | None = None
        self.upstream: asyncio.StreamWriter | None = None
        self.closed = False
        one_way = front.latency / 2
        self.to_client = _Delay(one_way, self._send_to_client)
        self.from_client = _Delay(one_way, self._receive_from_client, first_extra=front.latency)

    async def run(self) -> None:
        try:
            while chunk := await self.reader.read(65536):
                self.from_client.put(chunk)
        except OSError:
            pass
        self.from_client.put(None)

    async def _send_to_client(self, chunk) -> bool:
        if chunk is None:
            self.writer.close()
            return False
        try:
            self.writer.write(chunk)
            await self.writer.drain()
        except OSError:
            pass
        return True

    async def _receive_from_client(self, chunk) -> bool:
        if self.closed:
            return False
        if chunk is None:
            self.incoming.write_eof()
        else:
            self.incoming.write(chunk)
        try:
            await self._pump()
        except (ssl.SSLError, OSError):
            self._close()
            return False
        if chunk is None:
            self._close()
            return False
        return True

    async def _pump(self) -> None:
        if self.upstream is None:
            try:
                self.tls.do_handshake()
            except ssl.SSLWantReadError:
                self._flush()
                return
            self._flush()
            self.host = getattr(self.tls, "requested_host", None) or "(no SNI)"
            self.front.count_handshake(self.host, self.tls.session_reused)
            reader, self.upstream = await asyncio.open_connection(*self.front.upstream)
            asyncio.get_running_loop().create_task(self._relay_answers(reader))
        while True:
            try:
                data = self.tls.read(65536)
            except ssl.SSLWantReadError:
                break
            except ssl.SSLZeroReturnError:
                self._close()
                break
            if not data:
                break
            self.upstream.write(data)
        self._flush()

    async def _relay_answers(self, reader) -> None:
        try:
            while chunk := await reader.read(65536):
                if self.closed:
                    return
                self.tls.write(chunk)
                self._flush()
        except (OSError, ssl.SSLError):
            pass
        self._close()

    def _flush(self) -> None:
        data = self.outgoing.read()
        if data:
            self.to_client.put(data)

    def _close(self) -> None:
        if self.closed:
            return
        self.closed = True
        if self.upstream is not None:
            self.upstream.close()
        if self.host is not None:
            self.front.count_close(self.host)
        self.to_client.put(None)


class TlsFront:
    """Listens on port 443 of a loopback address of its own and relays to `upstream_url`."""

    def __init__(self, upstream_url: str, authority: TestAuthority, latency_ms: float = 0.0) -> None:
        host_port = upstream_url.split("://", 1)[-1].rstrip("/")
        host, port = host_port.rsplit(":", 1)
        self.upstream = (host, int(port))
        self.latency = latency_ms / 1000.0
        self.context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        self.context.load_cert_chain(authority.cert_file, authority.key_file)
        self.context.sni_callback = self._remember_host
        self.address = ""
        self._figures: dict[str, HostFigures] = {}
        self._lock = threading.Lock()
        self._loop: asyncio.AbstractEventLoop | None = None
        self._thread: threading.Thread | None = None

    @staticmethod
    def _remember_host(tls_object, name, _context) -> None:
        tls_object.requested_host = name

    # ---- figures ----

    def count_handshake(self, host: str, resumed: bool) -> None:
        with self._lock:
            figures = self._figures.setdefault(host, HostFigures())
            figures.connections += 1
            figures.handshakes += 1
            figures.resumed += int(resumed)
            figures.open_now += 1
            figures.most_open = max(figures.most_open, figures.open_now)

    def count_close(self, host: str) -> None:
        with self._lock:
            self._figures[host].open_now -= 1

    def figures(self) -> dict[str, HostFigures]:
        with self._lock:
            return {host: HostFigures(**vars(f)) for host, f in self._figures.items()}

    def reset_figures(self, settle_seconds: float = 10.0) -> None:
        """Starts the figures anew. The connections of a client that has just exited may not have
        been seen closing yet; they are waited for (up to `settle_seconds`), so that they are not
        counted as open beside the next client's. Any still open after that stay counted."""
        deadline = time.monotonic() + settle_seconds
        while time.monotonic() < deadline:
            with self._lock:
                if not any(f.open_now for f in self._figures.values()):
                    break
            time.sleep(0.01)
        with self._lock:
            self._figures = {h: HostFigures(open_now=f.open_now, most_open=f.open_now) for h, f in self._figures.items()
                             if f.open_now}

    def hosts_file(self, host_names: list[str], path: Path) -> Path:
        path.write_text("127.0.0.1 localhost\n" + "".join(f"{self.address} {name}\n" for name in host_names))
        return path

    def private_hosts_prefix(self, hosts_file: Path) -> list[str]:
        """A command prefix that runs the command with `hosts_file` as its /etc/hosts."""
        return ["unshare", "-m", "--", "sh", "-c", 'mount --bind "$0" /etc/hosts && exec "$@"', str(hosts_file)]

    # ---- running ----

    def start(self) -> TlsFront:
        listening = self._listen()
        ready = threading.Event()

        def serve() -> None:
            self._loop = asyncio.new_event_loop()
            asyncio.set_event_loop(self._loop)

            async def begin():
                return await asyncio.start_server(self._accept, sock=listening, backlog=1024)

            self._server = self._loop.run_until_complete(begin())
            ready.set()
            self._loop.run_forever()
            self._server.close()
            pending = asyncio.all_tasks(self._loop)
            for task in pending:
                task.cancel()
            self._loop.run_until_complete(asyncio.gather(*pending, return_exceptions=True))
            self._loop.close()

        self._thread = threading.Thread(target=serve, name="tls-front", daemon=True)
        self._thread.start()
        ready.wait(30)
        return self

    def _listen(self) -> socket.socket:
        for _ in range(50):
            address = f"127.{random.randint(1, 254)}.{random.randint(0, 255)}.{random.randint(1, 254)}"
            listening = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            try:
                listening.bind((address, 443))
            except OSError as failure:
                listening.close()
                if failure.errno in (errno.EADDRINUSE, errno.EADDRNOTAVAIL):
                    continue
                raise
            listening.listen(1024)
            self.address = address
            return listening
        raise RuntimeError("no free loopback address for the TLS front")

    async def _accept(self, reader, writer) -> None:
        await _Relay(self, reader, writer).run()

    def stop(self) -> None:
        if self._loop is not None:
            self._loop.call_soon_threadsafe(self._loop.stop)
            self._thread.join(10)
            self._loop = None

    def __enter__(self) -> TlsFront:
        return self.start()

    def __exit__(self, *exc) -> None:
        self.stop()


def tool_environment(authority: TestAuthority) -> dict[str, str]:
    """What the tool needs beyond its credentials to reach the front: the CA, and no endpoint."""
    return {"AWS_CA_BUNDLE": str(authority.ca_file)}

