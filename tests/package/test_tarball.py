"""The portable tarball as an operator gets it: its checksum file matches, it unpacks into one
folder named after it with both programs, both manual pages, the README and the role templates,
and its programs ask the system for nothing that Amazon Linux 2023, RHEL 9, Ubuntu 22.04 or
Debian 12 lack: only the C library's own libraries, libgcc_s.so.1, libcurl.so.4, libssl.so.3,
libcrypto.so.3 and libz (any other from the tarball's lib/), no symbol version newer than
GLIBC_2.34 (Debian 12 has 2.36), no C++ runtime, and no versioned libcurl symbol (Debian's
CURL_OPENSSL_4 exists nowhere else).

TV_TARBALL names the .tar.gz (scripts/package.sh sets it). TV_TOOL_LAUNCHER, when set, runs
programs of another architecture (qemu-aarch64-static); the checks of the ELF files need none."""

from __future__ import annotations

import os
import re
import shlex
import subprocess
import tarfile
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
SYSTEM_LIBRARIES = {
    "libc.so.6", "libm.so.6", "libpthread.so.0", "libdl.so.2", "librt.so.1",
    "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1", "libgcc_s.so.1",
    "libcurl.so.4", "libssl.so.3", "libcrypto.so.3", "libz.so.1",
}
GLIBC_FLOOR = (2, 34)
# The newest versions of the other system libraries that the oldest supported systems define:
# OpenSSL 3.0 and zlib 1.2.11 (Amazon Linux 2023, RHEL 9, Ubuntu 22.04). Of libgcc_s the programs
# use the unwinder, whose interface has not grown since GCC 4.2, and on aarch64, where long double
# is a software quad float, its quad comparisons too, the newest of which came with GCC 4.5
# (before the aarch64 port itself).
NEWEST_OTHER = {"OPENSSL": (3, 0, 0), "ZLIB": (1, 2, 11)}
NEWEST_GCC = {"x86_64": (4, 2, 0), "aarch64": (4, 5, 0)}
ELF_MACHINE = {"x86_64": "Advanced Micro Devices X86-64", "aarch64": "AArch64"}


def project_version() -> str:
    return re.search(r"project\(aws-tallyvane VERSION ([0-9.]+)", (REPO / "CMakeLists.txt").read_text()).group(1)


def run(*command, **options) -> subprocess.CompletedProcess:
    return subprocess.run([str(c) for c in command], capture_output=True, text=True, check=False, **options)


def version_tuple(text: str) -> tuple[int, ...]:
    return tuple(int(p) for p in re.findall(r"\d+", text))


def dynamic_entries(elf: Path, tag: str) -> list[str]:
    dynamic = run("readelf", "--dynamic", "--wide", elf).stdout
    return re.findall(rf"\({tag}\)\s+\S+(?: \w+)*: \[([^\]]*)\]", dynamic)


def version_references(elf: Path) -> dict[str, set[str]]:
    """Library file -> the symbol versions the ELF file asks of it (readelf -V, .gnu.version_r)."""
    text = run("readelf", "--version-info", "--wide", elf).stdout
    needed = text[text.find(".gnu.version_r"):] if ".gnu.version_r" in text else ""
    references: dict[str, set[str]] = {}
    library = None
    for line in needed.splitlines():
        if match := re.search(r"File: (\S+)", line):
            library = match.group(1)
            references.setdefault(library, set())
        elif (match := re.search(r"Name: (\S+)", line)) and library:
            references[library].add(match.group(1))
    return references


class PortableTarball(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        tarball = os.environ.get("TV_TARBALL")
        if not tarball or not Path(tarball).is_file():
            raise AssertionError(f"TV_TARBALL must name the built tarball (got {tarball!r}); run scripts/package.sh")
        cls.tarball = Path(tarball)
        match = re.fullmatch(r"aws-tallyvane-([0-9.]+)-linux-(x86_64|aarch64)\.tar\.gz", cls.tarball.name)
        if not match:
            raise AssertionError(f"not a tarball name: {cls.tarball.name}")
        cls.version, cls.arch = match.groups()
        scratch = tempfile.TemporaryDirectory(prefix="tv-tarball-")
        cls.addClassCleanup(scratch.cleanup)
        cls.scratch = Path(scratch.name)
        with tarfile.open(cls.tarball) as archive:
            cls.members = archive.getmembers()
            archive.extractall(cls.scratch / "unpacked", filter="data")
        cls.top = cls.scratch / "unpacked" / cls.tarball.name.removesuffix(".tar.gz")
        cls.launcher = shlex.split(os.environ.get("TV_TOOL_LAUNCHER", ""))
        cls.elf_files = sorted((cls.top / "bin").iterdir()) + sorted((cls.top / "lib").rglob("*.so*"))

    def test_checksum_file_beside_it_matches(self):
        sums = self.tarball.with_name("SHA256SUMS")
        self.assertTrue(sums.is_file())
        self.assertIn(f"  {self.tarball.name}\n", sums.read_text())
        checked = run("sha256sum", "--check", "--ignore-missing", "--strict", sums.name, cwd=sums.parent)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_it_unpacks_into_one_folder_with_the_programs_pages_and_documents(self):
        self.assertEqual(self.version, project_version())
        top = self.top.name
        for member in self.members:
            self.assertTrue(member.name == top or member.name.startswith(top + "/"), member.name)
            self.assertEqual((member.uid, member.gid, member.uname, member.gname), (0, 0, "root", "root"), member.name)
        for name in ("bin/aws-tallyvane", "bin/aws-tallyvane-report", "share/man/man1/aws-tallyvane.1",
                     "share/man/man1/aws-tallyvane-report.1", "share/doc/aws-tallyvane/README.md",
                     "share/doc/aws-tallyvane/deploy/scanning-role.yaml", "share/doc/aws-tallyvane/deploy/start-up-role.yaml",
                     "share/doc/aws-tallyvane/deploy/scanning-role-policy.json", "share/doc/aws-tallyvane/deploy/README.md"):
            self.assertTrue((self.top / name).is_file(), name)
        for program in ("aws-tallyvane", "aws-tallyvane-report"):
            self.assertTrue(os.access(self.top / "bin" / program, os.X_OK))

    def test_programs_are_for_the_named_architecture_and_stripped(self):
        for program in (self.top / "bin").iterdir():
            header = run("readelf", "--file-header", program).stdout
            self.assertIn(ELF_MACHINE[self.arch], header, program.name)
            sections = run("readelf", "--section-headers", "--wide", program).stdout
            self.assertNotRegex(sections, r"\s\.(symtab|debug_\w+)\s", program.name)

    def test_only_libraries_every_target_system_has_are_needed(self):
        # Others are carried: in lib/ (scripts/package.sh) or lib/aws-tallyvane/ (the report's libxlsxwriter
        # and libminizip), each found through the search path of the program that needs it.
        bundled = {p.name: p.parent for p in (self.top / "lib").rglob("*.so*")}
        self.assertEqual({"libxlsxwriter.so.4", "libminizip.so.1"} - set(bundled), set())
        for elf in self.elf_files:
            with self.subTest(elf=elf.name):
                needed = set(dynamic_entries(elf, "NEEDED"))
                self.assertIn("libc.so.6", needed)
                self.assertEqual(needed - SYSTEM_LIBRARIES - set(bundled), set())
                if elf.parent.name != "bin":
                    continue
                search = [p.replace("$ORIGIN", str(elf.parent)) for entry in ("RPATH", "RUNPATH")
                          for path in dynamic_entries(elf, entry) for p in path.split(":")]
                for library in needed & set(bundled):
                    self.assertIn(bundled[library].resolve(), [Path(p).resolve() for p in search], library)
                if "libxlsxwriter.so.4" in needed:  # libminizip, which it needs, is found through the program's RPATH
                    self.assertTrue(dynamic_entries(elf, "RPATH"), "an RPATH serves the libraries' own needs too")

    def test_no_symbol_version_newer_than_the_oldest_target_system_has(self):
        for elf in self.elf_files:
            with self.subTest(elf=elf.name):
                references = version_references(elf)
                glibc = {v for versions in references.values() for v in versions if v.startswith("GLIBC_")}
                self.assertTrue(glibc, "no GLIBC version reference found: is this a dynamic ELF file?")
                newest = max(glibc, key=version_tuple)
                self.assertLessEqual(version_tuple(newest), GLIBC_FLOOR, f"{newest} is newer than GLIBC_2.34")
                for library, versions in references.items():
                    for version in versions:
                        self.assertFalse(version.startswith(("GLIBCXX_", "CXXABI_", "CURL_")),
                                         f"{version} of {library}: linked statically, or unversioned, it cannot be")
                        prefix = version.split("_")[0]
                        limit = NEWEST_GCC[self.arch] if prefix == "GCC" else NEWEST_OTHER.get(prefix)
                        if limit:
                            self.assertLessEqual(version_tuple(version), limit, f"{version} of {library}")

    def test_objdump_agrees_that_no_glibc_symbol_is_newer_than_the_floor(self):
        for elf in self.elf_files:
            with self.subTest(elf=elf.name):
                symbols = run("objdump", "--dynamic-syms", elf)
                self.assertEqual(symbols.returncode, 0, symbols.stderr)
                versions = set(re.findall(r"\(?GLIBC_([0-9.]+)\)?", symbols.stdout))
                self.assertTrue(versions)
                self.assertLessEqual(max(version_tuple(v) for v in versions), GLIBC_FLOOR)

    def test_programs_run_and_the_page_renders_from_the_unpacked_folder(self):
        environment = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": str(self.scratch)}
        workdir = self.scratch / "work"
        workdir.mkdir(exist_ok=True)
        for program, expected in (("aws-tallyvane", "-AWS_ACCOUNT_ID"), ("aws-tallyvane-report", "-format")):
            answer = run(*self.launcher, self.top / "bin" / program, "-h", cwd=workdir, env=environment)
            self.assertEqual(answer.returncode, 0, answer.stderr)
            self.assertIn(expected, answer.stderr)
        page = run("man", "--warnings", "--local-file", self.top / "share/man/man1/aws-tallyvane.1",
                   env={**environment, "MANWIDTH": "80"})
        self.assertEqual((page.returncode, page.stderr), (0, ""))
        self.assertIn(f"aws-tallyvane {project_version()}", page.stdout)
        self.assertIn(f"{self.top.name}/share/doc/aws-tallyvane/deploy/", page.stdout)
        self.assertEqual(list(workdir.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
