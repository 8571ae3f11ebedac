#!/usr/bin/env bash
# The arm64 (Graviton) tarball, build/aws-tallyvane-<version>-linux-aarch64.tar.gz and its line in
# build/SHA256SUMS: cross-built on this x86_64 machine with Debian's g++-aarch64-linux-gnu and the
# :arm64 development packages (cmake/toolchain-aarch64-linux-gnu.cmake), from the portable tree
# build-portable-aarch64/ with warnings as errors, and packed as scripts/package.sh packs the
# native one (scripts/portable.sh). Then every arm64 program runs under qemu-aarch64-static:
#   - the tarball test (tests/package/test_tarball.py: AArch64 ELF files, NEEDED only what every
#     target system has, no symbol version newer than GLIBC_2.34, the programs' -h) and
#     hardening-check;
#   - single-account and organization scans against the emulated AWS by the tarball's program and
#     by this machine's (build-portable/, built here for the purpose), whose standard output, run
#     log and diagnostics must be the same bytes, and the report program's breakdown of that run
#     log in every format (tests/e2e/test_native_agreement.py);
#   - the end-to-end single-account and organization suites with the tarball's aws-tallyvane, whose
#     output and run log must be exact, and aws-tallyvane-report on an organization scan's run log.
#
# Not part of CI (too long for it: figures in the README, Packages). Run it before shipping an
# arm64 build:
#   bash scripts/cross_arm64.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

bash scripts/setup.sh cross
source scripts/portable.sh
portable_werror=ON
portable_init aarch64
start=$SECONDS

echo "== $portable_tree"
portable_configure "$tarball_name/share/doc/aws-tallyvane"
nice -n 10 cmake --build "$portable_tree" -j "${TV_JOBS:-$(nproc)}"
mkdir -p build
make_tarball build
arm64_tarball=build/$tarball_name.tar.gz arm64_folder=$tarball_name
echo "tarball: $arm64_tarball ($(stat -c %s "$arm64_tarball") bytes, $((SECONDS - start)) s)"

# This machine's programs, from the tree scripts/package.sh builds, to compare the arm64 ones with.
portable_init
echo "== $portable_tree (the native programs, for comparison)"
portable_configure "$tarball_name/share/doc/aws-tallyvane"
nice -n 10 cmake --build "$portable_tree" -j "${TV_JOBS:-$(nproc)}" --target aws-tallyvane aws-tallyvane-report
native=$repo/$portable_tree
echo "native programs: $native ($((SECONDS - start)) s)"

# The arm64 C library, its loader and the :arm64 libraries are where multiarch puts them
# (/lib/ld-linux-aarch64.so.1, /usr/lib/aarch64-linux-gnu), so qemu needs no prefix for them.
export TV_TOOL_LAUNCHER=qemu-aarch64-static

echo "== tarball test"
TV_TARBALL="$repo/$arm64_tarball" python3 -m unittest -v tests/package/test_tarball.py

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
tar -xzf "$arm64_tarball" -C "$unpacked"

# As for the native programs: PIE, stack protector, fortify, RELRO, BIND_NOW, read from the ELF
# files (the host's objdump cannot disassemble arm64 code, so the stack-clash check says unknown).
echo "== hardening-check"
hardening-check --nocfprotection "$unpacked/$arm64_folder"/bin/aws-tallyvane "$unpacked/$arm64_folder"/bin/aws-tallyvane-report

echo "== end to end, with the tarball's programs under $TV_TOOL_LAUNCHER"
(cd tests/e2e && TV_SOURCE_DIR=$repo TV_BINARY_DIR="$unpacked/$arm64_folder/bin" TV_NATIVE_BINARY_DIR=$native \
  PYTHONDONTWRITEBYTECODE=1 python3 -m unittest -v test_native_agreement test_single_account test_organization \
  test_report.ReportOnAnOrganizationScan)
echo "cross_arm64: done in $((SECONDS - start)) s"
