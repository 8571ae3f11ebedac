"""The Debian package as a user gets it: installed into a scratch root with dpkg -x, its program
runs, its manual page is where man looks and renders without warnings, and its metadata carries
the project's version, the certificate authorities every HTTPS request needs and the dependencies
computed from the binary, which links the C++ runtime, fmt and pugixml in (cmake/Portable.cmake).
The report's libxlsxwriter and libminizip are the package's own copies, in /usr/lib/aws-tallyvane,
and no dependency of the package.

TV_PACKAGE names the .deb (scripts/package.sh sets it); the test fails without it. TV_TOOL_LAUNCHER,
when set, runs programs of another architecture (qemu-aarch64-static)."""

from __future__ import annotations

import datetime
import os
import re
import shlex
import subprocess
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
OPTIONS = ["-AWS_ACCOUNT_ID", "-AWS_REGION", "-AWS_ROLE_ARN", "-AWS_ROLE_NAME", "-AWS_TRAIL", "-EXCLUDE"]
MAN_SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"]


def project_version() -> str:
    return re.search(r"project\(aws-tallyvane VERSION ([0-9.]+)", (REPO / "CMakeLists.txt").read_text()).group(1)


def commit_date() -> str:
    """The date of SOURCE_DATE_EPOCH (scripts/package.sh sets it from the commit), as the page shows it."""
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or run("git", "-C", REPO, "log", "-1", "--format=%ct").stdout)
    return datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%d")


def run(*command: str | Path, **options) -> subprocess.CompletedProcess:
    return subprocess.run([str(c) for c in command], capture_output=True, text=True, check=False, **options)


class InstalledPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        package = os.environ.get("TV_PACKAGE")
        if not package or not Path(package).is_file():
            raise AssertionError(f"TV_PACKAGE must name the built .deb (got {package!r}); run scripts/package.sh")
        cls.package = Path(package)
        scratch = tempfile.TemporaryDirectory(prefix="tv-package-")
        cls.addClassCleanup(scratch.cleanup)
        cls.root = Path(scratch.name) / "root"
        unpacked = run("dpkg", "-x", cls.package, cls.root)
        if unpacked.returncode != 0:
            raise AssertionError(f"dpkg -x failed: {unpacked.stderr}")
        cls.program = cls.root / "usr/bin/aws-tallyvane"
        cls.report = cls.root / "usr/bin/aws-tallyvane-report"
        cls.workdir = Path(scratch.name) / "work"
        cls.workdir.mkdir()
        cls.launcher = shlex.split(os.environ.get("TV_TOOL_LAUNCHER", ""))

    def field(self, name: str) -> str:
        answer = run("dpkg-deb", "--field", self.package, name)
        self.assertEqual(answer.returncode, 0, answer.stderr)
        return answer.stdout.strip()

    def test_metadata_carries_the_project_version_and_the_computed_dependencies(self):
        self.assertEqual(self.field("Package"), "aws-tallyvane")
        self.assertEqual(self.field("Version"), project_version())
        self.assertEqual(self.package.name, f"aws-tallyvane_{project_version()}_{self.field('Architecture')}.deb")
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        # A minimal Debian has no ca-certificates (libcurl4 only recommends it), and without it
        # every request fails.
        for package in ("ca-certificates", "libc6", "libcurl4", "libssl3"):
            self.assertIn(package, depends)
        for linked_in in ("libstdc++6", "libfmt9", "libpugixml1v5"):
            self.assertNotIn(linked_in, depends)
        carried = [d for d in depends if d.startswith(("libxlsxwriter", "libminizip"))]
        self.assertEqual(carried, [], "the package carries these libraries itself")

    def test_installed_report_writes_a_workbook_with_the_libraries_the_package_carries(self):
        private = self.root / "usr/lib/aws-tallyvane"
        self.assertEqual(sorted(p.name for p in private.iterdir()), ["libminizip.so.1", "libxlsxwriter.so.4"])
        (self.workdir / "run.csv").write_text("012345678901,us-east-1,AWS::S3::Bucket,3\n")
        try:
            workbook = run(*self.launcher, self.report, "-format", "xlsx", "-o", "out.xlsx", "run.csv",
                           cwd=self.workdir, env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})
            self.assertEqual(workbook.returncode, 0, workbook.stderr)
            self.assertEqual((self.workdir / "out.xlsx").read_bytes()[:2], b"PK")
        finally:
            for name in ("run.csv", "out.xlsx"):
                (self.workdir / name).unlink(missing_ok=True)
        if not self.launcher:  # found there, not in the build machine's system, which has them too
            resolved = run("ldd", self.report).stdout
            for library in ("libxlsxwriter.so.4", "libminizip.so.1"):
                self.assertIn(f"{library} => {self.root}/usr/bin/../lib/aws-tallyvane/{library}", resolved)

    def test_installed_program_prints_its_usage_and_leaves_no_run_log(self):
        self.assertTrue(os.access(self.program, os.X_OK))
        answer = run(*self.launcher, self.program, "-h", cwd=self.workdir, env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})
        self.assertEqual(answer.returncode, 0, answer.stderr)
        self.assertTrue(answer.stderr.startswith(f"Usage of {self.program}:\n"), answer.stderr)
        for option in OPTIONS:
            self.assertIn(f"\n  {option}", answer.stderr)
        self.assertEqual(list(self.workdir.iterdir()), [])

    def test_installed_programs_are_stripped(self):
        for program in (self.program, self.report):
            sections = run("readelf", "--section-headers", "--wide", program).stdout
            self.assertNotRegex(sections, r"\s\.(symtab|debug_\w+)\s", program)

    def test_installed_report_prints_its_usage_and_its_manual_page_is_found(self):
        answer = run(*self.launcher, self.report, "-h", cwd=self.workdir, env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})
        self.assertEqual(answer.returncode, 0, answer.stderr)
        self.assertIn("-format", answer.stderr)
        located = run("man", "--manpath", self.root / "usr/share/man", "--where", "aws-tallyvane-report")
        self.assertEqual(located.returncode, 0, located.stderr)
        self.assertEqual(Path(located.stdout.strip()), self.root / "usr/share/man/man1/aws-tallyvane-report.1.gz")
        self.assertEqual(list(self.workdir.iterdir()), [])

    def test_manual_page_is_where_man_looks_and_renders_without_warnings(self):
        located = run("man", "--manpath", self.root / "usr/share/man", "--where", "aws-tallyvane")
        self.assertEqual(located.returncode, 0, located.stderr)
        self.assertEqual(Path(located.stdout.strip()), self.root / "usr/share/man/man1/aws-tallyvane.1.gz")

        rendered = run(
            "man", "--warnings", "--local-file", located.stdout.strip(),
            env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "MANWIDTH": "80", "MAN_KEEP_FORMATTING": ""},
        )
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        self.assertEqual(rendered.stderr, "")
        for section in MAN_SECTIONS:
            self.assertRegex(rendered.stdout, rf"(?m)^{section}$")
        self.assertIn(f"aws-tallyvane {project_version()}", rendered.stdout)
        # FILES and SEE ALSO name the documents where the package puts them; the date is the commit's.
        self.assertIn("/usr/share/doc/aws-tallyvane/deploy/", rendered.stdout)
        self.assertIn(commit_date(), rendered.stdout)
        for variable in ("AWS_PROFILE", "NO_COLOR", "TERM", "TALLYVANE_CONCURRENCY"):
            self.assertIn(variable, rendered.stdout)

    def test_documentation_holds_the_readme_the_roles_and_the_copyright(self):
        doc = self.root / "usr/share/doc/aws-tallyvane"
        for name in ("README.md", "copyright", "changelog.gz", "deploy/README.md", "deploy/scanning-role.yaml",
                     "deploy/start-up-role.yaml", "deploy/scanning-role-policy.json"):
            self.assertTrue((doc / name).is_file(), name)
        self.assertEqual((doc / "deploy/scanning-role.yaml").read_bytes(), (REPO / "deploy/scanning-role.yaml").read_bytes())


if __name__ == "__main__":
    unittest.main()
