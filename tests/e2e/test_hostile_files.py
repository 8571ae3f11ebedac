"""Files from outside that would stall or leak: every file the tool reads at start made a FIFO, a
directory, a socket, /dev/zero or a link to one of them; /dev/null, the one device read (as an empty
file); and a credential_process helper that looks at what it inherited from the tool in the middle
of a scan."""

from __future__ import annotations

import hashlib
import os
import resource
import shutil
import signal
import socket
import subprocess
import tempfile
import unittest
from datetime import datetime, timedelta, timezone
from pathlib import Path

from e2e_support import RUN_LOG, Emulator, scenarios, tool_path

UNREACHABLE = "http://127.0.0.1:9"
# Long enough for a loaded machine; a FIFO opened for reading would wait for ever.
DEADLINE_S = 120


def run_in(workdir: Path, env: dict[str, str], args: list[str], preexec=None):
    return subprocess.run([str(tool_path()), *args], cwd=workdir, capture_output=True, timeout=DEADLINE_S,
                          env={"PATH": "/usr/bin:/bin", "HOME": str(workdir), "LANG": "C.UTF-8", "TZ": "UTC",
                               "AWS_EC2_METADATA_DISABLED": "true", "AWS_REGION": "us-east-1", **env},
                          preexec_fn=preexec)


class HostileFiles(unittest.TestCase):
    """Each file the tool reads at start, of each kind but a regular file: the run ends at once with
    an error naming the file and what it is, as an unreadable file of its kind ends it."""

    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="tv-e2e-hostile-"))
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        os.mkfifo(self.dir / "fifo")
        (self.dir / "directory").mkdir()
        listening = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listening.bind(str(self.dir / "socket"))
        listening.listen(1)
        self.addCleanup(listening.close)

    def hostile(self) -> list[tuple[str, str]]:
        """(path, what the error calls it): each kind, and a link to each."""
        kinds = [(str(self.dir / "fifo"), "a FIFO"), (str(self.dir / "directory"), "a directory"),
                 (str(self.dir / "socket"), "a socket"), ("/dev/zero", "a character device")]
        links = []
        for target, kind in kinds:
            link = self.dir / f"link-to-{Path(target).name}"
            if not link.exists():
                link.symlink_to(target)
            links.append((str(link), kind))
        return kinds + links

    def sso_config(self, cache_file: str) -> dict[str, str]:
        """A profile of single sign-on whose cached token is `cache_file`."""
        home = self.dir / "sso-home"
        cache = home / ".aws" / "sso" / "cache"
        cache.mkdir(parents=True, exist_ok=True)
        (home / "config").write_text(
            "[default]\nsso_session = corp\nsso_account_id = 111122223333\nsso_role_name = Audit\n"
            "[sso-session corp]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = us-east-1\n")
        cached = cache / (hashlib.sha1(b"corp").hexdigest() + ".json")
        cached.unlink(missing_ok=True)
        cached.symlink_to(cache_file)
        return {"HOME": str(home), "AWS_CONFIG_FILE": str(home / "config"), "AWS_ENDPOINT_URL": UNREACHABLE}

    def settings_for(self, reader: str, path: str) -> dict[str, str]:
        return {
            "AWS_CONFIG_FILE": {"AWS_CONFIG_FILE": path},
            "AWS_SHARED_CREDENTIALS_FILE": {"AWS_SHARED_CREDENTIALS_FILE": path},
            "AWS_WEB_IDENTITY_TOKEN_FILE": {"AWS_WEB_IDENTITY_TOKEN_FILE": path,
                                            "AWS_ROLE_ARN": "arn:aws:iam::123456789012:role/web",
                                            "AWS_ENDPOINT_URL": UNREACHABLE},
            "AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE": {"AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE": path,
                                                       "AWS_CONTAINER_CREDENTIALS_FULL_URI": UNREACHABLE + "/creds",
                                                       "AWS_ENDPOINT_URL": UNREACHABLE},
            "SSO token cache": None,
        }[reader] or self.sso_config(path)

    def test_each_file_read_at_start_refuses_what_is_not_a_regular_file(self):
        readers = ["AWS_CONFIG_FILE", "AWS_SHARED_CREDENTIALS_FILE", "AWS_WEB_IDENTITY_TOKEN_FILE",
                   "AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE", "SSO token cache"]
        for reader in readers:
            for path, kind in self.hostile():
                with self.subTest(reader=reader, path=path):
                    if reader == "SSO token cache":
                        named = str(self.dir / "sso-home" / ".aws" / "sso" / "cache" /
                                    (hashlib.sha1(b"corp").hexdigest() + ".json"))
                    else:
                        named = path
                    run = run_in(self.dir, self.settings_for(reader, path), ["-AWS_ACCOUNT_ID", "123456789012"])
                    self.assertIn(run.returncode, (1, 3), run.stderr)
                    log = (self.dir / RUN_LOG).read_bytes() if (self.dir / RUN_LOG).is_file() else b""
                    self.assertIn(f"{named} is {kind}, not a regular file".encode(), run.stderr + log)

    def test_a_certificate_bundle_that_cannot_be_read_is_said_once_and_never_opened(self):
        keys = {"AWS_ACCESS_KEY_ID": "AKIDEXAMPLE", "AWS_SECRET_ACCESS_KEY": "secret",
                "AWS_ENDPOINT_URL": "https://127.0.0.1:9", "AWS_MAX_ATTEMPTS": "1"}
        cases = self.hostile() + [(str(self.dir / "missing.pem"), None)]
        for path, kind in cases:
            with self.subTest(path=path):
                run = run_in(self.dir, {**keys, "AWS_CA_BUNDLE": path}, ["-AWS_ACCOUNT_ID", "123456789012"])
                self.assertIn(run.returncode, (1, 3), run.stderr)
                problem = f"{path} is {kind}, not a regular file" if kind else f"{path}: No such file or directory"
                warnings = [line for line in run.stderr.decode().splitlines() if "Every HTTPS request will fail" in line]
                self.assertEqual(len(warnings), 1, run.stderr)
                self.assertIn("AWS_CA_BUNDLE", warnings[0])
                self.assertIn(problem, warnings[0])


class NullDevice(unittest.TestCase):
    """/dev/null, under its name or behind a link, is the one device read as a file: an empty one."""

    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator().start()
        cls.addClassCleanup(cls.emu.stop)
        cls.scenario = scenarios.single_account(cls.emu)

    def test_the_null_device_is_an_empty_configuration_credentials_and_certificate_file(self):
        workdir = Path(tempfile.mkdtemp(prefix="tv-e2e-null-"))
        self.addCleanup(shutil.rmtree, workdir, ignore_errors=True)
        (workdir / "no-file").symlink_to("/dev/null")
        creds = self.scenario.credentials
        for null in ("/dev/null", str(workdir / "no-file")):
            with self.subTest(path=null):
                run = run_in(workdir, {"AWS_CONFIG_FILE": null, "AWS_SHARED_CREDENTIALS_FILE": null, "AWS_CA_BUNDLE": null,
                                       "AWS_ACCESS_KEY_ID": creds.access_key_id,
                                       "AWS_SECRET_ACCESS_KEY": creds.secret_access_key, "AWS_ENDPOINT_URL": self.emu.url},
                             ["-AWS_ACCOUNT_ID", self.scenario.account_id, "-AWS_REGION", "eu-west-1"])
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stderr, b"")
                rows = (workdir / RUN_LOG).read_bytes().splitlines()
                self.assertEqual(len(rows), 9, rows)


class CredentialProcessChild(unittest.TestCase):
    """The helper runs again and again in the middle of a scan (its credentials have always expired),
    while the tool holds connections to AWS open; each time it writes down its descriptors,
    its open-file limit and the signals it ignores and blocks."""

    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator().start()
        cls.scenario = scenarios.single_account(cls.emu)

    @classmethod
    def tearDownClass(cls):
        cls.emu.stop()

    def scan_with_helper(self, preexec) -> Path:
        workdir = Path(tempfile.mkdtemp(prefix="tv-e2e-helper-"))
        self.addCleanup(shutil.rmtree, workdir, ignore_errors=True)
        seen = workdir / "seen"
        seen.mkdir()
        creds = self.scenario.credentials
        # Expired from the start, so every use of the credentials asks the helper again.
        expiration = (datetime.now(timezone.utc) - timedelta(minutes=1)).strftime("%Y-%m-%dT%H:%M:%SZ")
        (workdir / "answer.json").write_text(
            f'{{"Version": 1, "AccessKeyId": "{creds.access_key_id}", "SecretAccessKey": "{creds.secret_access_key}",'
            f' "Expiration": "{expiration}"}}')
        # The descriptors, open-file limit and blocked signals of a program the helper starts (a
        # listing of the shell's own would show those it keeps for its redirections, and the shell
        # blocks every signal for a moment around each fork), and the signals the shell ignores
        # (Python ignores SIGPIPE itself).
        # No ";" in the command: in a config file it would start a comment.
        (workdir / "look.py").write_text(
            "import os, resource, sys\n"
            "names = os.listdir('/proc/self/fd')\n"
            "fds = sorted((n for n in names if os.path.exists('/proc/self/fd/' + n)), key=int)\n"
            "status = open('/proc/self/status').read()\n"
            "blocked = next(line.split()[1] for line in status.splitlines() if line.startswith('SigBlk:'))\n"
            "with open(os.path.join(sys.argv[1], f'seen.{os.getppid()}'), 'w') as out:\n"
            "    out.write(' '.join(fds) + '\\n' + str(resource.getrlimit(resource.RLIMIT_NOFILE)[0]) + '\\n'\n"
            "              + blocked + '\\n')\n")
        helper = (f"python3 {workdir}/look.py {seen} && sed -n s/^SigIgn://p /proc/$$/status > {seen}/signals.$$ && "
                  f"cat {workdir}/answer.json")
        (workdir / "config").write_text(f"[default]\ncredential_process = {helper}\n")
        run = run_in(workdir, {"AWS_CONFIG_FILE": str(workdir / "config"), "AWS_ENDPOINT_URL": self.emu.url},
                     ["-AWS_ACCOUNT_ID", self.scenario.account_id], preexec=preexec)
        self.assertEqual(run.returncode, 0, run.stderr)
        return seen

    def assert_inherited_nothing(self, seen: Path, soft_limit: int, sigpipe_ignored: bool):
        runs = sorted(p.name.split(".")[1] for p in seen.glob("seen.*"))
        self.assertGreater(len(runs), 1, "the helper never ran again while the scan went on")
        for pid in runs:
            fds, limit, blocked = (seen / f"seen.{pid}").read_text().splitlines()
            self.assertEqual(fds, "0 1 2", pid)
            self.assertEqual(int(limit), soft_limit, pid)
            ignored = int((seen / f"signals.{pid}").read_text().split()[0], 16)
            self.assertEqual(bool(ignored & (1 << (signal.SIGPIPE - 1))), sigpipe_ignored, pid)
            # The tool blocks SIGINT and SIGTERM for itself; the helper must be stoppable by them.
            self.assertEqual(int(blocked, 16), 0, pid)

    def test_the_helper_gets_the_three_standard_streams_and_the_users_limits(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        user_soft = min(soft, 512) if hard == resource.RLIM_INFINITY or hard > 512 else soft

        def lower_limit():
            resource.setrlimit(resource.RLIMIT_NOFILE, (user_soft, hard))

        def lower_limit_and_ignore_sigpipe():
            lower_limit()
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)

        for preexec, ignored in [(lower_limit, False), (lower_limit_and_ignore_sigpipe, True)]:
            with self.subTest(sigpipe_ignored=ignored):
                self.assert_inherited_nothing(self.scan_with_helper(preexec), user_soft, ignored)


if __name__ == "__main__":
    unittest.main()
