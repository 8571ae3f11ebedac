"""The RPM for Amazon Linux and RHEL as rpm sees it: its name, version and architecture, the
capabilities it requires (libcurl, openssl-libs and ca-certificates among them, and nothing that
only Debian provides), its file list under /usr, and an install into a scratch root with
rpm --root, after which the installed program runs.

TV_RPM names the .rpm (scripts/package.sh sets it). TV_TOOL_LAUNCHER as for the tarball."""

from __future__ import annotations

import os
import re
import shlex
import subprocess
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
FILES = [
    "/usr/bin/aws-tallyvane",
    "/usr/bin/aws-tallyvane-report",
    "/usr/lib/aws-tallyvane",
    "/usr/lib/aws-tallyvane/libminizip.so.1",
    "/usr/lib/aws-tallyvane/libxlsxwriter.so.4",
    "/usr/share/doc/aws-tallyvane",
    "/usr/share/doc/aws-tallyvane/README.md",
    "/usr/share/doc/aws-tallyvane/changelog.gz",
    "/usr/share/doc/aws-tallyvane/copyright",
    "/usr/share/doc/aws-tallyvane/deploy",
    "/usr/share/doc/aws-tallyvane/deploy/README.md",
    "/usr/share/doc/aws-tallyvane/deploy/scanning-role-policy.json",
    "/usr/share/doc/aws-tallyvane/deploy/scanning-role.yaml",
    "/usr/share/doc/aws-tallyvane/deploy/start-up-role.yaml",
    "/usr/share/man/man1/aws-tallyvane-report.1.gz",
    "/usr/share/man/man1/aws-tallyvane.1.gz",
]


def project_version() -> str:
    return re.search(r"project\(aws-tallyvane VERSION ([0-9.]+)", (REPO / "CMakeLists.txt").read_text()).group(1)


def run(*command, **options) -> subprocess.CompletedProcess:
    return subprocess.run([str(c) for c in command], capture_output=True, text=True, check=False, **options)


class RpmPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        package = os.environ.get("TV_RPM")
        if not package or not Path(package).is_file():
            raise AssertionError(f"TV_RPM must name the built .rpm (got {package!r}); run scripts/package.sh")
        cls.package = Path(package)

    def query(self, *what: str) -> str:
        answer = run("rpm", "--query", "--package", *what, self.package)
        self.assertEqual(answer.returncode, 0, answer.stderr)
        return answer.stdout

    def test_name_version_and_architecture(self):
        name = self.query("--queryformat", "%{NAME} %{VERSION} %{ARCH}")
        arch = name.split()[-1]
        self.assertEqual(name, f"aws-tallyvane {project_version()} {arch}")
        self.assertIn(arch, ("x86_64", "aarch64"))
        self.assertEqual(self.package.name, f"aws-tallyvane-{project_version()}-1.{arch}.rpm")

    def test_requires_what_amazon_linux_and_rhel_provide(self):
        requires = {line.split()[0] for line in self.query("--requires").splitlines() if not line.startswith("rpmlib(")}
        self.assertEqual(requires, {"glibc", "libcurl", "openssl-libs", "zlib", "ca-certificates"})
        self.assertIn("glibc >= 2.34", self.query("--requires"))

    def test_files_are_the_programs_pages_and_documents_under_usr(self):
        # The package owns its documentation folders, and no folder that the system owns.
        self.assertEqual(sorted(self.query("--list").split()), FILES)

    def test_installs_into_a_scratch_root_and_runs(self):
        with tempfile.TemporaryDirectory(prefix="tv-rpm-") as scratch:
            root = Path(scratch) / "root"
            root.mkdir()
            # The scratch root has no glibc or libcurl package: only this package's own files are
            # installed, the dependencies being those of the machine.
            installed = run("rpm", "--root", root, "--dbpath", "/var/lib/rpm", "--install", "--nodeps",
                            "--noscripts", self.package)
            self.assertEqual(installed.returncode, 0, installed.stderr)
            listed = run("rpm", "--root", root, "--dbpath", "/var/lib/rpm", "--query", "--list", "aws-tallyvane")
            self.assertEqual(sorted(listed.stdout.split()), FILES)
            verified = run("rpm", "--root", root, "--dbpath", "/var/lib/rpm", "--verify", "--nodeps", "aws-tallyvane")
            self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
            launcher = shlex.split(os.environ.get("TV_TOOL_LAUNCHER", ""))
            answer = run(*launcher, root / "usr/bin/aws-tallyvane", "-h", cwd=scratch,
                         env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})
            self.assertEqual(answer.returncode, 0, answer.stderr)
            self.assertIn("-AWS_ACCOUNT_ID", answer.stderr)
            # The report finds the libxlsxwriter and libminizip the package carries, which Amazon Linux lacks.
            (Path(scratch) / "run.csv").write_text("012345678901,us-east-1,AWS::S3::Bucket,3\n")
            workbook = run(*launcher, root / "usr/bin/aws-tallyvane-report", "-format", "xlsx", "-o", "out.xlsx", "run.csv",
                           cwd=scratch, env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})
            self.assertEqual(workbook.returncode, 0, workbook.stderr)
            self.assertEqual((Path(scratch) / "out.xlsx").read_bytes()[:2], b"PK")
            if not launcher:  # and from there, not from the build machine's system, which has them too
                resolved = run("ldd", root / "usr/bin/aws-tallyvane-report").stdout
                for library in ("libxlsxwriter.so.4", "libminizip.so.1"):
                    self.assertIn(f"{library} => {root}/usr/bin/../lib/aws-tallyvane/{library}", resolved)


if __name__ == "__main__":
    unittest.main()
