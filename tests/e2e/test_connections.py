"""Connections as against AWS: the built tool reaches the emulated AWS over HTTPS by AWS's own host
names (a TLS front on a loopback address, a private /etc/hosts, AWS_CA_BUNDLE on a test CA, no
endpoint variable), and the front counts the connections and TLS handshakes of every host.

A host never gets a connection more than the most requests the tool had in flight to it at once:
idle connections stay in the pool for as long as the host is in use, whatever the
TALLYVANE_CONCURRENCY setting."""

from __future__ import annotations

import unittest

from e2e_support import Emulator, run_tool, scenarios, split_duration, sweep_output, totals

import tls_front  # tests/emulator, on the path through e2e_support

# Requests of one account and region that go to the same host side by side: the Cloud Control
# counters (seven in us-east-1, where buckets are counted too, six elsewhere); every other host
# serves one counter, or AssumeRole, at a time.
PER_PAIR_IN_FLIGHT = {"cloudcontrolapi.us-east-1.amazonaws.com": 7, "cloudcontrolapi.eu-west-1.amazonaws.com": 6}
# The account descriptions go four at a time whatever the setting.
DESCRIPTIONS_IN_FLIGHT = 4
ORGANIZATIONS_HOST = "organizations.us-east-1.amazonaws.com"


class ConnectionsOverTls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        reason = tls_front.private_hosts_unavailable()
        if reason:
            raise unittest.SkipTest(reason)
        cls.emu = Emulator().start()
        cls.addClassCleanup(cls.emu.stop)
        cls.org = scenarios.organization(cls.emu, plain_members=4)
        names = tls_front.aws_host_names(cls.org.regions)
        cls.authority = tls_front.TestAuthority(names)
        cls.addClassCleanup(cls.authority.remove)
        cls.front = tls_front.TlsFront(cls.emu.url, cls.authority).start()
        cls.addClassCleanup(cls.front.stop)
        cls.hosts_file = cls.front.hosts_file(names, cls.authority.directory / "hosts")
        cls.swept = [a for a in cls.org.account_ids if a not in (cls.org.excluded_id, cls.org.suspended_id)]

    def scan(self, args: list[str], concurrency: int):
        self.front.reset_figures()
        self.emu.reset_request_counts()
        run = run_tool(
            None, args, credentials=self.org.credentials,
            env={"AWS_CA_BUNDLE": str(self.authority.ca_file), "TALLYVANE_CONCURRENCY": str(concurrency)},
            prefix=self.front.private_hosts_prefix(self.hosts_file),
        )
        self.assertEqual(run.returncode, 0, run.stderr)
        return run, self.front.figures(), sum(self.emu.request_counts().values())

    def assert_connections_follow_concurrency(self, figures, concurrency: int):
        self.assertTrue(figures)
        for host, seen in figures.items():
            with self.subTest(host=host):
                self.assertTrue(host.endswith(".amazonaws.com"), host)
                self.assertEqual(seen.handshakes, seen.connections)
                # Never a connection more than were in use at once: no idle one was closed early.
                self.assertLessEqual(seen.connections, seen.most_open)
                if host == ORGANIZATIONS_HOST:
                    self.assertLessEqual(seen.most_open, DESCRIPTIONS_IN_FLIGHT)
                else:
                    self.assertLessEqual(seen.most_open, concurrency * PER_PAIR_IN_FLIGHT.get(host, 1), seen)

    def test_a_single_account_scan_opens_one_connection_per_host_and_concurrent_request(self):
        account = self.org.names["member-00"]
        expected = self.org.expected[account]
        for concurrency in (1, 16):
            with self.subTest(concurrency=concurrency):
                run, figures, _ = self.scan(["-AWS_ACCOUNT_ID", account], concurrency)
                self.assertEqual(run.stderr, b"")
                before, _ = split_duration(run.stdout)
                regions = self.org.regions
                self.assertEqual(before, sweep_output("Single account", 1, len(regions),
                                                      totals([(r, expected[r]) for r in regions])))
                self.assert_connections_follow_concurrency(figures, concurrency)
                if concurrency == 1:  # one connection for each host that serves one request at a time
                    self.assertEqual({h: f.connections for h, f in figures.items() if h not in PER_PAIR_IN_FLIGHT},
                                     {h: 1 for h in figures if h not in PER_PAIR_IN_FLIGHT})

    def test_an_organization_sweep_reuses_its_connections_across_accounts_and_regions(self):
        for concurrency in (1, 16):
            with self.subTest(concurrency=concurrency):
                run, figures, requests = self.scan(["-EXCLUDE", self.org.excluded_id], concurrency)
                before, _ = split_duration(run.stdout)
                pairs = [(r, self.org.expected[a][r]) for a in self.swept if a in self.org.expected
                         for r in self.org.regions]
                self.assertEqual(before, sweep_output("Organization", len(self.swept),
                                                      len(self.swept) * len(self.org.regions), totals(pairs)))
                self.assert_connections_follow_concurrency(figures, concurrency)
                if concurrency == 1:  # the same connections serve every account
                    self.assertLess(sum(f.connections for f in figures.values()), requests / 5)


if __name__ == "__main__":
    unittest.main()
