"""aws-tallyvane-report on the run log of a real organization scan of the emulated AWS: its tables
against the scan's own totals table, each format, the message summary; and on small run logs: its
errors and warnings, its colours on a real pseudo-terminal and a full output device."""

from __future__ import annotations

import csv
import io
import json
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

from e2e_support import CATEGORIES, RUN_LOG, Emulator, classes_for, run_tool, scenarios, split_duration, tool_launcher

VOID_ELEMENTS = {"meta", "br", "img", "link", "input", "hr"}
# What a count of each resource type is, as the report shows the type to a reader.
COUNTED = {
    "AWS::S3::Bucket": "S3 buckets", "AWS::EKS::Cluster": "EKS hosts", "AWS::ECR::Repository": "ECR images",
    "AWS::ECR::PublicRepository": "ECR Public images", "AWS::RDS::DBInstance": "RDS database instances",
    "AWS::DynamoDB::Table": "DynamoDB tables", "AWS::EC2::Volume": "EBS volumes", "AWS::EFS::FileSystem": "EFS file systems",
    "AWS::ECS::Cluster": "ECS running containers", "AWS::Lambda::Function": "Lambda functions",
    "AWS::EC2::Instance": "EC2 instances",
}


def openpyxl():
    """Debian's python3-openpyxl (scripts/setup.sh), also when the python3 running the tests is not Debian's."""
    try:
        import openpyxl as module
    except ImportError:
        import sys

        sys.path.append("/usr/lib/python3/dist-packages")
        import openpyxl as module
    return module


def report_path() -> Path:
    return Path(os.environ.get("TV_BINARY_DIR", Path(__file__).resolve().parents[2] / "build")) / "aws-tallyvane-report"


def report_command() -> list[str]:
    """The report program, behind the launcher of a program of another architecture when one is set."""
    return [*tool_launcher(), str(report_path())]


def run_report(args: list[str], cwd: Path, stdin: bytes | None = None, env: dict[str, str] | None = None):
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", **(env or {})}
    return subprocess.run([*report_command(), *args], cwd=cwd, input=stdin, capture_output=True, env=environment, timeout=60)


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
        cls.regions = len(cls.org.regions)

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

    def scan_totals(self) -> list[str]:
        """The counts of the scan's own totals table, in category order."""
        before, _ = split_duration(self.scan.stdout)
        lines = before[before.index(b"ResourceType") :].decode().splitlines()[1:9]
        return [line.split()[-1] for line in lines]

    def expected_row(self, account: str) -> list[str]:
        """An account's row as the table prints it: counts with separators, denied categories marked."""
        if account == self.org.no_role_id:
            return ["0*"] * 9
        denied = {label for label, classes in CATEGORIES if any(c in self.org.limited_denied_classes for c in classes)}
        counts = self.category_counts(account, None)
        marks = ["*" if account == self.org.limited_id and label in denied else "" for label, _ in CATEGORIES]
        cells = [f"{n:,}{m}" for n, m in zip(counts, marks)]
        return cells + [f"{sum(counts):,}{'*' if any(marks) else ''}"]

    def test_table_shows_coverage_first_then_rows_biggest_first_with_marks(self):
        done = self.report()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, b"")
        text = done.stdout.decode()
        lines = text.split("\n")
        for line in lines:
            self.assertFalse(line.endswith(" "), line)
        regions, denied = self.regions, len(self.org.limited_denied_classes)
        accounts = len(self.swept)
        self.assertEqual(lines[:4], [
            "Coverage: INCOMPLETE; the totals leave out what could not be counted.",
            f"  Accounts ({accounts}): {accounts - 2} counted completely, 1 partly, 1 not at all",
            f"  Account-region pairs ({accounts * regions}): {(accounts - 2) * regions} counted completely, "
            f"{regions} partly, {regions} not at all",
            f"  Failed counts: {denied * regions} ("
            + "; ".join(f"{COUNTED[c]} ({c}): {regions}" for c in sorted(self.org.limited_denied_classes)) + ")",
        ])
        self.assertIn("* after a count: incomplete;", text)
        self.assertIn('"(not scanned)" after a row\'s key: none of its regions could be scanned.', text)

        header = lines.index(next(l for l in lines if l.startswith("Account ")))
        self.assertEqual(re.split(r" {3,}", lines[header]), ["Account", *(label for label, _ in CATEGORIES), "Total"])
        rows = [re.split(r" {2,}", l.strip()) for l in lines[header + 1 : header + 2 + len(self.swept)]]
        self.assertEqual(rows[-1][0], "Total")
        body = rows[:-1]
        totals = [int(r[-1].rstrip("*").replace(",", "")) for r in body]
        self.assertEqual(totals, sorted(totals, reverse=True), "biggest first")
        by_account = {r[0].removesuffix(" (not scanned)"): r[1:] for r in body}
        self.assertEqual(sorted(by_account), sorted(self.swept), "the account without its role is a row too")
        self.assertTrue(any(r[0] == f"{self.org.no_role_id} (not scanned)" for r in body))
        for account in self.swept:
            self.assertEqual(by_account[account], self.expected_row(account), account)
        self.assertEqual([c.rstrip("*").replace(",", "") for c in rows[-1][1:9]], self.scan_totals())
        # The per-category totals block repeats the scan's own totals table, right-aligned.
        block = text[text.index("ResourceType") :].split("\n")[1:9]
        self.assertEqual([l.split()[-1].rstrip("*").replace(",", "") for l in block], self.scan_totals())

    def test_every_grouping_has_the_scans_totals_in_its_total_row(self):
        total = self.scan_totals()
        swept = sorted(self.swept)
        for by, keys in [
            ("account", [[a] for a in swept]),
            ("region", [[r] for r in sorted(self.org.regions)]),
            ("account,region", [[a, r] for a in swept for r in sorted(self.org.regions)]),
        ]:
            with self.subTest(by=by):
                done = self.report("-by", by, "-format", "csv", "-sort", "key", "-total", RUN_LOG)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(b"\r\n", done.stdout)
                records = list(csv.reader(io.StringIO(done.stdout.decode(), newline="")))
                width = len(keys[0])
                self.assertEqual(records[0][width:], [label for label, _ in CATEGORIES] + ["Total", "Coverage", "Incomplete"])
                self.assertEqual([r[:width] for r in records[1:-1]], keys)
                for record in records[1:-1]:
                    account = record[0] if by.startswith("account") else None
                    region = record[width - 1] if by.endswith("region") else None
                    expected = [0] * 8 if account == self.org.no_role_id else self.category_counts(account, region)
                    cells = [str(v) for v in expected] + [str(sum(expected))]
                    if region not in (None, "us-east-1"):
                        cells[0] = ""  # buckets are counted in the us-east-1 scan alone: not applicable elsewhere
                    self.assertEqual(record[width : width + 9], cells)
                    coverage = ("none" if account == self.org.no_role_id
                                else "partial" if account in (None, self.org.limited_id) else "complete")
                    self.assertEqual(record[-2], coverage, record)
                self.assertEqual(records[-1][: width + 8], ["Total", *[""] * (width - 1), *total])

    def test_json_carries_the_same_counts_coverage_and_messages(self):
        done = self.report("-format", "json", "-sort", "key")
        self.assertEqual(done.returncode, 0, done.stderr)
        document = json.loads(done.stdout)
        self.assertEqual([r["account"] for r in document["rows"]], sorted(self.swept))
        self.assertEqual([document["total"]["counts"][label] for label, _ in CATEGORIES], [int(t) for t in self.scan_totals()])
        no_role = next(r for r in document["rows"] if r["account"] == self.org.no_role_id)
        self.assertEqual(no_role["coverage"], "none")
        self.assertEqual(document["coverage"]["accounts"]["none"], 1)
        self.assertEqual(document["messages"]["byKind"]["Failed credentials"], self.regions)
        self.assertNotIn("texts", document["messages"])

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
        total = [td.text for td in root.find(".//table/tfoot/tr")]
        self.assertEqual([t.rstrip("*").replace(",", "") for t in total[1:9]], self.scan_totals())
        charts = root.findall(".//section[@class='chart']")
        self.assertEqual([c.find("h3").text for c in charts], [label for label, _ in CATEGORIES])
        marked = {account: [c.endswith("*") for c in self.expected_row(account)] for account in self.counted}
        for column, (chart, counts) in enumerate(zip(charts, zip(*[self.category_counts(a, None) for a in self.counted]))):
            bars = {b.find("title").text.split(": ")[0]: b for b in chart.findall("svg/rect")}
            largest = max(counts)
            if largest == 0:
                self.assertIsNone(chart.find("svg"), "a chart of nothing but zeros is not drawn")
                continue
            for account, count in zip(self.counted, counts):
                mark = "*" if marked[account][column] else ""
                self.assertEqual(bars[account].find("title").text, f"{account}: {count:,}{mark}")
                self.assertEqual("incomplete" in bars[account].get("class").split(), bool(mark))
                self.assertAlmostEqual(float(bars[account].get("width")), 400 * count / largest if largest else 0, places=6)

    def test_the_workbook_reads_back_with_text_keys_number_counts_and_a_total_row_apart(self):
        out = Path(tempfile.mkdtemp(prefix="tv-report-xlsx-"))
        self.addCleanup(shutil.rmtree, out, True)
        done = self.report("-format", "xlsx", "-v", "-sort", "key", "-o", str(out / "sizing.xlsx"), str(self.dir / RUN_LOG))
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        self.assertEqual([p.name for p in out.iterdir()], ["sizing.xlsx"])
        book = openpyxl().load_workbook(out / "sizing.xlsx")
        cached = openpyxl().load_workbook(out / "sizing.xlsx", data_only=True)  # the formulas' values as written
        self.assertEqual(book.sheetnames, ["Breakdown", "Coverage"])

        sheet = book["Breakdown"]
        rows = list(sheet.iter_rows(values_only=True))
        self.assertEqual(list(rows[0]), ["Account", *(label for label, _ in CATEGORIES), "Total", "Coverage", "Incomplete"])
        self.assertEqual(sheet.freeze_panes, "B2")
        count = len(self.swept)
        self.assertEqual(sheet.auto_filter.ref, f"A1:L{count + 1}")
        body = rows[1 : count + 1]
        self.assertEqual([r[0] for r in body], sorted(self.swept))
        denied = [label for label, classes in CATEGORIES if any(c in self.org.limited_denied_classes for c in classes)]
        for row in body:
            account = row[0]
            self.assertIsInstance(account, str)
            expected = [0] * 8 if account == self.org.no_role_id else self.category_counts(account, None)
            self.assertEqual(list(row[1:10]), expected + [sum(expected)], account)
            self.assertTrue(all(type(v) is int for v in row[1:10]), row)
            coverage = "none" if account == self.org.no_role_id else "partial" if account == self.org.limited_id else "complete"
            self.assertEqual(row[10], coverage)
            if account == self.org.limited_id:
                self.assertEqual(row[11], "; ".join(denied))
        self.assertEqual(rows[count + 1], (None,) * 12, "a blank row sets the total apart")
        total = rows[count + 2]
        self.assertEqual(total[0], "Total")
        self.assertEqual(list(total[1:10]), [f"=SUM({c}2:{c}{count + 1})" for c in "BCDEFGHIJ"])
        cached_total = list(cached["Breakdown"].iter_rows(min_row=count + 3, values_only=True))[0]
        self.assertEqual([str(v) for v in cached_total[1:9]], self.scan_totals())
        self.assertTrue(sheet.cell(count + 3, 2).font.b)

        notes = [r[0] for r in book["Coverage"].iter_rows(values_only=True) if r[0]]
        self.assertEqual(notes[0], "Coverage: INCOMPLETE; the totals leave out what could not be counted.")
        self.assertIn(f"Run log: {RUN_LOG}", notes)
        self.assertTrue(any(n.startswith("Generated ") and n.endswith(" UTC") for n in notes), notes)
        self.assertIn("Failed credentials", [n.strip() for n in notes])
        self.assertEqual(sum(1 for n in notes if n.strip().startswith("line ") and "Failed to get credentials" in n),
                         self.regions)

    def test_by_type_says_what_each_type_counts_and_csv_keeps_the_type_apart(self):
        table = self.report("-by", "type")
        self.assertEqual(table.returncode, 0, table.stderr)
        shown = {re.split(r" {2,}", line)[0] for line in table.stdout.decode().splitlines()}
        for counter_class, counted in COUNTED.items():
            self.assertIn(f"{counted} ({counter_class})", shown)
        done = self.report("-by", "type", "-format", "csv")
        records = list(csv.reader(io.StringIO(done.stdout.decode(), newline="")))
        self.assertEqual(records[0][:4], ["Resource type", "What is counted", "Category", "Count"])
        self.assertEqual({r[0]: r[1] for r in records[1:]}, COUNTED)

    def test_by_region_buckets_outside_us_east_1_are_not_applicable_and_failures_there_stay_marked(self):
        done = self.report("-by", "region", "-sort", "key")
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.decode().splitlines()
        self.assertIn('"-" in place of a count: not applicable; S3 buckets and ECR Public images are counted in the '
                      "us-east-1 scan alone, for the whole account, so no other region has any to count.", lines)
        rows = {cells[0]: cells[1:] for cells in (re.split(r" {2,}", l.strip()) for l in lines) if cells[0] in self.org.regions}
        self.assertEqual(set(rows), set(self.org.regions))
        for region, cells in rows.items():
            if region == "us-east-1":
                # The account without its role was not scanned there either: its buckets are missing.
                self.assertTrue(cells[0].endswith("*"), cells)
            else:
                self.assertEqual(cells[0], "-", region)

    def test_a_title_heads_the_markdown_page_and_workbook_as_text(self):
        title = "Acme <EMEA> & *Co*"
        markdown = self.report("-format", "markdown", "-title", title)
        self.assertEqual(markdown.returncode, 0, markdown.stderr)
        self.assertTrue(markdown.stdout.startswith(b"# Acme \\<EMEA\\> \\& \\*Co\\*\n\n"), markdown.stdout[:80])
        page = self.report("-format", "html", "-title", title)
        self.assertIn(b"<h1>Acme &lt;EMEA&gt; &amp; *Co*</h1>", page.stdout)
        out = Path(tempfile.mkdtemp(prefix="tv-report-title-"))
        self.addCleanup(shutil.rmtree, out, True)
        done = self.report("-format", "xlsx", "-title", title, "-o", str(out / "t.xlsx"), str(self.dir / RUN_LOG))
        self.assertEqual(done.returncode, 0, done.stderr)
        book = openpyxl().load_workbook(out / "t.xlsx")
        self.assertEqual(book.properties.title, title)
        breakdown = book["Breakdown"]
        self.assertEqual(breakdown["A1"].value, title)
        self.assertEqual(breakdown["A2"].value, "Account")
        self.assertEqual(breakdown.freeze_panes, "B3")
        self.assertEqual(book["Coverage"]["A1"].value, title)
        refused = self.report("-format", "json", "-title", title)
        self.assertEqual(refused.returncode, 2)
        self.assertTrue(refused.stderr.startswith(b"-title is for the html, markdown and xlsx formats\n"))

    def test_the_workbook_marks_what_its_legends_explain(self):
        out = Path(tempfile.mkdtemp(prefix="tv-report-marks-"))
        self.addCleanup(shutil.rmtree, out, True)
        done = self.report("-format", "xlsx", "-by", "account,region", "-o", str(out / "m.xlsx"), str(self.dir / RUN_LOG))
        self.assertEqual(done.returncode, 0, done.stderr)
        book = openpyxl().load_workbook(out / "m.xlsx")
        sheet = book["Breakdown"]
        rows = list(sheet.iter_rows())
        header = [c.value for c in rows[0]]
        incomplete_column, coverage_column = header.index("Incomplete"), header.index("Coverage")
        data = [r for r in rows[1:] if r[0].value and r[0].value.isdigit()]
        seen = set()
        for row in data:
            marked = {header[i] for i, c in enumerate(row[2:11], 2) if c.number_format == '#,##0"*"'}
            named = set(filter(None, (row[incomplete_column].value or "").split("; ")))
            self.assertEqual(marked - {"Total"}, named, row[0].value)
            if marked:
                seen.add("*")
            if row[coverage_column].value == "none":
                seen.add("none")
            if row[2].value == "-":
                self.assertNotEqual(row[1].value, "us-east-1")
                seen.add("-")
            else:
                self.assertIsInstance(row[2].value, int)
        self.assertEqual(seen, {"*", "none", "-"})
        below = [r[0].value for r in rows[len(data) + 1 :] if r[0].value and r[0].value != "Total"]
        coverage_notes = [r[0] for r in book["Coverage"].iter_rows(values_only=True) if r[0]]
        self.assertEqual(len(below), 3, below)
        self.assertTrue(below[0].startswith("* after a count (its cell shaded): incomplete;"), below)
        self.assertTrue(below[1].startswith('Coverage "none":'), below)
        self.assertTrue(below[2].startswith('"-" in place of a count: not applicable;'), below)
        for line in below:
            self.assertIn(line, coverage_notes)

    def test_markdown_table_has_a_row_per_account_and_a_bold_total(self):
        done = self.report("-format", "markdown", "-sort", "key")
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.decode().split("\n")
        header = lines.index("| Account | " + " | ".join(label for label, _ in CATEGORIES) + " | Total |")
        self.assertEqual(lines[header + 1], "| :-- |" + " --: |" * 9)
        for line, account in zip(lines[header + 2 :], sorted(self.swept)):
            key = f"{account} (not scanned)" if account == self.org.no_role_id else account
            cells = [c.replace("*", "\\*") for c in self.expected_row(account)]
            self.assertEqual(line, f"| {key} | " + " | ".join(cells) + " |")
        self.assertTrue(lines[header + 2 + len(self.swept)].startswith("| **Total** | "))

    def test_an_interrupted_run_is_read_up_to_its_last_complete_record(self):
        log = self.scan.run_log
        last_lf = log.rindex(b"\n", 0, len(log) - 1)
        cut = log[: last_lf + 1 + 10]  # ten bytes into the last record
        complete_lines = log[: last_lf + 1].count(b"\n")
        done = run_report(["-format", "csv", "-total", "-"], self.dir, stdin=cut)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(
            f"aws-tallyvane-report: standard input:{complete_lines + 1}: warning: the last record is incomplete "
            f"(the run was cut short?); read up to line {complete_lines}\n".encode(),
            done.stderr,
        )
        last = next(csv.reader([log[last_lf + 1 :].decode()]))
        records = list(csv.reader(io.StringIO(done.stdout.decode(), newline="")))
        category = next(i for i, (_, classes) in enumerate(CATEGORIES) if last[2] in classes)
        self.assertEqual(int(records[-1][1 + category]), int(self.scan_totals()[category]) - int(last[3]))


MEMORY_BOUND_MIB = 32


def run_fed(command: list[str], cwd: Path, feed) -> tuple[int, bytes, bytes]:
    """Runs `command` while a thread writes `feed` = (where, prefix, chunk, total bytes or None for
    endless): the prefix, then the chunk over and over, into standard input ("-") or a FIFO, until
    the program stops reading. Returns the exit status, standard output and standard error."""
    import threading

    def pipe():
        read_end, write_end = os.pipe()
        return read_end, write_end

    out_r, out_w = pipe()
    err_r, err_w = pipe()
    in_r, in_w = pipe() if feed and feed[0] == "-" else (os.open(os.devnull, os.O_RDONLY), None)
    actions = [(os.POSIX_SPAWN_DUP2, in_r, 0), (os.POSIX_SPAWN_DUP2, out_w, 1), (os.POSIX_SPAWN_DUP2, err_w, 2)]
    old_cwd = os.getcwd()
    os.chdir(cwd)
    try:
        pid = os.posix_spawn(command[0], command, {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"},
                             file_actions=actions)
    finally:
        os.chdir(old_cwd)
    for fd in (in_r, out_w, err_w):
        os.close(fd)

    def write():
        where, prefix, chunk, total = feed
        block = chunk * max(1, (1 << 16) // len(chunk))
        try:
            with (os.fdopen(in_w, "wb") if where == "-" else open(where, "wb")) as out:
                out.write(prefix)
                sent = len(prefix)
                while total is None or sent < total:
                    out.write(block)
                    sent += len(block)
        except OSError:
            pass

    outputs = {}

    def drain(name, fd):
        with os.fdopen(fd, "rb") as stream:
            outputs[name] = stream.read()

    threads = [threading.Thread(target=drain, args=(n, fd)) for n, fd in (("out", out_r), ("err", err_r))]
    if feed:
        threads.append(threading.Thread(target=write, daemon=True))
    for thread in threads:
        thread.start()
    _, status = os.waitpid(pid, 0)
    if feed and feed[0] != "-":
        # A writer still waiting to open a FIFO that nobody reads: open and close the read end.
        try:
            os.close(os.open(feed[0], os.O_RDONLY | os.O_NONBLOCK))
        except OSError:
            pass
    for thread in threads:
        thread.join(timeout=60)
    return os.waitstatus_to_exitcode(status), outputs["out"], outputs["err"]


def generated_run_log(accounts: int, regions: int) -> bytes:
    """A run log as a scan of `accounts` accounts in `regions` regions writes it, with uneven sizes."""
    import random

    rng = random.Random(11)
    region_names = [f"xx-test-{i}" for i in range(regions)]
    classes = sorted(c for _, classes in CATEGORIES for c in classes)
    out = []
    for i in range(accounts):
        account = f"{100000000000 + 7919 * i:012d}"
        size = rng.choice([0, 1, 2, 5, 40, 1200])
        for region in region_names:
            for counter_class in classes:
                out.append(f"{account},{region},{counter_class},{rng.randrange(size + 1)}\n")
    return "".join(out).encode()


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
        shape = "a run log record has 1 (a message) or 4 (account, region, resource type, count)"
        cases = [
            (None, "aws-tallyvane-report: open aws-tallyvane.csv: no such file or directory\n"),
            (b"", "aws-tallyvane-report: aws-tallyvane.csv: no run-log record: the file is empty (a scan that ended "
                  "early leaves an empty run log)\n"),
            (b"Dear customer\nplease find the figures attached.\n",
             "aws-tallyvane-report: aws-tallyvane.csv: no run-log record: not a run log of aws-tallyvane (2 records, "
             "none of them a count or a message of the scan)\n"),
            (b"Account;Region;Type;Count\n111111111111;us-east-1;AWS::S3::Bucket;3\n",
             "aws-tallyvane-report: aws-tallyvane.csv: no run-log record: not a run log of aws-tallyvane (2 records, "
             "none of them a count or a message of the scan)\n"),
            (b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR",
             "aws-tallyvane-report: aws-tallyvane.csv:3: not a run log: a CR that is not followed by LF outside quotes\n"),
            (b"111111111111,r,AWS::S3::Bucket,1\n111111111111,r,AWS::S3::Bucket\n",
             f"aws-tallyvane-report: aws-tallyvane.csv:2: a record of 3 fields; {shape}\n"),
            (b"\"a\nb\"\n111111111111,r,AWS::S3::Bucket,2.5\n",
             "aws-tallyvane-report: aws-tallyvane.csv:3: not a run log: count \"2.5\" is not a whole number\n"),
            (b"111111111111,r,AWS::S3::Bu\"cket,1\n",
             "aws-tallyvane-report: aws-tallyvane.csv:1: not a run log: a double quote inside a field that is not quoted\n"),
        ]
        for content, error in cases:
            with self.subTest(error=error):
                log = self.dir / RUN_LOG
                log.unlink(missing_ok=True)
                if content is not None:
                    log.write_bytes(content)
                done = run_report([], self.dir)
                self.assertEqual((done.returncode, done.stdout, done.stderr.decode()), (1, b"", error))

    def test_hostile_inputs_end_in_a_clear_error_within_bounded_memory(self):
        """Each input is endless or enormous; the report stops at the first limit it meets, long
        before the input ends, in an address space limited to MEMORY_BOUND_MIB (four fields of at most
        1 MiB, a 64 KiB read buffer and the program itself fit in it; an allocation beyond would abort)."""
        shape = "a run log record has 1 (a message) or 4 (account, region, resource type, count)"
        fifo = self.dir / "fifo.csv"
        os.mkfifo(fifo)
        cases = [
            ("/dev/zero", ["/dev/zero"], None, "/dev/zero:1: not a run log: field longer than 1048576 bytes"),
            ("a FIFO of commas", [str(fifo)], (fifo, b"", b",", None),
             f"{fifo}:1: not a run log: a record of more than 4 fields; {shape}"),
            ("a 1 GiB field", ["-"], ("-", b"", b"x", 1 << 30), "standard input:1: not a run log: field longer than 1048576 bytes"),
            ("a quoted 1 GiB field", ["-"], ("-", b"\"", b"y\n", 1 << 30),
             "standard input:1: not a run log: field longer than 1048576 bytes"),
            ("a line of 64 Mi commas", ["-"], ("-", b"", b",", 64 << 20),
             f"standard input:1: not a run log: a record of more than 4 fields; {shape}"),
            ("64 Mi commas after a record", ["-"], ("-", b"111111111111,r,AWS::S3::Bucket,1\n", b",", 64 << 20),
             f"standard input:2: a record of more than 4 fields; {shape}"),
        ]
        for name, args, feed, error in cases:
            with self.subTest(input=name):
                limited = ["/usr/bin/prlimit", f"--as={MEMORY_BOUND_MIB << 20}", str(report_path()), *args]
                status, stdout, stderr = run_fed(limited, self.dir, feed)
                self.assertEqual((status, stdout, stderr.decode()), (1, b"", f"aws-tallyvane-report: {error}\n"))

    def test_several_logs_are_one_estate_and_a_count_twice_is_an_error_unless_latest(self):
        (self.dir / "a.csv").write_bytes(
            b"\"Failed to count AWS::EC2::Volume in account 111111111111, region r: api error Throttling\"\n"
            b"111111111111,r,AWS::EC2::Volume,0\n111111111111,r,AWS::S3::Bucket,2\n")
        (self.dir / "b.csv").write_bytes(b"222222222222,r,AWS::S3::Bucket,5\n111111111111,r,AWS::EC2::Volume,7\n")
        twice = run_report(["a.csv", "b.csv"], self.dir)
        self.assertEqual((twice.returncode, twice.stdout), (1, b""))
        self.assertEqual(twice.stderr.decode(),
                         "aws-tallyvane-report: b.csv:2: account \"111111111111\", region \"r\", type \"AWS::EC2::Volume\" is "
                         "counted a second time; the first count is at a.csv:1 (-latest keeps the later count)\n")
        concatenated = run_report(["-"], self.dir, stdin=(self.dir / "a.csv").read_bytes() + (self.dir / "b.csv").read_bytes())
        self.assertEqual(concatenated.returncode, 1)
        self.assertIn(b"standard input:5: account \"111111111111\"", concatenated.stderr)

        latest = run_report(["-latest", "-format", "json", "a.csv", "b.csv"], self.dir)
        self.assertEqual(latest.returncode, 0, latest.stderr)
        document = json.loads(latest.stdout)
        self.assertEqual(document["sources"], ["a.csv", "b.csv"])
        self.assertEqual({r["account"]: r["total"] for r in document["rows"]}, {"111111111111": 9, "222222222222": 5})
        self.assertTrue(document["coverage"]["complete"], "the later count replaced the failed one")

    def test_names_stand_beside_ids_and_a_bad_names_file_is_an_error(self):
        (self.dir / RUN_LOG).write_bytes(b"012345678901,r,AWS::S3::Bucket,3\n111111111111,r,AWS::S3::Bucket,1\n")
        (self.dir / "names.txt").write_bytes(b"012345678901\tPayments, EU\n")  # the AWS CLI's text output
        done = run_report(["-names", "names.txt", "-format", "csv"], self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        records = list(csv.reader(io.StringIO(done.stdout.decode(), newline="")))
        self.assertEqual([r[:3] for r in records], [["Account", "Name", "Storage Buckets"],
                                                    ["012345678901", "Payments, EU", "3"], ["111111111111", "", "1"]])
        (self.dir / "names.txt").write_bytes(b"012345678901,ok\n12345,short\n")
        bad = run_report(["-names", "names.txt"], self.dir)
        self.assertEqual((bad.returncode, bad.stdout), (1, b""))
        self.assertEqual(bad.stderr, b"aws-tallyvane-report: names.txt:2: account id \"12345\" has 5 digits, not twelve: "
                                     b"a spreadsheet may have dropped its leading zeros (keep the id column as text)\n")

    def test_a_large_estate_shows_its_biggest_accounts_first_and_top_sums_the_rest(self):
        log = self.dir / RUN_LOG
        log.write_bytes(generated_run_log(300, 17))
        full = json.loads(run_report(["-format", "json"], self.dir).stdout)
        totals = [r["total"] for r in full["rows"]]
        self.assertEqual(len(totals), 300)
        self.assertEqual(totals, sorted(totals, reverse=True))
        top = run_report(["-top", "10"], self.dir)
        self.assertEqual(top.returncode, 0, top.stderr)
        lines = top.stdout.decode().split("\n")
        header = next(i for i, l in enumerate(lines) if l.startswith("Account "))
        other = lines[header + 11]
        self.assertTrue(other.startswith("other (290 accounts)"), other)
        self.assertEqual(int(other.split()[-1].replace(",", "")), sum(totals[10:]))
        self.assertEqual(int(lines[header + 12].split()[-1].replace(",", "")), sum(totals))
        self.assertLessEqual(max(len(l) for l in lines), 200)

    def test_an_unknown_resource_type_is_listed_with_a_warning(self):
        (self.dir / "run.csv").write_bytes(b"111111111111,r,AWS::S3::Bucket,1\n111111111111,r,AWS::New::Thing,5\n")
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
            (["-format", "pdf"], 2, "invalid value \"pdf\" for flag -format: want table, csv, markdown, html, json or xlsx"),
            (["-by"], 2, "flag needs an argument: -by"),
            (["a.csv", "-v"], 2, "option \"-v\" after a run log (options come before the run logs)"),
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
        (self.dir / RUN_LOG).write_bytes(b"111111111111,r,AWS::S3::Bucket,1\n")
        for env, coloured in [({}, True), ({"NO_COLOR": "1"}, False), ({"TERM": "dumb"}, False)]:
            with self.subTest(env=env):
                controller, terminal = pty.openpty()
                try:
                    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm", **env}
                    done = subprocess.run(report_command(), cwd=self.dir, stdout=terminal, stderr=subprocess.PIPE,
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
                self.assertEqual(b"\n\x1b[32;4mAccount        " in output, coloured, output)
                self.assertEqual(b"\x1b[33mTotal          \x1b[0m" in output, coloured, output)
                self.assertEqual(b"\x1b[33mStorage Buckets             \x1b[0m    1" in output, coloured, output)
                self.assertEqual(b"\x1b" in output, coloured, output)

    def test_a_workbook_goes_to_a_file_or_a_pipe_but_never_to_a_terminal(self):
        (self.dir / RUN_LOG).write_bytes(b"012345678901,r,AWS::S3::Bucket,3\n")
        env = {"SOURCE_DATE_EPOCH": "1781679059"}
        controller, terminal = pty.openpty()
        try:
            refused = subprocess.run([str(report_path()), "-format", "xlsx"], cwd=self.dir, stdout=terminal,
                                     stderr=subprocess.PIPE, timeout=60)
        finally:
            os.close(terminal)
            os.close(controller)
        self.assertEqual(refused.returncode, 2)
        self.assertTrue(refused.stderr.startswith(b"-format xlsx writes a workbook, which a terminal cannot show: name "
                                                  b"its file with -o FILE (or redirect standard output)\n"), refused.stderr)
        piped = run_report(["-format", "xlsx"], self.dir, env=env)
        self.assertEqual((piped.returncode, piped.stderr), (0, b""))
        self.assertEqual(run_report(["-format", "xlsx", "-o", "a.xlsx"], self.dir, env=env).returncode, 0)
        self.assertEqual((self.dir / "a.xlsx").read_bytes(), piped.stdout, "the same workbook either way")
        sheet = openpyxl().load_workbook(io.BytesIO(piped.stdout))["Breakdown"]
        self.assertEqual(sheet["A2"].value, "012345678901")
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["a.xlsx", RUN_LOG])

    def test_o_replaces_its_file_whole_or_leaves_it_as_it_was(self):
        (self.dir / RUN_LOG).write_bytes(b"111111111111,r,AWS::S3::Bucket,1\n")
        (self.dir / "out.csv").write_bytes(b"the previous report\n")
        for output_format in ("csv", "xlsx", "html"):
            with self.subTest(format=output_format):
                failed = run_report(["-format", output_format, "-o", "out.csv", "missing.csv"], self.dir)
                self.assertEqual(failed.returncode, 1)
                self.assertEqual((self.dir / "out.csv").read_bytes(), b"the previous report\n")
        written = run_report(["-format", "csv", "-o", "out.csv"], self.dir)
        self.assertEqual((written.returncode, written.stdout), (0, b""))
        self.assertTrue((self.dir / "out.csv").read_bytes().startswith(b"Account,Storage Buckets,"))
        umask = os.umask(0)
        os.umask(umask)
        self.assertEqual((self.dir / "out.csv").stat().st_mode & 0o777, 0o666 & ~umask, "a new file's usual mode")
        for output_format in ("csv", "xlsx"):
            with self.subTest(format=output_format, to="/dev/full"):
                full = run_report(["-format", output_format, "-o", "/dev/full"], self.dir)
                self.assertEqual(full.returncode, 1)
                self.assertTrue(full.stderr.decode().split("\n")[-2].startswith("aws-tallyvane-report: write /dev/full: "),
                                full.stderr)
        missing = run_report(["-o", "no/such/dir/out.txt"], self.dir)
        self.assertEqual(missing.returncode, 1)
        self.assertEqual(missing.stderr, b"aws-tallyvane-report: write no/such/dir/out.txt: cannot make a temporary file in "
                                         b"no/such/dir: no such file or directory\n")
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), [RUN_LOG, "out.csv"], "no temporary file is left")

    def test_a_full_output_device_fails_with_status_1(self):
        (self.dir / RUN_LOG).write_bytes(b"111111111111,r,AWS::S3::Bucket,1\n")
        with open("/dev/full", "wb") as full:
            done = subprocess.run(report_command(), cwd=self.dir, stdout=full, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, b"aws-tallyvane-report: write standard output: no space left on device\n")


if __name__ == "__main__":
    unittest.main()
