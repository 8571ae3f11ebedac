"""Runs of the built tool on a machine and network that hand it hostile input: no home directory
with a planted .aws/config in the working directory, an endpoint that answers with a gzip bomb,
and a machine whose clock is an hour behind AWS's."""

from __future__ import annotations

import resource
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

from e2e_support import (
    RUN_LOG,
    SETUP_CREDENTIALS,
    Emulator,
    count_rows,
    run_tool,
    scenarios,
    split_duration,
    sweep_output,
    tool_path,
    totals,
)

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "src" / "aws" / "http" / "testdata"))
from local_http_server import gzip_bomb  # noqa: E402


def run_bare(workdir: Path, env: dict[str, str], args: list[str]):
    """The tool with exactly `env` (no HOME unless given), as `env -i` would start it."""
    return subprocess.run([str(tool_path()), *args], cwd=workdir, env={"PATH": "/usr/bin:/bin", **env},
                          capture_output=True, timeout=300)


class NoHomeDirectory(unittest.TestCase):
    def test_a_config_in_the_working_directory_is_never_read(self):
        emu = Emulator().start()
        self.addCleanup(emu.stop)
        workdir = Path(tempfile.mkdtemp(prefix="tv-e2e-nohome-"))
        self.addCleanup(shutil.rmtree, workdir, ignore_errors=True)
        marker = workdir / "credential_process-ran"
        (workdir / ".aws").mkdir()
        (workdir / ".aws" / "config").write_text(f"[default]\nregion = eu-west-1\ncredential_process = touch {marker}\n")
        run = run_bare(workdir, {"AWS_REGION": "us-east-1", "AWS_ENDPOINT_URL": emu.url,
                                 "AWS_EC2_METADATA_DISABLED": "true"}, ["-AWS_ACCOUNT_ID", "123456789012"])
        self.assertFalse(marker.exists(), run.stderr)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertIn(b"no AWS credentials", run.stderr)
        self.assertEqual(emu.request_counts(), {})


class BombHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    requests = 0

    def log_message(self, *args):
        pass

    def do_POST(self):
        type(self).requests += 1
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        data = gzip_bomb()
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.close_connection = True  # the client gives up on it, as it should
        try:
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass

    do_GET = do_POST


class GzipBomb(unittest.TestCase):
    def test_a_bomb_from_a_configured_endpoint_ends_in_an_error(self):
        server = ThreadingHTTPServer(("127.0.0.1", 0), BombHandler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        workdir = Path(tempfile.mkdtemp(prefix="tv-e2e-bomb-"))
        self.addCleanup(shutil.rmtree, workdir, ignore_errors=True)
        env = {"HOME": str(workdir), "AWS_REGION": "us-east-1", "AWS_EC2_METADATA_DISABLED": "true",
               "AWS_ENDPOINT_URL": f"http://127.0.0.1:{server.server_address[1]}",
               "AWS_ACCESS_KEY_ID": SETUP_CREDENTIALS.access_key_id,
               "AWS_SECRET_ACCESS_KEY": SETUP_CREDENTIALS.secret_access_key}
        before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        run = run_bare(workdir, env, ["-AWS_ACCOUNT_ID", "123456789012", "-AWS_REGION", "us-east-1"])
        peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
        expected = f"the answer from 127.0.0.1 port {server.server_address[1]} is larger than 128 MiB".encode()
        self.assertIn(expected, run.stderr + (workdir / RUN_LOG).read_bytes())
        # One request: an answer too large is not asked for again.
        self.assertEqual(BombHandler.requests, 1, run.stderr)
        # 1 GiB once expanded, yet the tool never held much more than the limit.
        if before < 512 * 1024:
            self.assertLess(peak_mib, 512)


class SkewedClock(unittest.TestCase):
    def test_the_skew_is_learned_once_for_every_account_and_region(self):
        emu = Emulator().start()
        self.addCleanup(emu.stop)
        scenario = scenarios.single_account(emu)
        emu.configure(clock_offset_s=3600)  # AWS's clock an hour ahead of this machine's
        emu.reset_request_counts()
        run = run_tool(emu, ["-AWS_ACCOUNT_ID", scenario.account_id], credentials=scenario.credentials)
        self.addCleanup(shutil.rmtree, run.workdir, ignore_errors=True)

        regions = ["us-east-1", "eu-west-1"]
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, b"")
        self.assertEqual(run.run_log, b"".join(count_rows(scenario.account_id, r, scenario.expected[r]) for r in regions))
        before, _ = split_duration(run.stdout)
        expected_totals = totals([(r, scenario.expected[r]) for r in regions])
        self.assertEqual(before, sweep_output("Single account", 1, len(regions), expected_totals))
        # Every client of the run talks to the one emulator host: its first request teaches them all.
        self.assertEqual(emu.request_counts().get("emulator.SkewRefusals"), 1, emu.request_counts())


if __name__ == "__main__":
    unittest.main()
