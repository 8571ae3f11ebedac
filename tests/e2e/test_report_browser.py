"""The HTML report of a 300-account organization in a real browser: headless Chromium lays the page
out in a 1,280 px window, takes a picture of it and prints it to PDF. The page must fit the window
with every column of the breakdown in view, also with names of 60 characters (the breakdown scrolls
down inside its own box with its header row kept in view), each chart must fit a screen and carry
the table's marks, and the printout must hold the whole table, every name whole, and never split a
chart across pages.

Chromium comes from Debian (scripts/setup.sh browser). Without it the suite is skipped, exit 77,
except in CI (CI=true), where it fails. TV_KEEP_BROWSER_OUTPUT=DIR keeps the pictures and the PDF.
"""

from __future__ import annotations

import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from html.parser import HTMLParser
from pathlib import Path

from synthetic_run_log import REGIONS, account_id, synthetic_run_log
from test_report import report_path

SKIP = 77  # CTest's SKIP_RETURN_CODE for this suite
WINDOW = (1280, 900)
CATEGORY_LABELS = ["Storage Buckets", "Container Hosts", "Databases", "Non-OS Disks", "Serverless Containers",
                   "Serverless Functions", "Virtual Machines", "Container Registry Images"]
# Run in the page's copy only: writes what the browser laid out into the DOM that --dump-dom prints.
MEASURE = """<script>
(() => {
  const box = document.querySelector("div.breakdown");
  const header = box.querySelector("thead th");
  const before = box.getBoundingClientRect();
  box.scrollTop = box.scrollHeight;
  const headerWhenScrolled = header.getBoundingClientRect().top - box.getBoundingClientRect().top;
  document.body.setAttribute("data-measured", JSON.stringify({
    viewport: innerWidth,
    pageWidth: document.documentElement.scrollWidth,
    pageScrollWidth: document.scrollingElement.scrollWidth, pageClientWidth: document.scrollingElement.clientWidth,
    headers: [...box.querySelectorAll("thead th")].map(th => {
      const r = th.getBoundingClientRect();
      return {text: th.textContent, left: r.left, right: r.right};
    }),
    charts: [...document.querySelectorAll("section.chart")].map(section => ({
      title: section.querySelector("h3").textContent,
      bars: [...section.querySelectorAll("rect")].map(rect => ({
        classes: rect.getAttribute("class"), width: rect.getBoundingClientRect().width,
        label: rect.previousElementSibling.textContent,
        count: (() => {  // a cut bar has its gap between the bar and its count
          let next = rect.nextElementSibling;
          while (next.tagName !== "text") next = next.nextElementSibling;
          return next.textContent;
        })(),
      })),
    })),
    boxLeft: before.left, boxRight: before.right,
    boxClientWidth: box.clientWidth, tableWidth: box.querySelector("table").getBoundingClientRect().width,
    boxScrolledBy: box.scrollTop, headerWhenScrolled: headerWhenScrolled,
    chartHeights: [...document.querySelectorAll("section.chart")].map(s => s.getBoundingClientRect().height),
  }));
})();
</script>
</body>"""


def chromium() -> str | None:
    return shutil.which("chromium") or shutil.which("chromium-browser")


def png_size(path: Path) -> tuple[int, int]:
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return struct.unpack(">II", data[16:24])


def pdf_pages(path: Path) -> int:
    return len(re.findall(rb"/Type\s*/Page(?![s\w])", path.read_bytes()))


class Measured(HTMLParser):
    def __init__(self):
        super().__init__()
        self.value = None

    def handle_starttag(self, tag, attrs):
        if tag == "body":
            self.value = json.loads(dict(attrs)["data-measured"])


class HtmlReportInABrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = chromium()
        cls.dir = Path(tempfile.mkdtemp(prefix="tv-report-browser-"))
        cls.addClassCleanup(shutil.rmtree, cls.dir, True)
        logs = cls.dir / "scans" / "2026-12"
        logs.mkdir(parents=True)
        (logs / "aws-tallyvane.csv").write_bytes(synthetic_run_log(300, 17))
        (logs / "small.csv").write_bytes(synthetic_run_log(30, 17))
        names = "".join(f"{account_id(i)}\tWorkloads of the {i}th business unit, production and staging\n"
                        for i in range(300))
        (cls.dir / "names.txt").write_text(names)
        # The estate with failures of every kind: failed counts and pairs (the synthetic log's), and an
        # account whose every region failed, so it was never scanned; 60-character names.
        never = account_id(299)
        kept = [line for line in synthetic_run_log(300, 17).decode().splitlines(True) if not line.startswith(never)]
        kept += [f'"Failed to get credentials for account {never} in region {region}: failed to assume role: api '
                 f'error AccessDenied"\n' for region in REGIONS]
        # And a failed container count in the account with the most containers, so a drawn bar is incomplete.
        containers = {}
        for line in kept:
            fields = line.rstrip("\n").split(",")
            if len(fields) == 4 and fields[2] == "AWS::ECS::Cluster":
                containers[fields[0]] = containers.get(fields[0], 0) + int(fields[3])
        cls.most_containers = max(containers, key=containers.get)
        kept.append(f'"Failed to count AWS::ECS::Cluster in account {cls.most_containers}, region sa-east-1: api error '
                    f'AccessDeniedException: not authorized"\n')
        (cls.dir / "estate.csv").write_text("".join(kept))
        cls.long_names = {account_id(i): f"Unit {i:03d}: workloads of the estate, production & staging <all>"[:60]
                          for i in range(300)}
        assert {len(name) for name in cls.long_names.values()} == {60}
        (cls.dir / "long-names.csv").write_text("".join(f'{a},"{n}"\n' for a, n in cls.long_names.items()))

    def page(self, name: str, *args: str) -> Path:
        out = self.dir / name
        done = subprocess.run([str(report_path()), "-format", "html", "-o", str(out), *args], capture_output=True,
                              env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SOURCE_DATE_EPOCH": "1781679059"},
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return out

    def run_browser(self, *args: str) -> subprocess.CompletedProcess:
        profile = tempfile.mkdtemp(dir=self.dir, prefix="profile-")
        done = subprocess.run([self.browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                               "--no-first-run", f"--user-data-dir={profile}", *args],
                              capture_output=True, timeout=180, env={**os.environ, "HOME": profile})
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace")[-2000:])
        return done

    def measure(self, page: Path) -> dict:
        probe = page.with_name(page.stem + "-measured.html")
        probe.write_text(page.read_text().replace("</body>", MEASURE, 1))
        done = self.run_browser(f"--window-size={WINDOW[0]},{WINDOW[1]}", "--dump-dom", probe.as_uri())
        parser = Measured()
        parser.feed(done.stdout.decode())
        self.assertIsNotNone(parser.value, "the browser ran no script")
        return parser.value

    def keep(self, *files: Path) -> None:
        if keep := os.environ.get("TV_KEEP_BROWSER_OUTPUT"):
            for file in files:
                shutil.copy(file, keep)

    def test_the_page_fits_a_1280_px_window_and_the_table_scrolls_in_its_box(self):
        for name, args in [("plain.html", []), ("names.html", ["-names", str(self.dir / "names.txt")])]:
            with self.subTest(page=name):
                page = self.page(name, *args, str(self.dir / "scans" / "2026-12" / "aws-tallyvane.csv"))
                text = page.read_text()
                self.assertIn("<p class=\"meta\">Run log: <code>aws-tallyvane.csv</code></p>", text)
                self.assertNotIn(str(self.dir), text)
                self.assertIn("Generated 2026-06-17 06:50 UTC", text)
                self.assertLess(text.index("<h2>Summary</h2>"), text.index("<h2>Coverage</h2>"))
                self.assertLess(text.index("<h2>Coverage</h2>"), text.index("<table>\n<thead>"))

                measured = self.measure(page)
                self.assertEqual(measured["viewport"], WINDOW[0])
                self.assertLessEqual(measured["pageWidth"], WINDOW[0], measured)
                self.assertGreaterEqual(measured["boxLeft"], 0)
                self.assertLessEqual(measured["boxRight"], WINDOW[0], measured)
                # 300 rows are taller than the window: the box scrolls and its header row stays on top.
                self.assertGreater(measured["boxScrolledBy"], 1000, measured)
                self.assertLessEqual(abs(measured["headerWhenScrolled"]), 2, measured)
                # Every column is in view, names or not: nothing scrolls sideways.
                self.assertLessEqual(measured["tableWidth"], measured["boxClientWidth"], measured)
                self.assertEqual(len(measured["chartHeights"]), 8)
                for height in measured["chartHeights"]:
                    self.assertLess(height, WINDOW[1] * 0.6, measured)

                shot = self.dir / (page.stem + ".png")
                self.run_browser(f"--window-size={WINDOW[0]},2400", f"--screenshot={shot}", page.as_uri())
                self.assertEqual(png_size(shot), (WINDOW[0], 2400))
                self.keep(shot)

    def test_the_estate_with_failures_and_long_names_fits_and_its_charts_keep_the_tables_marks(self):
        page = self.page("estate.html", "-names", str(self.dir / "long-names.csv"), "-title", "Acme & Co <EMEA>",
                         str(self.dir / "estate.csv"))
        measured = self.measure(page)
        self.assertLessEqual(measured["pageScrollWidth"], measured["pageClientWidth"], "no sideways scroll")
        self.assertLessEqual(measured["tableWidth"], measured["boxClientWidth"], measured)
        headers = [h["text"] for h in measured["headers"]]
        self.assertEqual(headers, ["Account", "Name", *CATEGORY_LABELS, "Total"])
        for header in measured["headers"]:
            self.assertGreaterEqual(header["left"], measured["boxLeft"], header)
            self.assertLessEqual(header["right"], measured["boxRight"], header)

        charts = {chart["title"]: chart["bars"] for chart in measured["charts"]}
        self.assertEqual(list(charts), CATEGORY_LABELS)
        for title, bars in charts.items():
            shown, rest = bars[:-1], bars[-1]
            self.assertEqual(len(shown), 15, title)
            self.assertTrue(rest["label"].startswith("other (285 accounts)"), rest)
            self.assertIn("rest", rest["classes"].split())
            # The fifteen set the scale; the rest, several times larger, is drawn cut at full length.
            self.assertAlmostEqual(max(b["width"] for b in shown), 400, delta=1, msg=title)
            for bar in shown:
                account = re.fullmatch(r".* \((\d{12})\)", bar["label"]).group(1)
                self.assertTrue(bar["label"].startswith(self.long_names[account][:20]), bar)
                self.assertEqual(bar["count"].endswith("*"), "incomplete" in bar["classes"].split(), bar)
            # The account never scanned is in every rest, so every rest is incomplete.
            self.assertTrue(rest["count"].endswith("*"), rest)
            self.assertIn("incomplete", rest["classes"].split())
        first = charts["Serverless Containers"][0]
        self.assertTrue(first["label"].endswith(f"({self.most_containers})"), first)
        self.assertTrue(first["count"].endswith("*"), first)
        self.assertIn("incomplete", first["classes"].split())

        shot = self.dir / "estate.png"
        self.run_browser(f"--window-size={WINDOW[0]},{WINDOW[1]}", f"--screenshot={shot}", page.as_uri())
        self.keep(shot)

        pdf = self.dir / "estate.pdf"
        self.run_browser("--no-pdf-header-footer", f"--print-to-pdf={pdf}", page.as_uri())
        self.keep(pdf)
        text = subprocess.run(["pdftotext", "-raw", str(pdf), "-"], capture_output=True, check=True).stdout.decode()
        printed = re.sub(r"\s+", "", text)
        self.assertIn("Acme&Co<EMEA>", printed)
        missing = [n for n in self.long_names.values() if re.sub(r"\s+", "", n) not in printed]
        self.assertEqual(missing, [], "every name is printed whole")
        self.assertIn(f"{account_id(299)}(notscanned)", printed)

    def test_the_printout_holds_the_whole_table_and_keeps_each_chart_on_one_page(self):
        pages = {}
        for log in ("aws-tallyvane.csv", "small.csv"):
            page = self.page(log.replace(".csv", ".html"), str(self.dir / "scans" / "2026-12" / log))
            pdf = self.dir / (page.stem + ".pdf")
            self.run_browser("--no-pdf-header-footer", f"--print-to-pdf={pdf}", page.as_uri())
            pages[log] = pdf_pages(pdf)
            self.keep(pdf)
            if log == "aws-tallyvane.csv":
                printed = pdf
        # The 270 more rows print on pages of their own (the scrolling box opens out on paper), and
        # the charts of the top accounts take a few pages, not one bar per account.
        self.assertGreaterEqual(pages["aws-tallyvane.csv"] - pages["small.csv"], 4, pages)
        self.assertLessEqual(pages["aws-tallyvane.csv"], 14, pages)

        text = subprocess.run(["pdftotext", "-layout", str(printed), "-"], capture_output=True, check=True).stdout.decode()
        page_texts = text.split("\f")
        self.assertEqual(len([t for t in page_texts if t.strip()]), pages["aws-tallyvane.csv"])
        rows_seen = set()
        for page_text in page_texts:
            rows_seen.update(re.findall(r"^\s*(\d{12})\s+[\d,*]+\s", page_text, re.MULTILINE))
        self.assertEqual(len(rows_seen), 300, "every row of the table is printed")
        charts_started = False
        headings_seen = []
        for number, page_text in enumerate(page_texts, 1):
            if not charts_started:
                if "\nCharts\n" not in page_text:
                    continue
                charts_started = True
                page_text = page_text.split("\nCharts\n", 1)[1]
            lines = [line.strip() for line in page_text.splitlines()]
            headings = [line for line in lines if line in CATEGORY_LABELS]
            rests = [line for line in lines if line.startswith("other (285 accounts)")]
            # A chart split across pages would leave a heading without its last bar or a bar without its heading.
            self.assertEqual(len(headings), len(rests), f"page {number}: {headings} against {len(rests)} last bars")
            headings_seen += headings
        self.assertEqual(headings_seen, CATEGORY_LABELS)


def main() -> None:
    if chromium() is None or shutil.which("pdftotext") is None:
        if os.environ.get("CI") == "true":
            print("chromium and pdftotext are needed in CI: bash scripts/setup.sh browser", file=sys.stderr)
            sys.exit(1)
        print("skipped: chromium or pdftotext is not installed (bash scripts/setup.sh browser)", file=sys.stderr)
        sys.exit(SKIP)
    unittest.main(module=__name__)


if __name__ == "__main__":
    main()
