"""Scans that cannot reach AWS at all: each completes with exit status 3 and a summary on standard
error that says what was missed and, when the organization's account list could not be had, why;
standard output and the run log stay exactly what such a run has always written.

Nothing answers AWS here: a port where nothing listens refuses the connection, and a port that
takes connections but is reached over HTTPS with a certificate bundle that cannot be read fails
before a byte is sent."""

from __future__ import annotations

import re
import socket
import unittest

from e2e_support import Credentials, run_tool, split_duration, sweep_output

ACCOUNT = "111111111111"
OPERATOR = Credentials("AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY")
LISTING_RECORD = (
    b'"Unable to determine whether the given account belongs to an organization.\n\n'
    b"To scan an organization, the provided credentials must have the following permissions:\n"
    b'  - organizations:ListAccounts\n"\n'
)
LISTING_SUMMARY = "Incomplete scan: the organization's account list could not be had, so no account was scanned: "


def closed_port() -> int:
    """A loopback port where nothing listens (it was free a moment ago)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class UnreachableAws(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.refused = f"http://127.0.0.1:{closed_port()}"
        # Takes connections (the kernel completes them) and never answers.
        cls.silent = socket.socket()
        cls.silent.bind(("127.0.0.1", 0))
        cls.silent.listen(64)
        cls.addClassCleanup(cls.silent.close)

    def scan(self, args: list[str], endpoint: str, **env: str):
        return run_tool(None, [*args, "-AWS_REGION", "us-east-1"], credentials=OPERATOR,
                        env={"AWS_ENDPOINT_URL": endpoint, **env}, timeout=300)

    def assert_zero_totals(self, run, mode: str, accounts: int, pairs: int):
        before, after = split_duration(run.stdout)
        self.assertEqual(before, sweep_output(mode, accounts, pairs, [0] * 8))
        self.assertEqual(after, b"")

    def test_a_single_account_that_cannot_be_reached_is_counted_as_missed(self):
        run = self.scan(["-AWS_ACCOUNT_ID", ACCOUNT], self.refused)
        self.assertEqual(run.returncode, 3, run.stderr)
        self.assert_zero_totals(run, "Single account", 1, 1)
        self.assertRegex(
            run.run_log.decode(),
            rf'^"Failed to get credentials for account {ACCOUNT} in region us-east-1: failed to assume role: '
            r'operation error STS: AssumeRole, [^\n]*refused[^\n]*"\n\Z',
        )
        self.assertEqual(run.diagnostics(), [
            "Incomplete scan: 1 of 1 account could not be scanned in any region and 1 of 1 account-region pair had "
            "no credentials; the totals leave them out.",
            "Each failure is in the run log (aws-tallyvane.csv).",
        ])

    def test_an_organization_that_cannot_be_listed_says_why_first(self):
        run = self.scan([], self.refused)
        self.assertEqual(run.returncode, 3, run.stderr)
        self.assert_zero_totals(run, "Organization", 0, 0)
        self.assertEqual(run.run_log, LISTING_RECORD)
        summary = run.diagnostics()
        self.assertEqual(len(summary), 1, summary)
        self.assertTrue(summary[0].startswith(LISTING_SUMMARY), summary)
        self.assertRegex(summary[0], r"operation error Organizations: ListAccounts, .*refused")

    def test_a_certificate_bundle_that_cannot_be_read_fails_every_request_and_the_run_says_so(self):
        endpoint = f"https://127.0.0.1:{self.silent.getsockname()[1]}"
        bundle = "/nonexistent/tallyvane-ca.pem"
        run = self.scan([], endpoint, AWS_CA_BUNDLE=bundle)
        self.assertEqual(run.returncode, 3, run.stderr)
        self.assert_zero_totals(run, "Organization", 0, 0)
        self.assertEqual(run.run_log, LISTING_RECORD)
        # The summary closes the run, whatever else the failing requests have written before it.
        last = run.diagnostics()[-1]
        self.assertTrue(last.startswith(LISTING_SUMMARY), last)
        self.assertRegex(last, r"operation error Organizations: ListAccounts, .*" + re.escape(bundle))


if __name__ == "__main__":
    unittest.main()
