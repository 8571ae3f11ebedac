"""Help and a bad command line: usage on standard error, nothing on standard output, exit
statuses 0 and 2, and a run log from an earlier run left untouched."""

from __future__ import annotations

import os
import tempfile
import unittest
from pathlib import Path

from e2e_support import RUN_LOG, run_tool, tool_path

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
]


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


if __name__ == "__main__":
    unittest.main()
