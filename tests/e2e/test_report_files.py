"""The report's inputs and its output file, end to end: what -o may replace and how, what the names
file says, what an interrupted or partly described scan reads as, and the bounds of its memory."""

from __future__ import annotations

import csv
import io
import os
import shutil
import stat
import subprocess
import tempfile
import unittest
from pathlib import Path

from e2e_support import RUN_LOG
from test_report import report_command, report_path, run_report

ONE_COUNT = b"111111111111,us-east-1,AWS::S3::Bucket,3\n"


def as_nobody() -> list[str]:
    """A prefix that runs a command as an unprivileged user (root writes any file, as cp does)."""
    if os.geteuid() != 0:
        return []
    return ["/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


class OutputFile(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="tv-report-files-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        (self.dir / RUN_LOG).write_bytes(ONE_COUNT)

    def test_an_existing_file_keeps_its_mode_and_one_that_may_not_be_written_is_left_alone(self):
        (self.dir / "kept.csv").write_bytes(b"old\n")
        (self.dir / "kept.csv").chmod(0o600)
        done = run_report(["-format", "csv", "-o", "kept.csv"], self.dir)
        self.assertEqual((done.returncode, done.stdout), (0, b""), done.stderr)
        self.assertTrue((self.dir / "kept.csv").read_bytes().startswith(b"Account,"))
        self.assertEqual(stat.S_IMODE((self.dir / "kept.csv").stat().st_mode), 0o600)

        self.dir.chmod(0o777)
        final = self.dir / "final.html"
        final.write_bytes(b"the page sent yesterday\n")
        final.chmod(0o444)
        refused = subprocess.run([*as_nobody(), str(report_path()), "-format", "html", "-o", "final.html"], cwd=self.dir,
                                 capture_output=True, timeout=60)
        self.assertEqual((refused.returncode, refused.stdout), (1, b""))
        self.assertEqual(refused.stderr, b"aws-tallyvane-report: write final.html: permission denied\n")
        self.assertEqual(final.read_bytes(), b"the page sent yesterday\n")
        self.assertEqual(stat.S_IMODE(final.stat().st_mode), 0o444)
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["aws-tallyvane.csv", "final.html", "kept.csv"])

    def test_every_refusal_states_its_real_reason(self):
        (self.dir / "folder").mkdir()
        (self.dir / "dangling").symlink_to("nowhere/at/all")
        for target, reason in [("/proc/version", "not a regular file"), ("folder", "is a directory"),
                               ("dangling", "a symbolic link to a file that does not exist")]:
            with self.subTest(target=target):
                done = run_report(["-o", target], self.dir)
                self.assertEqual((done.returncode, done.stdout), (1, b""))
                self.assertEqual(done.stderr.decode(), f"aws-tallyvane-report: write {target}: {reason}\n")

    def test_an_input_is_never_the_output(self):
        (self.dir / "names.csv").write_bytes(b"111111111111,Payments\n")
        (self.dir / "same.csv").hardlink_to(self.dir / RUN_LOG)
        (self.dir / "link.csv").symlink_to("names.csv")
        cases = [
            (["-format", "csv", "-o", RUN_LOG], f"-o {RUN_LOG} is the run log {RUN_LOG} that the report reads"),
            (["-o", "same.csv", RUN_LOG], f"-o same.csv is the run log {RUN_LOG} that the report reads"),
            (["-names", "names.csv", "-o", "link.csv"], "-o link.csv is the names file names.csv that the report reads"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                done = run_report(args, self.dir)
                self.assertEqual((done.returncode, done.stdout), (1, b""))
                self.assertEqual(done.stderr.decode(), f"aws-tallyvane-report: {error}: name another file\n")
        with open(self.dir / RUN_LOG, "rb") as log:
            piped = subprocess.run([*report_command(), "-o", RUN_LOG, "-"], cwd=self.dir, stdin=log, capture_output=True,
                                   timeout=60)
        self.assertEqual(piped.stderr.decode(), f"aws-tallyvane-report: -o {RUN_LOG} is the run log on standard input "
                                                "that the report reads: name another file\n")
        self.assertEqual((self.dir / RUN_LOG).read_bytes(), ONE_COUNT)
        self.assertEqual((self.dir / "names.csv").read_bytes(), b"111111111111,Payments\n")

    def test_writing_through_standard_output_or_a_link_truncates_nothing_the_shell_opened(self):
        report = " ".join(report_command())
        for output_format in ("csv", "xlsx"):
            with self.subTest(format=output_format):
                log = self.dir / "app.log"
                log.write_bytes(b"earlier lines of the log\n")
                env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SOURCE_DATE_EPOCH": "1781679059"}
                done = subprocess.run(["/bin/sh", "-c", f"{report} -format {output_format} -o /dev/stdout >> app.log"],
                                      cwd=self.dir, capture_output=True, env=env, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                alone = run_report(["-format", output_format], self.dir, env=env)
                self.assertEqual(log.read_bytes(), b"earlier lines of the log\n" + alone.stdout)
        (self.dir / "real.csv").write_bytes(b"x" * 100000)
        (self.dir / "link.csv").symlink_to("real.csv")
        done = run_report(["-format", "csv", "-o", "link.csv"], self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue((self.dir / "link.csv").is_symlink(), "the link stays a link")
        self.assertEqual((self.dir / "real.csv").read_bytes(), run_report(["-format", "csv"], self.dir).stdout)

    def test_a_source_date_epoch_beyond_the_year_9999_is_refused_and_leaves_no_file(self):
        tmp = self.dir / "tmp"
        tmp.mkdir()
        for value in ("67768036191676800", "9223372036854775807", "253402300800", "soon"):
            for args in (["-format", "xlsx", "-o", "out.xlsx"], ["-format", "xlsx"], ["-format", "html"]):
                with self.subTest(value=value, args=args):
                    done = run_report(args, self.dir, env={"SOURCE_DATE_EPOCH": value, "TMPDIR": str(tmp)})
                    self.assertEqual((done.returncode, done.stdout), (1, b""))
                    self.assertEqual(done.stderr.decode(),
                                     f"aws-tallyvane-report: SOURCE_DATE_EPOCH \"{value}\" is not a whole number of "
                                     "seconds from 0 to 253402300799 (the end of the year 9999)\n")
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), [RUN_LOG, "tmp"])
        self.assertEqual(list(tmp.iterdir()), [])
        last = run_report(["-format", "html"], self.dir, env={"SOURCE_DATE_EPOCH": "253402300799"})
        self.assertIn(b"Generated 9999-12-31 23:59 UTC", last.stdout)
        table = run_report([], self.dir, env={"SOURCE_DATE_EPOCH": "soon"})
        self.assertEqual(table.returncode, 0, "a report that states no date does not read it")


class NamesFile(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="tv-report-names-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        (self.dir / RUN_LOG).write_bytes(ONE_COUNT + b"012345678901,us-east-1,AWS::S3::Bucket,1\n")

    def names_of(self, names: bytes):
        (self.dir / "names.txt").write_bytes(names)
        done = run_report(["-names", "names.txt", "-format", "csv"], self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = list(csv.reader(io.StringIO(done.stdout.decode(), newline="")))[1:]
        return {row[0]: row[1] for row in rows}, done.stderr.decode().split("\n")

    def test_the_aws_cli_text_output_keeps_its_quotes(self):
        names, _ = self.names_of(b"111111111111\tAcme \"prod\"\n012345678901\t\"Data\", EU\n")
        self.assertEqual(names, {"111111111111": "Acme \"prod\"", "012345678901": "\"Data\", EU"})

    def test_mistakes_are_warned_of(self):
        names, stderr = self.names_of(b"111111111111,Payments\n999999999999,Elsewhere\n111111111111,Billing\n")
        self.assertEqual(names["111111111111"], "Billing")
        self.assertEqual(stderr[0], "aws-tallyvane-report: names.txt:3: warning: account 111111111111 is named "
                                    "\"Billing\" here and \"Payments\" on line 1; the name \"Billing\" of this line is used")
        names, stderr = self.names_of(b"Id,Name\n999999999999,Elsewhere\n888888888888,Far\n")
        self.assertEqual(names, {"111111111111": "3", "012345678901": "1"}, "no Name column: no account is named")
        self.assertEqual(stderr[0], "aws-tallyvane-report: names.txt: warning: no account id of the names file occurs in "
                                    "the run logs (2 ids read), so no account is named")
        (self.dir / "names.txt").write_bytes(b"Id,Name\n12345678901,Dropped its zero\n")
        short = run_report(["-names", "names.txt"], self.dir)
        self.assertEqual((short.returncode, short.stderr.decode()),
                         (1, "aws-tallyvane-report: names.txt:2: account id \"12345678901\" has 11 digits, not twelve: a "
                             "spreadsheet may have dropped its leading zeros (keep the id column as text)\n"))


class WhatTheRunLogSays(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="tv-report-says-"))
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_an_interrupted_scan_is_never_complete(self):
        (self.dir / RUN_LOG).write_bytes(ONE_COUNT + b"Scan interrupted: the run log is incomplete\n")
        done = run_report([], self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        text = done.stdout.decode()
        self.assertNotIn("Coverage: complete", text)
        self.assertIn("\n  The scan was interrupted: its run log holds what was counted before it stopped", "\n" + text)
        self.assertIn("\n* on the Total row: the scan was interrupted, so the run log lacks what it had not counted yet.\n",
                      text)
        self.assertIn("\nTotal          ", text)
        self.assertIn("  Scan interrupted: 1\n", text)
        json_report = run_report(["-format", "json"], self.dir)
        self.assertIn(b'"interrupted":true', json_report.stdout.replace(b" ", b""))

    def test_an_account_not_described_is_not_counted_as_suspended(self):
        (self.dir / RUN_LOG).write_bytes(
            ONE_COUNT + b"Failed to describe account 222222222222: api error TooManyRequestsException\n"
            b"Skipping suspended account: 222222222222\nSkipping suspended account: 333333333333\n")
        text = run_report([], self.dir).stdout.decode()
        self.assertIn("  Accounts (2): 1 counted completely, 0 partly, 1 not at all\n", text)
        self.assertIn("\n222222222222 (not scanned)", text)
        summary = text[text.index("Run log messages"):]
        self.assertEqual(summary, "Run log messages: 3 (-v lists each)\n"
                                  "  Skipped accounts (suspended):     1\n"
                                  "  Accounts not described:           1\n"
                                  "  Skipped accounts (not described): 1\n")

    def test_with_latest_a_later_failure_leaves_the_earlier_count(self):
        (self.dir / "first.csv").write_bytes(b"111111111111,r,AWS::EC2::Volume,7\n")
        (self.dir / "rescan.csv").write_bytes(
            b"\"Failed to count AWS::EC2::Volume in account 111111111111, region r: api error Throttling\"\n"
            b"111111111111,r,AWS::EC2::Volume,0\n")
        done = run_report(["-latest", "-v", "first.csv", "rescan.csv"], self.dir)
        text = done.stdout.decode()
        self.assertTrue(text.startswith("Coverage: complete, 1 account and 1 account-region pair"), text)
        self.assertIn("\nNon-OS Disks                    7\n", text)
        self.assertIn("  Failed counts: 1\n    rescan.csv:1: Failed to count AWS::EC2::Volume", text)


MEMORY_LIMIT = 32 << 20


class BoundedMemory(unittest.TestCase):
    """Under an address-space limit that holds the program and what it reports, and not its inputs."""

    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="tv-report-memory-"))
        self.addCleanup(shutil.rmtree, self.dir, True)

    def limited(self, args: list[str]):
        return subprocess.run(["/usr/bin/prlimit", f"--as={MEMORY_LIMIT}", str(report_path()), *args], cwd=self.dir,
                              capture_output=True, timeout=120)

    def test_names_of_accounts_absent_from_the_run_logs_are_not_kept(self):
        (self.dir / RUN_LOG).write_bytes(ONE_COUNT)
        name = "n" * 4000
        with open(self.dir / "names.csv", "w") as names:
            for i in range(16384):  # 64 MiB of names, twice the limit
                names.write(f"{200000000000 + i},{name}\n")
            names.write("111111111111,Payments\n")
        done = self.limited(["-names", "names.csv", "-format", "csv"])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn(b"warning", done.stderr)
        self.assertIn(b"\r\n111111111111,Payments,3,", done.stdout)

    def test_a_long_key_field_is_an_error_naming_the_line_and_running_out_is_exit_1(self):
        (self.dir / RUN_LOG).write_bytes(ONE_COUNT + b"7" * (1 << 20) + b",r,AWS::S3::Bucket,1\n")
        done = self.limited([])
        self.assertEqual((done.returncode, done.stderr.decode()),
                         (1, f"aws-tallyvane-report: {RUN_LOG}:2: account id of 1048576 bytes is not twelve digits\n"))
        # Messages are kept in full with -v: forty of 1 MiB are more than the limit holds.
        message = b"\"" + b"m" * ((1 << 20) - 8) + b"\"\n"
        (self.dir / RUN_LOG).write_bytes(ONE_COUNT + message * 40)
        done = self.limited(["-v"])
        self.assertEqual((done.returncode, done.stdout), (1, b""))
        self.assertEqual(done.stderr, b"aws-tallyvane-report: out of memory: the report needs more memory than the "
                                      b"process may have\n")


if __name__ == "__main__":
    unittest.main()
