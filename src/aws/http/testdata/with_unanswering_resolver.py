"""Runs a command with a DNS resolver that never answers.

A UDP socket on a loopback address of this process's own (127.53.x.y, port 53) takes the queries
and never reads them; a private /etc/resolv.conf names it, bind-mounted in a mount namespace of
the command's own (`unshare -m`, which needs root), so nothing outside sees it. The command learns
the resolver's timeout from TV_UNANSWERING_RESOLVER_SECONDS. Exits 77 (skipped) when a mount
namespace cannot be made here.

Usage: with_unanswering_resolver.py SECONDS COMMAND [ARGS...]
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile

SKIPPED = 77


def why_not_possible():
    if shutil.which("unshare") is None:
        return "the unshare command is missing"
    probe = subprocess.run(["unshare", "-m", "--", "true"], capture_output=True)
    if probe.returncode != 0:
        return "a mount namespace needs root: " + probe.stderr.decode(errors="replace").strip()
    return None


def main():
    seconds, command = sys.argv[1], sys.argv[2:]
    reason = why_not_possible()
    if reason:
        print("skipped:", reason)
        return SKIPPED
    pid = os.getpid()
    address = f"127.53.{(pid >> 8) & 255}.{pid & 255}"
    silent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    silent.bind((address, 53))
    with tempfile.TemporaryDirectory() as folder:
        resolv = os.path.join(folder, "resolv.conf")
        with open(resolv, "w") as out:
            out.write(f"nameserver {address}\noptions timeout:{seconds} attempts:1\n")
        wrapper = ["unshare", "-m", "--", "sh", "-c", 'mount --bind "$0" /etc/resolv.conf && exec "$@"', resolv]
        environment = dict(os.environ, TV_UNANSWERING_RESOLVER_SECONDS=seconds)
        return subprocess.run(wrapper + command, env=environment).returncode


if __name__ == "__main__":
    sys.exit(main())
