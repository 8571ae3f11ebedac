"""aws-tallyvane-report on the run log of a real organization scan of the emulated AWS: its tables
against the scan's own totals table, each format, the message summary; and on small run logs: its
errors and warnings, its colours on a real pseudo-terminal and a full output device."""

from __future__ import annotations

import csv
import io
import os
import pty
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from html.parser import HTMLParser
from pathlib import Path

from e2e_support import CATEGORIES, RUN_LOG, Emulator, classes_for, run_tool, scenarios, split_duration, totals_table

VOID_ELEMENTS = {"meta", "br", "img", "link", "input", "hr"}


def report_path() -> Path:
    return Path(os.environ.get("TV_BINARY_DIR", Path(__file__).resolve().parents[2] / "build")) / "aws-tallyvane-report"


def run_report(args: list[str], cwd: Path, stdin: bytes | None = None, env: dict[str, str] | None = None):
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", **(env or {})}
    return subprocess.run([str(report_path()), *args], cwd=cwd, input=stdin, capture_output=True, env=environment, timeout=60)


def console_table(header: list[str], rows: list[list[str]]) -> bytes:
    """A console table with colour off: every column as wide as its widest cell plus 3."""
    widths = [max(len(row[i]) for row in [header, *rows]) + 3 for i in range(len(header))]
    return b"".join(("".join(cell.ljust(w) for cell, w in zip(row, widths)) + "\n").encode() for row in [header, *rows])


class StrictHtmlChecker(HTMLParser):
    """Well-formedness by the HTML parser: every element closed in order, no script, no reference out."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open: list[str] = []
        self.problems: list[str] = []

    def handle_starttag(self, tag, attrs):
        if tag == "script":
            self.problems.append("script element")
        for name, value in attrs:
            if name in ("href", "src", "xmlns", "action") or re.search(r"(://|url\(|^//)", value or ""):
                self.problems.append(f"reference {name}={value!r}")
        if tag not in VOID_ELEMENTS:
            self.open.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID_ELEMENTS:
            self.open.pop()

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.problems.append(f"</{tag}> closes {self.open[-1:] or 'nothing'}")
        else:
            self.open.pop()


class ReportOnAnOrganizationScan(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator().start()
        cls.addClassCleanup(cls.emu.stop)
        cls.org = scenarios.organization(cls.emu, plain_members=3)
        cls.scan = run_tool(cls.emu, ["-EXCLUDE", cls.org.excluded_id], credentials=cls.org.credentials)
        assert cls.scan.returncode == 3, cls.scan.stderr  # the scenario's failures make the scan incomplete
        cls.dir = Path(tempfile.mkdtemp(prefix="tv-report-"))
        cls.addClassCleanup(shutil.rmtree, cls.dir, True)
        (cls.dir / RUN_LOG).write_bytes(cls.scan.run_log)
        cls.swept = [a for a in cls.org.account_ids if a not in (cls.org.excluded_id, cls.org.suspended_id)]
        cls.counted = sorted(a for a in cls.swept if a != cls.org.no_role_id)

    def report(self, *args: str, stdin: bytes | None = None):
        before = sorted((p.name, p.stat().st_mtime_ns) for p in self.dir.iterdir())
        done = run_report(list(args), self.dir, stdin)
        self.assertEqual(sorted((p.name, p.stat().st_mtime_ns) for p in self.dir.iterdir()), before, "wrote next to the input")
        return done

    def category_counts(self, account: str | None, region: str | None) -> list[int]:
        return [
            sum(
                self.org.expected[a][r][c]
                for a in self.counted
                if account in (None, a)
                for r in self.org.regions
                if region in (None, r)
                for c in classes
                if c in classes_for(r)
            )
            for _, classes in CATEGORIES
        ]

    def scan_totals_table(self) -> bytes:
        before, _ = split_duration(self.scan.stdout)
        return before[before.index(b"ResourceType") :]

    def test_table_by_account_ends_in_the_scans_own_totals_table(self):
        done = self.report()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, b"")
        header = ["Account", *(label for label, _ in CATEGORIES)]
        rows = [[a, *map(str, self.category_counts(a, None))] for a in self.counted]
        rows.append(["Total", *map(str, self.category_counts(None, None))])
        expected = console_table(header, rows) + b"\n" + self.scan_totals_table() + b"\n"
        self.assertTrue(done.stdout.startswith(expected), done.stdout.decode())
        self.assertEqual(self.scan_totals_table(), totals_table(self.category_counts(None, None)))

    def test_every_grouping_has_the_scans_totals_in_its_total_row(self):
        total = [str(v) for v in self.category_counts(None, None)]
        for by, keys in [
            ("account", [[a] for a in self.counted]),
            ("region", [[r] for r in sorted(self.org.regions)]),
            ("account,region", [[a, r] for a in self.counted for r in sorted(self.org.regions)]),
        ]:
            with self.subTest(by=by):
                done = self.report("-by", by, "-format", "csv", RUN_LOG)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(b"\r\n", done.stdout)
                records = list(csv.reader(io.StringIO(done.stdout.decode(), newline="")))
                self.assertEqual(records[0][len(keys[0]) :], [label for label, _ in CATEGORIES])
                self.assertEqual([r[: len(keys[0])] for r in records[1:-1]], keys)
                for record in records[1:-1]:
                    account = record[0] if by.startswith("account") else None
                    region = record[-9] if by.endswith("region") else None
                    self.assertEqual(record[len(keys[0]) :], [str(v) for v in self.category_counts(account, region)])
                self.assertEqual(records[-1], ["Total", *[""] * (len(keys[0]) - 1), *total])

    def test_messages_are_summarised_by_kind_and_listed_with_v(self):
        regions = len(self.org.regions)
        failed_counts = len(self.org.limited_denied_classes) * regions
        summary = (
            f"Run log messages: {2 + regions + failed_counts}{{}}\n"
            "  Skipped accounts (excluded):  1\n"
            "  Skipped accounts (suspended): 1\n"
            f"  Failed credentials:           {regions}\n"
            f"  Failed counts:                {failed_counts}\n"
        )
        done = self.report()
        self.assertTrue(done.stdout.decode().endswith("\n\n" + summary.format(" (-v lists each)")), done.stdout.decode())

        verbose = self.report("-v").stdout.decode()
        messages = []  # (first line, text) of each one-field record
        reader = csv.reader(io.StringIO(self.scan.run_log.decode(), newline=""))
        previous_end = 0
        for record in reader:
            if len(record) == 1:
                messages.append((previous_end + 1, record[0]))
            previous_end = reader.line_num
        self.assertEqual(len(messages), 2 + regions + failed_counts)
        for line, text in messages:
            opening = f"    line {line}: "
            lines = text.rstrip("\n").split("\n")
            continuation = " " * len(opening)
            shown = opening + lines[0] + "".join("\n" + (continuation + l if l else "") for l in lines[1:])
            self.assertIn("\n" + shown + "\n", verbose)
        self.assertIn(f"Skipped accounts (excluded):  1\n    line 2: Skipping excluded account: {self.org.excluded_id}\n", verbose)

    def test_standard_input_reads_like_the_file(self):
        from_file = self.report("-by", "region", "-v", RUN_LOG)
        from_stdin = self.report("-by", "region", "-v", "-", stdin=self.scan.run_log)
        self.assertEqual(from_file.returncode, 0, from_file.stderr)
        self.assertEqual(from_stdin.stdout, from_file.stdout)

    def test_html_page_is_well_formed_self_contained_and_draws_proportional_bars(self):
        done = self.report("-format", "html", "-v")
        self.assertEqual(done.returncode, 0, done.stderr)
        page = done.stdout.decode()
        checker = StrictHtmlChecker()
        checker.feed(page)
        checker.close()
        self.assertEqual(checker.problems, [])
        self.assertEqual(checker.open, [])
        for reference in ("<script", "://", "url(", "@import", "href", "src="):
            self.assertNotIn(reference, page)

        root = ElementTree.fromstring(page.split("\n", 1)[1])  # the page is XML too, after its DOCTYPE
        total = [td.text for td in root.find("body/table/tfoot/tr")]
        self.assertEqual(total, ["Total", *map(str, self.category_counts(None, None))])
        charts = root.findall(".//section[@class='chart']")
        self.assertEqual([c.find("h3").text for c in charts], [label for label, _ in CATEGORIES])
        for chart, counts in zip(charts, zip(*[self.category_counts(a, None) for a in self.counted])):
            bars = chart.findall("svg/rect")
            self.assertEqual([b.find("title").text for b in bars], [f"{a}: {n}" for a, n in zip(self.counted, counts)])
            largest = max(counts)
            for bar, count in zip(bars, counts):
                self.assertAlmostEqual(float(bar.get("width")), 400 * count / largest if largest else 0, places=6)

    def test_markdown_table_has_a_row_per_account_and_a_bold_total(self):
        done = self.report("-format", "markdown")
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.decode().split("\n")
        self.assertEqual(lines[0], "| Account | " + " | ".join(label for label, _ in CATEGORIES) + " |")
        self.assertEqual(lines[1], "| :-- |" + " --: |" * 8)
        for line, account in zip(lines[2:], self.counted):
            self.assertEqual(line, f"| {account} | " + " | ".join(map(str, self.category_counts(account, None))) + " |")
        self.assertEqual(
            lines[2 + len(self.counted)],
            "| **Total** | " + " | ".join(f"**{v}**" for v in self.category_counts(None, None)) + " |",
        )

    def test_an_interrupted_run_is_read_up_to_its_last_complete_record(self):
        log = self.scan.run_log
        last_lf = log.rindex(b"\n", 0, len(log) - 1)
        cut = log[: last_lf + 1 + 10]  # ten bytes into the last record
        complete_lines = log[: last_lf + 1].count(b"\n")
        done = run_report(["-format", "csv", "-"], self.dir, stdin=cut)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(
            f"aws-tallyvane-report: standard input:{complete_lines + 1}: warning: the last record is incomplete "
            f"(the run was cut short?); read up to line {complete_lines}\n".encode(),
            done.stderr,
        )
        last = next(csv.reader([log[last_lf + 1 :].decode()]))
        records = list(csv.reader(io.StringIO(done.stdout.decode(), newline="")))
        category = next(i for i, (_, classes) in enumerate(CATEGORIES) if last[2] in classes)
        self.assertEqual(int(records[-1][1 + category]), self.category_counts(None, None)[category] - int(last[3]))


def _read_or_eof(fd: int) -> bytes:
    """The next bytes of a pseudo-terminal; b"" once its other side is closed (EIO on Linux)."""
    try:
        return os.read(fd, 65536)
    except OSError:
        return b""


class ReportOnSmallRunLogs(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="tv-report-small-"))
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_bad_run_logs_fail_with_status_1_naming_file_and_line(self):
        cases = [
            (None, "aws-tallyvane-report: open aws-tallyvane.csv: no such file or directory\n"),
            (b"1,r,AWS::S3::Bucket,1\n1,r,AWS::S3::Bucket\n",
             "aws-tallyvane-report: aws-tallyvane.csv:2: a record of 3 fields; a run log record has 1 (a message) "
             "or 4 (account, region, resource type, count)\n"),
            (b"\"a\nb\"\n1,r,AWS::S3::Bucket,2.5\n",
             "aws-tallyvane-report: aws-tallyvane.csv:3: count \"2.5\" is not a whole number\n"),
            (b"1,r,AWS::S3::Bu\"cket,1\n",
             "aws-tallyvane-report: aws-tallyvane.csv:1: a double quote inside a field that is not quoted\n"),
        ]
        for content, error in cases:
            with self.subTest(error=error):
                log = self.dir / RUN_LOG
                log.unlink(missing_ok=True)
                if content is not None:
                    log.write_bytes(content)
                done = run_report([], self.dir)
                self.assertEqual((done.returncode, done.stdout, done.stderr.decode()), (1, b"", error))

    def test_an_unknown_resource_type_is_listed_with_a_warning(self):
        (self.dir / "run.csv").write_bytes(b"1,r,AWS::S3::Bucket,1\n1,r,AWS::New::Thing,5\n")
        done = run_report(["run.csv"], self.dir)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(
            done.stderr,
            b"aws-tallyvane-report: run.csv:2: warning: unknown resource type \"AWS::New::Thing\": its counts are "
            b"listed apart and added to no category\n",
        )
        self.assertTrue(
            done.stdout.endswith(b"Resource types added to no category: 1\n  AWS::New::Thing: 5 in 1 record, the first on line 2\n")
        )

    def test_command_line_errors_exit_2_and_help_exits_0_with_the_usage_on_stderr(self):
        for args, status, first_line in [
            (["-format", "pdf"], 2, "invalid value \"pdf\" for flag -format: want table, csv, markdown or html"),
            (["-by"], 2, "flag needs an argument: -by"),
            (["a.csv", "b.csv"], 2, "unexpected argument after the run log: \"b.csv\" (options come before the run log)"),
            (["-h"], 0, f"Usage of {report_path()}:"),
        ]:
            with self.subTest(args=args):
                done = run_report(args, self.dir)
                self.assertEqual(done.returncode, status)
                self.assertEqual(done.stdout, b"")
                lines = done.stderr.decode().split("\n")
                self.assertEqual(lines[0], first_line)
                self.assertIn("  -format string", lines)
        self.assertEqual(list(self.dir.iterdir()), [])

    def test_tables_are_coloured_on_a_terminal_as_the_scans_are(self):
        (self.dir / RUN_LOG).write_bytes(b"1,r,AWS::S3::Bucket,1\n")
        for env, coloured in [({}, True), ({"NO_COLOR": "1"}, False), ({"TERM": "dumb"}, False)]:
            with self.subTest(env=env):
                controller, terminal = pty.openpty()
                try:
                    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm", **env}
                    done = subprocess.run([str(report_path())], cwd=self.dir, stdout=terminal, stderr=subprocess.PIPE,
                                          env=environment, timeout=60)
                    os.close(terminal)
                    terminal = -1
                    output = b""
                    while chunk := _read_or_eof(controller):
                        output += chunk
                finally:
                    os.close(controller)
                    if terminal >= 0:
                        os.close(terminal)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(output.startswith(b"\x1b[32;4mAccount   "), coloured, output)
                self.assertEqual(b"\x1b[33mTotal     \x1b[0m" in output, coloured, output)
                self.assertEqual(b"\x1b[33mStorage Buckets             \x1b[0m1" in output, coloured, output)
                self.assertEqual(b"\x1b" in output, coloured, output)

    def test_a_full_output_device_fails_with_status_1(self):
        (self.dir / RUN_LOG).write_bytes(b"1,r,AWS::S3::Bucket,1\n")
        with open("/dev/full", "wb") as full:
            done = subprocess.run([str(report_path())], cwd=self.dir, stdout=full, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, b"aws-tallyvane-report: write standard output: no space left on device\n")


if __name__ == "__main__":
    unittest.main()
