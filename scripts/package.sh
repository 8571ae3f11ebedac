#!/usr/bin/env bash
# Builds the Debian package build/aws-tallyvane_<version>_<arch>.deb and checks it: a Release
# tree of the programs alone (build-release/, no tests, no benchmarks), CPack's DEB generator
# (dependencies from dpkg-shlibdeps), lintian (any error fails), then the package's own test,
# which installs it into a scratch root and runs it (tests/package).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/aws-tallyvane/ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
werror=OFF
[[ ${CI:-} == true ]] && werror=ON

# -O2, as Debian builds its packages: GCC 12's -O3 (CMake's Release default) warns falsely about
# std::string copies (-Wrestrict), which the CI's warnings-as-errors would fail on.
echo "== build-release"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DTV_BUILD_TESTS=OFF -DTV_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DTV_WERROR=$werror >/dev/null
cmake --build build-release -j "${TV_JOBS:-$(nproc)}"

(cd build-release && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-release/CMakeCache.txt)
deb=aws-tallyvane_${version}_$(dpkg --print-architecture).deb
mkdir -p build
cp "build-release/$deb" "build/$deb"
echo "package: build/$deb"

echo "== lintian"
lintian --fail-on error --info "build/$deb"

echo "== package test"
TV_PACKAGE="$PWD/build/$deb" python3 -m unittest -v tests/package/test_package.py
