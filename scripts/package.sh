#!/usr/bin/env bash
# Builds the tool's packages from one portable Release tree (cmake/Portable.cmake: the C++ runtime,
# fmt and pugixml linked in) and checks them:
#   build/aws-tallyvane_<version>_<debian arch>.deb          Debian 12, Ubuntu 22.04 and later
#   build/aws-tallyvane-<version>-1.<arch>.rpm              Amazon Linux 2023, RHEL 9
#   build/aws-tallyvane-<version>-linux-<arch>.tar.gz       any glibc Linux from glibc 2.34 on
#   build/SHA256SUMS                                        the tarballs' checksums
# Every time stamp is the commit's (SOURCE_DATE_EPOCH). The checks: the tree is cleaned, built and
# packaged a second time and every package must come out byte for byte the same; lintian (any
# error fails); hardening-check on the packaged programs; the package tests (tests/package: the
# .deb unpacked with dpkg -x, the RPM installed with rpm --root, the tarball's libraries and symbol
# versions); and the end-to-end single-account scan run by the tarball's program.
# The tarball steps are shared with the arm64 build, scripts/cross_arm64.sh (scripts/portable.sh).
#
#   bash scripts/package.sh     as CI runs it
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

bash scripts/setup.sh package
source scripts/portable.sh
[[ ${CI:-} == true ]] && portable_werror=ON
portable_init
arch=$portable_arch tree=$portable_tree version=$portable_version
deb_arch=$(dpkg --print-architecture)

make_packages() {  # the folder they go to
  local out=$1
  mkdir -p "$out"
  portable_configure /usr/share/doc/aws-tallyvane
  cmake --build "$tree" -j "${TV_JOBS:-$(nproc)}"
  (cd "$tree" && cpack -G "DEB;RPM" >/dev/null)
  cp "$tree/aws-tallyvane_${version}_${deb_arch}.deb" "$tree/aws-tallyvane-$version-1.$arch.rpm" "$out"/

  # The tarball's pages name its own documentation folder, relative to where it is unpacked.
  portable_configure "$tarball_name/share/doc/aws-tallyvane"
  make_tarball "$out"
}

echo "== $tree ($arch)"
start=$SECONDS
make_packages build
deb=aws-tallyvane_${version}_${deb_arch}.deb
rpm=aws-tallyvane-$version-1.$arch.rpm
echo "packages: build/$deb build/$rpm build/$tarball_name.tar.gz ($((SECONDS - start)) s)"

echo "== reproducible: the tree cleaned, built and packaged again"
again=$(mktemp -d)
cmake --build "$tree" --target clean >/dev/null
make_packages "$again"
for file in "$deb" "$rpm" "$tarball_name.tar.gz"; do
  if ! cmp -s "build/$file" "$again/$file"; then
    echo "package: $file differs between two builds of the same commit:" >&2
    sha256sum "build/$file" "$again/$file" >&2
    exit 1
  fi
done
sha256sum "build/$deb" "build/$rpm" "build/$tarball_name.tar.gz"
rm -rf "$again"

echo "== lintian"
lintian --fail-on error --info "build/$deb"

echo "== hardening-check"  # as tests/package/CMakeLists.txt: PIE, stack protector, fortify, RELRO, BIND_NOW
stage=$(mktemp -d)
dpkg -x "build/$deb" "$stage"
hardening-check --nocfprotection "$stage"/usr/bin/aws-tallyvane "$stage"/usr/bin/aws-tallyvane-report
rm -rf "$stage"

echo "== package tests"
TV_PACKAGE="$PWD/build/$deb" TV_RPM="$PWD/build/$rpm" TV_TARBALL="$PWD/build/$tarball_name.tar.gz" \
  python3 -m unittest -v tests/package/test_package.py tests/package/test_rpm.py tests/package/test_tarball.py

echo "== end to end, with the tarball's program"
unpacked=$(mktemp -d)
tar -xzf "build/$tarball_name.tar.gz" -C "$unpacked"
(cd tests/e2e && TV_SOURCE_DIR=$repo TV_BINARY_DIR="$unpacked/$tarball_name/bin" PYTHONDONTWRITEBYTECODE=1 \
  python3 -m unittest -v test_single_account)
rm -rf "$unpacked"
echo "package: done in $((SECONDS - start)) s"
