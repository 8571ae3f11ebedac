"""Starts and stops the emulated AWS for a test, talks to its control API, builds boto3 clients
for it, and runs the built aws-tallyvane against it in an isolated working directory and HOME."""

from __future__ import annotations

import json
import os
import shlex
import signal
import subprocess
import sys
import tempfile
import threading
import urllib.request
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent
LAUNCHER = HERE / "run_emulator.py"
# Keys that land in moto's default account while checks are off; used only for scenario set-up.
SETUP_KEY = "testing"
RUN_LOG = "aws-tallyvane.csv"


@dataclass(frozen=True)
class Credentials:
    access_key_id: str
    secret_access_key: str
    session_token: str | None = None

    def __repr__(self) -> str:  # never print a secret, even in a failing test's output
        return f"Credentials(access_key_id={self.access_key_id!r}, ...)"


SETUP_CREDENTIALS = Credentials(SETUP_KEY, SETUP_KEY)


class Emulator:
    """The emulated AWS in a child process. Use as a context manager; stop() ends only that child."""

    def __init__(self, regions: list[str] | None = None, page_size: int | None = None, start_timeout: float = 60.0):
        self.regions = regions
        self.page_size = page_size
        self.start_timeout = start_timeout
        self.process: subprocess.Popen | None = None
        self.url = ""
        self._log = tempfile.TemporaryFile()
        self._clients: dict = {}

    @classmethod
    def attach(cls, url: str) -> Emulator:
        """An Emulator for one that is already running (e.g. from inside its own control API)."""
        emulator = cls()
        emulator.url = url
        return emulator

    def start(self) -> Emulator:
        command = [sys.executable, str(LAUNCHER), "--port", "0"]
        if self.regions:
            command += ["--regions", ",".join(self.regions)]
        if self.page_size:
            command += ["--page-size", str(self.page_size)]
        environment = {k: v for k, v in os.environ.items() if not k.startswith("AWS_")}
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=self._log, env=environment, text=True)
        line = self._read_ready_line()
        if not line.startswith("READY "):
            self.stop()
            self._log.seek(0)
            raise RuntimeError(f"emulator did not start: {line!r}\n{self._log.read().decode(errors='replace')}")
        self.url = line.split(" ", 1)[1].strip()
        return self

    def _read_ready_line(self) -> str:
        result: list[str] = []
        reader = threading.Thread(target=lambda: result.append(self.process.stdout.readline()), daemon=True)
        reader.start()
        reader.join(self.start_timeout)
        return result[0] if result else ""

    def stop(self) -> None:
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.process = None
        self._log.close()

    def __enter__(self) -> Emulator:
        return self.start()

    def __exit__(self, *exc) -> None:
        self.stop()

    # ---- control API ----

    def get(self, path: str):
        with urllib.request.urlopen(self.url + path, timeout=60) as answer:
            return json.loads(answer.read() or b"null")

    def post(self, path: str, payload=None):
        data = json.dumps(payload if payload is not None else {}).encode()
        request = urllib.request.Request(self.url + path, data=data, method="POST", headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=60) as answer:
            return json.loads(answer.read() or b"null")

    def configure(self, **settings) -> dict:
        """latency_ms, fault_rate, fault_kinds, fault_operations, random_state, page_size,
        org_page_size, regions, checks, role_checks, org_account_fields, closing_accounts, credential_lifetime_s,
        credential_lifetime_roles, rules, stuck_listing."""
        return self.post("/_emulator/config", settings)

    def request_counts(self) -> dict[str, int]:
        return self.get("/_emulator/requests")

    def reset_request_counts(self) -> None:
        self.post("/_emulator/requests/reset")

    def reset(self) -> None:
        self.post("/_emulator/reset")

    def populate_ecr_public(self, account_id: str, repositories: list[dict], region: str = "us-east-1") -> dict:
        return self.post("/_emulator/ecr-public", {"account_id": account_id, "region": region, "repositories": repositories})

    # ---- reference clients ----

    def client(self, service: str, region: str = "us-east-1", credentials: Credentials = SETUP_CREDENTIALS, **config):
        """A boto3 client without retries; clients without extra config are kept for reuse."""
        key = (service, region, credentials)
        if not config and key in self._clients:
            return self._clients[key]
        client = self._new_client(service, region, credentials, **config)
        if not config:
            self._clients[key] = client
        return client

    def _new_client(self, service, region, credentials, **config):
        import boto3
        from botocore.config import Config

        if not hasattr(self, "_session"):
            self._session = boto3.session.Session()
        return self._session.client(
            service,
            region_name=region,
            endpoint_url=self.url,
            aws_access_key_id=credentials.access_key_id,
            aws_secret_access_key=credentials.secret_access_key,
            aws_session_token=credentials.session_token,
            config=Config(**{"retries": {"mode": "standard", "total_max_attempts": 1}, **config}),
        )


@dataclass
class ToolRun:
    stdout: str
    stderr: str
    returncode: int
    run_log: bytes  # the run log's bytes; b"" when the tool wrote none
    workdir: Path
    stdout_bytes: bytes = b""
    stderr_bytes: bytes = b""


def tool_path() -> Path:
    binary_dir = os.environ.get("TV_BINARY_DIR")
    return Path(binary_dir) / "aws-tallyvane" if binary_dir else REPO / "build" / "aws-tallyvane"


def tool_launcher() -> list[str]:
    """What runs the tool: nothing for a native build, TV_TOOL_LAUNCHER (e.g. "qemu-aarch64-static")
    for a program of another architecture (scripts/cross_arm64.sh)."""
    return shlex.split(os.environ.get("TV_TOOL_LAUNCHER", ""))


def run_tool(
    emulator: Emulator,
    args: list[str],
    credentials: Credentials | None = None,
    region: str | None = "us-east-1",
    env: dict[str, str] | None = None,
    timeout: float = 300.0,
) -> ToolRun:
    """Runs the built tool with a fresh working directory and HOME, so no ~/.aws of the machine
    and no AWS_* variable of the test process reaches it. `env` adds or overrides variables."""
    workdir = Path(tempfile.mkdtemp(prefix="tv-e2e-"))
    home = workdir / "home"
    home.mkdir()
    environment = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": str(home),
        "LANG": "C.UTF-8",
        "TZ": os.environ.get("TZ", "UTC"),
        "AWS_ENDPOINT_URL": emulator.url,
        "AWS_CONFIG_FILE": str(home / ".aws" / "config"),
        "AWS_SHARED_CREDENTIALS_FILE": str(home / ".aws" / "credentials"),
        "AWS_EC2_METADATA_DISABLED": "true",
    }
    if credentials is not None:
        environment["AWS_ACCESS_KEY_ID"] = credentials.access_key_id
        environment["AWS_SECRET_ACCESS_KEY"] = credentials.secret_access_key
        if credentials.session_token:
            environment["AWS_SESSION_TOKEN"] = credentials.session_token
    if region:
        environment["AWS_REGION"] = region
    environment.update(env or {})
    completed = subprocess.run(
        [*tool_launcher(), str(tool_path()), *args], cwd=workdir, env=environment, capture_output=True, timeout=timeout
    )
    log_path = workdir / RUN_LOG
    return ToolRun(
        stdout=completed.stdout.decode("utf-8", "replace"),
        stderr=completed.stderr.decode("utf-8", "replace"),
        returncode=completed.returncode,
        run_log=log_path.read_bytes() if log_path.exists() else b"",
        workdir=workdir,
        stdout_bytes=completed.stdout,
        stderr_bytes=completed.stderr,
    )
