"""Help and a bad command line: usage on standard error, nothing on standard output, exit
statuses 0 and 2, and a run log from an earlier run left untouched. -version of both programs: the
name and the project's version on standard output, exit status 0."""

from __future__ import annotations

import os
import re
import tempfile
import unittest
from pathlib import Path

from e2e_support import RUN_LOG, run_tool, tool_launcher, tool_path

USAGE_LINES = [
    "  -AWS_ACCOUNT_ID string\n",
    "    \tAWS Account ID\n",
    "  -AWS_REGION string\n",
    "    \tAWS Region\n",
    "  -AWS_ROLE_ARN string\n",
    "    \tAWS Role ARN to assume\n",
    "  -AWS_ROLE_NAME string\n",
    "    \tAWS Role Name\n",
    "  -AWS_TRAIL\n",
    "    \tSet to true to print CloudTrail information\n",
    "  -CAPACITY\n",
    "    \tAlso measure the stored size of buckets, disks, databases and registry images\n",
    "  -EXCLUDE string\n",
    "    \tComma-separated list of AWS account numbers to exclude\n",
    "  -version\n",
    "    \tPrint the program's name and version\n",
]


def project_version() -> str:
    cmake = (Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text()
    return re.search(r"project\(aws-tallyvane VERSION ([0-9.]+)", cmake).group(1)


class CommandLine(unittest.TestCase):
    def test_help_and_bad_command_lines_leave_an_earlier_run_log_untouched(self):
        usage = (f"Usage of {tool_path()}:\n" + "".join(USAGE_LINES)).encode()
        cases = [
            (["-h"], 0, b""),
            (["--help=false"], 0, b""),
            (["-AWS_REGION"], 2, b"flag needs an argument: -AWS_REGION\n"),
            (["-AWS_TRAIL=yes"], 2, b'invalid boolean value "yes" for -AWS_TRAIL: parse error\n'),
            (["--Region", "x"], 2, b"flag provided but not defined: -Region\n"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                workdir = Path(tempfile.mkdtemp(prefix="tv-e2e-cli-"))
                earlier = workdir / RUN_LOG
                earlier.write_bytes(b"111122223333,us-east-1,AWS::S3::Bucket,4\n")
                os.utime(earlier, (1_000_000_000, 1_000_000_000))

                run = run_tool(None, args, workdir=workdir)

                self.assertEqual(run.returncode, status)
                self.assertEqual(run.stdout, b"")
                self.assertEqual(run.stderr, message + usage)
                self.assertEqual(earlier.read_bytes(), b"111122223333,us-east-1,AWS::S3::Bucket,4\n")
                self.assertEqual(earlier.stat().st_mtime, 1_000_000_000)

    def test_version_of_both_programs_goes_to_standard_output(self):
        report = [*tool_launcher(), str(tool_path().parent / "aws-tallyvane-report")]
        cases = [
            (None, ["-version"], "aws-tallyvane"),
            (None, ["-AWS_REGION", "eu-west-1", "--version", "-nope"], "aws-tallyvane"),
            (report, ["-version"], "aws-tallyvane-report"),
            (report, ["-by", "type", "--version", "no-such-run-log.csv"], "aws-tallyvane-report"),
        ]
        for program, args, name in cases:
            with self.subTest(name=name, args=args):
                workdir = Path(tempfile.mkdtemp(prefix="tv-e2e-version-"))
                run = run_tool(None, args, workdir=workdir, program=program)
                self.assertEqual((run.returncode, run.stderr), (0, b""))
                self.assertEqual(run.stdout, f"{name} {project_version()}\n".encode())
                self.assertEqual(list(workdir.iterdir()), [])  # no run log made, none read


if __name__ == "__main__":
    unittest.main()
