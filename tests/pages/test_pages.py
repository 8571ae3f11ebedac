"""The manual pages and the README against the source and the programs: every environment
variable the source reads is named in the ENVIRONMENT section of aws-tallyvane(1) and in the
README, every option a program's usage text lists is in its page's OPTIONS section and in the
README, and the page and the README give the same exit statuses.

The variables are found in the source tree (src/, tests and test helpers left out), so a variable
that any change starts to read fails this test until the pages name it. A name is taken as an
environment variable when it is
  - the literal argument of get(), getNonEmpty(), getenv() or secure_getenv() in capitals;
  - any literal AWS_* or TALLYVANE_* name that is not one of the scan's options (the option
    table in src/app/flags.cpp), with "{}" standing for the variable part of a name;
  - a literal *_proxy name (libcurl's lower-case proxy variables);
  - a literal given to a constant whose name says it is a variable (kFooVariable, kFooEnv).
libcurl reads the proxy variables itself; those it reads beyond the tool's own are listed below.

TV_BINARY_DIR names the build tree with both programs (CTest sets it); TV_SOURCE_DIR the source."""

from __future__ import annotations

import os
import re
import subprocess
import unittest
from pathlib import Path

SOURCE = Path(os.environ.get("TV_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BINARY = Path(os.environ.get("TV_BINARY_DIR", SOURCE / "build"))

# Read by libcurl in every transfer the tool makes, beside the proxy variables the tool reads.
LIBCURL_VARIABLES = {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"}

ENV_CALL = re.compile(r'\b(?:get|getNonEmpty|getenv|secure_getenv)\s*\(\s*"([A-Z][A-Z0-9_]*)"')
PREFIXED = re.compile(r'"((?:AWS|TALLYVANE)_[A-Z0-9_]*(?:\{\})?)"')
PROXY = re.compile(r'"([a-z]+_proxy)"')
NAMED_CONSTANT = re.compile(r'\bk\w*(?:Variable|Env)\w*\s*(?:\[\])?\s*=\s*"([A-Za-z_][A-Za-z0-9_]*)"')
OPTION_ROW = re.compile(r'\{"([A-Za-z_]+)",\s*"[^"]*",\s*Kind::')


def source_files(folder: Path) -> list[Path]:
    return sorted(
        p for p in folder.rglob("*")
        if p.suffix in {".cpp", ".h", ".inc"} and not p.name.endswith("_test.cpp") and "for_tests" not in p.name
    )


def without_comments(text: str) -> str:
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"(?m)//.*$", "", text)


def scan_options() -> set[str]:
    return set(OPTION_ROW.findall((SOURCE / "src/app/flags.cpp").read_text()))


def variables_read(folder: Path) -> dict[str, Path]:
    """Every environment variable the source under `folder` reads, with a file that reads it."""
    options = scan_options()
    found: dict[str, Path] = {}
    for path in source_files(folder):
        text = without_comments(path.read_text(errors="replace"))
        names = set(ENV_CALL.findall(text)) | set(PROXY.findall(text)) | set(NAMED_CONSTANT.findall(text))
        names |= set(PREFIXED.findall(text)) - options  # an option that is a variable too is read by get()
        for name in names:
            found.setdefault(name, path.relative_to(SOURCE))
    return found


def plain(troff: str) -> str:
    """The text of a manual page source without its font changes, escapes and line joins."""
    text = re.sub(r"\\f(?:\[[^\]]*\]|\(..|.)", "", troff)
    text = text.replace("\\-", "-").replace("\\\n", " ").replace("\\ ", " ").replace("\\&", "")
    return re.sub(r"(?m)^\.(?:B|I|BR|IR|RB|RI|BI|IB|TP|PP|RS|RE|nf|fi|br)\b ?", "", text)


def section(page: str, name: str) -> str:
    match = re.search(rf'(?ms)^\.SH "?{re.escape(name)}"?\s*$(.*?)(?=^\.SH |\Z)', page)
    return plain(match.group(1)) if match else ""


def names_pattern(name: str) -> re.Pattern:
    escaped = re.escape(name).replace(re.escape("{}"), r"[A-Za-z]\w*")
    return re.compile(rf"(?<![A-Za-z0-9_]){escaped}(?![A-Za-z0-9_])")


def missing_from(text: str, names) -> list[str]:
    return sorted(n for n in names if not names_pattern(n).search(text))


def usage_options(program: str) -> list[str]:
    answer = subprocess.run([str(BINARY / program), "-h"], capture_output=True, text=True, check=False)
    return re.findall(r"(?m)^  -(\w+)", answer.stderr)


def exit_statuses(text: str) -> set[str]:
    return set(re.findall(r"(?m)^\.B ([0-9]+)\s*$", text))


class PagesNameWhatTheSourceReads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scan_page = (SOURCE / "man/aws-tallyvane.1.in").read_text()
        cls.report_page = (SOURCE / "man/aws-tallyvane-report.1.in").read_text()
        cls.readme = (SOURCE / "README.md").read_text()

    def test_the_source_reading_is_found(self):
        # The reader must find the forms the source uses today, or the check below proves nothing.
        found = variables_read(SOURCE / "src")
        for name in ("HOME", "TALLYVANE_CONCURRENCY", "AWS_SECURITY_TOKEN", "no_proxy", "AWS_ENDPOINT_URL_{}", "NO_COLOR"):
            self.assertIn(name, found)
        for option_only in ("AWS_TRAIL", "AWS_ACCOUNT_ID", "AWS_ROLE_NAME"):
            self.assertNotIn(option_only, found)

    def test_every_variable_read_is_in_the_scan_page_and_the_readme(self):
        found = variables_read(SOURCE / "src")
        names = set(found) | LIBCURL_VARIABLES
        environment = section(self.scan_page, "ENVIRONMENT")
        self.assertTrue(environment, "aws-tallyvane.1.in has no ENVIRONMENT section")
        missing = missing_from(environment, names)
        self.assertEqual(missing, [], "read by the source but not named in ENVIRONMENT of aws-tallyvane(1): "
                         + ", ".join(f"{n} ({found.get(n, 'libcurl')})" for n in missing))
        missing = missing_from(self.readme, names)
        self.assertEqual(missing, [], "read by the source but not named in README.md: " + ", ".join(missing))

    def test_every_variable_the_report_reads_is_in_its_page(self):
        report = set(variables_read(SOURCE / "src/report")) | {"NO_COLOR", "TERM"}  # its tables' colours
        self.assertEqual(missing_from(section(self.report_page, "ENVIRONMENT"), report), [])

    def test_every_option_of_the_usage_text_is_in_the_page_and_the_readme(self):
        for program, page in (("aws-tallyvane", self.scan_page), ("aws-tallyvane-report", self.report_page)):
            with self.subTest(program=program):
                options = usage_options(program)
                self.assertTrue(options, f"{program} -h listed no option")
                flags = [f"-{o}" for o in options]
                self.assertEqual(missing_from(section(page, "OPTIONS"), flags), [])
                self.assertEqual(missing_from(self.readme, flags), [])

    def test_the_page_and_the_readme_give_the_same_exit_statuses(self):
        for page, heading in ((self.scan_page, "**Exit status**"), (self.report_page, "exit status")):
            statuses = exit_statuses(page[page.index(".SH EXIT STATUS"):])
            self.assertTrue(statuses)
            readme_part = self.readme if page is self.report_page else self.readme[self.readme.index(heading):]
            readme_part = readme_part.split("\n- **", 1)[0] if page is self.scan_page else readme_part
            for status in statuses:
                self.assertRegex(readme_part, rf"`{status}`|status {status}\b", f"exit status {status}")

    def test_see_also_names_the_other_page(self):
        self.assertIn("aws-tallyvane-report (1)", section(self.scan_page, "SEE ALSO"))
        self.assertIn("aws-tallyvane (1)", section(self.report_page, "SEE ALSO"))


if __name__ == "__main__":
    unittest.main()
