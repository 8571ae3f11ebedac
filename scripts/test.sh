#!/usr/bin/env bash
# Builds the project and runs every test (unit, emulated-AWS integration and end to end) through
# CTest, after installing what is missing (scripts/setup.sh). With CI=true warnings are errors, and
# the unit tests also run in an AddressSanitizer + UndefinedBehaviorSanitizer build and in a
# ThreadSanitizer build (the threaded modules), the fuzz targets run over their corpora (scripts/fuzz.sh --regress), and
# the packages are built and checked (scripts/package.sh). Build trees: build/ (its executable
# is build/aws-tallyvane), build-asan/, build-tsan/, build-fuzz/, build-portable/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=${TV_JOBS:-$(nproc)}
# The compiler cache lives outside the checkout, so a fresh clone (as CI makes) reuses earlier
# builds of the same sources; paths are taken relative to the checkout for the same reason.
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/aws-tallyvane/ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
werror=OFF
[[ ${CI:-} == true ]] && werror=ON

# A sanitizer finding fails the test that triggers it (the builds use -fno-sanitize-recover, and a
# ThreadSanitizer report makes the process exit non-zero); these only make the reports fuller.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1}

build_and_test() {  # build dir, ctest label ("" for all), modules ("" for all), extra cmake arguments...
  local dir=$1 label=$2 modules=$3
  shift 3
  echo "== ${dir}"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DTV_WERROR=$werror "$@" >/dev/null
  local build_args=(--build "$dir" -j "$jobs")
  local ctest_args=(--test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs")
  [[ -n $label ]] && ctest_args+=(-L "$label")
  if [[ -n $modules ]]; then  # those modules' unit tests alone
    local module
    build_args+=(--target)
    for module in $modules; do build_args+=("tv_${module}_tests"); done
    ctest_args+=(-R "^tv_(${modules// /|})[.]")
  elif [[ $label == unit ]]; then
    build_args+=(--target tv_unit_tests)  # what the unit tests run, no more
  fi
  cmake "${build_args[@]}"
  ctest "${ctest_args[@]}"
}

echo "== layers"
python3 scripts/check_layers.py

build_and_test build "" ""

if [[ ${CI:-} == true ]]; then
  build_and_test build-asan unit "" -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=address,undefined -DTV_BUILD_BENCH=OFF
  # ThreadSanitizer finds races only where code runs on several threads: the transfer loop and the
  # credential cache (aws), the sweep and its kept threads (scanner), the account filter's
  # descriptions (utils), and what those threads call (base, logger, managers, the run driver).
  build_and_test build-tsan unit "base aws utils logger managers scanner app" \
    -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=thread -DTV_BUILD_BENCH=OFF
  # The fuzz targets, each run once over its committed corpus (build-fuzz/, clang 16).
  echo "== build-fuzz"
  bash scripts/fuzz.sh --regress
fi

# The packages: the portable Release tree, the .deb, the RPM and the tarball, and their checks.
if [[ ${CI:-} == true ]]; then
  bash scripts/package.sh
fi
