#!/usr/bin/env bash
# The arm64 (Graviton) packages: cross-built on this x86_64 machine with Debian's
# g++-aarch64-linux-gnu and the :arm64 development packages (cmake/toolchain-aarch64-linux-gnu.cmake),
# then checked as scripts/package.sh checks the native ones, with every arm64 program run under
# qemu-user-static: the packages' tests, and the end-to-end single-account and organization scans
# against the emulated AWS with the tarball's program, whose output must be exact.
#
# Not part of CI: a cold build of the portable tree takes most of an hour on the shared 2-core
# machine (figures in the README, Development). Run it before shipping an arm64 build:
#   bash scripts/cross_arm64.sh      # build/aws-tallyvane-<version>-linux-aarch64.tar.gz, .deb and .rpm
set -euo pipefail
cd "$(dirname "$0")/.."
TV_CROSS=aarch64 exec nice bash scripts/package.sh
