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
#
#   bash scripts/package.sh                 for this machine (x86_64), as CI runs it
#   TV_CROSS=aarch64 bash scripts/package.sh
#                                           cross-built for arm64 and run under qemu-user-static, the
#                                           organization scan too (scripts/cross_arm64.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

cross=${TV_CROSS:-}
bash scripts/setup.sh package ${cross:+cross}

export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/aws-tallyvane/ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
werror=OFF
[[ ${CI:-} == true ]] && werror=ON
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 0)
fi
export SOURCE_DATE_EPOCH

if [[ -n $cross ]]; then
  arch=$cross
  tree=build-portable-$arch
  toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$arch-linux-gnu.cmake)
  launcher="qemu-$arch-static"
  deb_arch=arm64
else
  arch=$(uname -m)
  deb_arch=$(dpkg --print-architecture)
  tree=build-portable
  toolchain=()
  launcher=""
fi
version=$(sed -n 's/^project(aws-tallyvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
tarball_name=aws-tallyvane-$version-linux-$arch

# -O2, as Debian builds its packages: GCC 12's -O3 (CMake's Release default) warns falsely about
# std::string copies (-Wrestrict), which the CI's warnings-as-errors would fail on. Run it with
# CI=true after another CI=true run, or the change of TV_WERROR rebuilds the tree.
configure() {  # the documentation folder the manual pages name
  cmake -S . -B "$tree" -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_INSTALL_PREFIX=/usr \
    -DTV_PORTABLE=ON -DTV_BUILD_TESTS=OFF -DTV_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DTV_WERROR=$werror -DTV_PAGE_DOCDIR="$1" >/dev/null
}

# A shared library that the programs need beyond those every target system has goes into the
# tarball's lib/ (with the libraries it needs in turn), and the programs look for it there; those
# the install already carries in lib/aws-tallyvane/ (libxlsxwriter, cmake/Install.cmake) stay there.
bundle_libraries() {  # the unpacked tarball folder
  local folder=$1 system='^(libc|libm|libpthread|libdl|librt|ld-linux[-a-z0-9_]*|libgcc_s|libcurl|libssl|libcrypto|libz)\.so'
  local multiarch library path added=1 copied=0
  multiarch=$(sed -n 's/^CMAKE_LIBRARY_ARCHITECTURE:[A-Z]*=//p' "$tree/CMakeCache.txt")
  while ((added)); do
    added=0
    for elf in "$folder"/bin/* "$folder"/lib/*.so*; do
      [[ -f $elf ]] || continue
      for library in $(readelf --dynamic "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        [[ $library =~ $system || -f $folder/lib/$library || -f $folder/lib/aws-tallyvane/$library ]] && continue
        path=$(ls /usr/lib/"$multiarch"/"$library" /lib/"$multiarch"/"$library" 2>/dev/null | head -1)
        [[ -n $path ]] || { echo "package: $library, needed by $(basename "$elf"), not found" >&2; exit 1; }
        mkdir -p "$folder/lib"
        cp -L "$path" "$folder/lib/$library"
        added=1 copied=1
      done
    done
  done
  if ((copied)); then
    for elf in "$folder"/bin/*; do patchelf --set-rpath '$ORIGIN/../lib' "$elf"; done
    for elf in "$folder"/lib/*.so*; do patchelf --set-rpath '$ORIGIN' "$elf"; done
  fi
}

make_packages() {  # the folder they go to
  local out=$1 stage
  mkdir -p "$out"
  configure /usr/share/doc/aws-tallyvane
  cmake --build "$tree" -j "${TV_JOBS:-$(nproc)}"
  (cd "$tree" && cpack -G "DEB;RPM" >/dev/null)
  cp "$tree/aws-tallyvane_${version}_${deb_arch}.deb" "$tree/aws-tallyvane-$version-1.$arch.rpm" "$out"/

  # The tarball's pages name its own documentation folder, relative to where it is unpacked.
  configure "$tarball_name/share/doc/aws-tallyvane"
  stage=$(mktemp -d)
  cmake --install "$tree" --prefix "$stage/$tarball_name" >/dev/null
  bundle_libraries "$stage/$tarball_name"
  tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=root:0 --group=root:0 \
    --mode=u+rw,go-w,go+rX -C "$stage" -c "$tarball_name" | gzip -9n >"$out/$tarball_name.tar.gz"
  rm -rf "$stage"
  (cd "$out" && sha256sum aws-tallyvane-*-linux-*.tar.gz >SHA256SUMS)  # the other architecture's too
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
export TV_TOOL_LAUNCHER=$launcher
TV_PACKAGE="$PWD/build/$deb" TV_RPM="$PWD/build/$rpm" TV_TARBALL="$PWD/build/$tarball_name.tar.gz" \
  python3 -m unittest -v tests/package/test_package.py tests/package/test_rpm.py tests/package/test_tarball.py

echo "== end to end, with the tarball's program"
unpacked=$(mktemp -d)
tar -xzf "build/$tarball_name.tar.gz" -C "$unpacked"
suites=(test_single_account)
[[ -n $cross ]] && suites+=(test_organization)
(cd tests/e2e && TV_SOURCE_DIR=$repo TV_BINARY_DIR="$unpacked/$tarball_name/bin" PYTHONDONTWRITEBYTECODE=1 \
  python3 -m unittest -v "${suites[@]}")
rm -rf "$unpacked"
echo "package: done in $((SECONDS - start)) s"
