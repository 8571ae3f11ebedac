"""A scan stopped by SIGINT or SIGTERM in the middle of its sweep: it dies by the signal, as
before, and its run log holds whole records, then one message record that says the log is
incomplete, so that no reader takes it for a complete run's."""

from __future__ import annotations

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from e2e_support import RUN_LOG, Emulator, count_rows, scenarios, tool_launcher, tool_path

CAPACITY_LOG = "aws-tallyvane-capacity.csv"
INTERRUPTED = b"Scan interrupted: the run log is incomplete\n"


class InterruptedScan(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator().start()
        cls.addClassCleanup(cls.emu.stop)
        cls.scenario = scenarios.single_account(cls.emu)

    def setUp(self):
        self.emu.configure(latency_ms=0)

    def environment(self, home: Path) -> dict[str, str]:
        creds = self.scenario.credentials
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home), "LANG": "C.UTF-8", "TZ": "UTC",
                "AWS_CONFIG_FILE": str(home / "config"), "AWS_SHARED_CREDENTIALS_FILE": str(home / "credentials"),
                "AWS_EC2_METADATA_DISABLED": "true", "AWS_ENDPOINT_URL": self.emu.url, "AWS_REGION": "us-east-1",
                "AWS_ACCESS_KEY_ID": creds.access_key_id, "AWS_SECRET_ACCESS_KEY": creds.secret_access_key,
                "TALLYVANE_CONCURRENCY": "1"}

    def interrupted_run(self, signum: int, *options: str, workdir: Path | None = None) -> tuple[int, bytes]:
        """Starts a slow scan with `options` in `workdir` (a fresh one by default), sends `signum`
        once the first region's rows are in the run log, and returns the exit status and the run log."""
        if workdir is None:
            workdir = Path(tempfile.mkdtemp(prefix="tv-e2e-interrupted-"))
            self.addCleanup(shutil.rmtree, workdir, ignore_errors=True)
        (workdir / "config").write_text("[default]\nregion = us-east-1\n")
        self.emu.configure(latency_ms=400)
        account = self.scenario.account_id
        first_region = count_rows(account, self.scenario.regions[0], self.scenario.expected[self.scenario.regions[0]])
        process = subprocess.Popen([*tool_launcher(), str(tool_path()), "-AWS_ACCOUNT_ID", account, *options],
                                   cwd=workdir, env=self.environment(workdir), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            log = workdir / RUN_LOG
            deadline = time.monotonic() + 300
            while not (log.is_file() and log.read_bytes().startswith(first_region)):
                self.assertIsNone(process.poll(), "the scan ended before it could be interrupted")
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.05)
            process.send_signal(signum)
            status = process.wait(timeout=120)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        return status, log.read_bytes()

    def test_an_interrupted_scan_says_so_at_the_end_of_its_run_log(self):
        for signum in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=signum.name):
                status, log = self.interrupted_run(signum)
                self.assertEqual(status, -signum)
                self.assertTrue(log.endswith(b"\n" + INTERRUPTED), log[-200:])
                self.assertEqual(log.count(INTERRUPTED), 1)
                # What precedes it is the complete run's log up to a record boundary.
                before = log[: -len(INTERRUPTED)]
                rows = b"".join(count_rows(self.scenario.account_id, r, self.scenario.expected[r]) for r in self.scenario.regions)
                self.assertTrue(rows.startswith(before), before[-200:])

    def test_an_interrupted_scan_with_capacity_leaves_no_capacity_log(self):
        """The capacity log is written whole once the sweep is over; an earlier run's is gone as
        soon as this run's log starts, so an interrupted run leaves none to be read with its log."""
        workdir = Path(tempfile.mkdtemp(prefix="tv-e2e-interrupted-"))
        self.addCleanup(shutil.rmtree, workdir, ignore_errors=True)
        (workdir / CAPACITY_LOG).write_bytes(b"Account,Region,ResourceType,Measure,Bytes,As of,Objects,Reason\n")
        status, log = self.interrupted_run(signal.SIGINT, "-CAPACITY", workdir=workdir)
        self.assertEqual(status, -signal.SIGINT)
        self.assertTrue(log.endswith(b"\n" + INTERRUPTED), log[-200:])
        self.assertEqual([p.name for p in workdir.iterdir() if p.name.startswith(CAPACITY_LOG)], [])


if __name__ == "__main__":
    unittest.main()
