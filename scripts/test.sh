#!/usr/bin/env bash
# Builds the project and runs every test (unit, emulated-AWS integration and end to end) through
# CTest. With CI=true it also runs the unit tests under AddressSanitizer + UndefinedBehaviorSanitizer
# and the concurrent ones under ThreadSanitizer, and treats warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc)
export CCACHE_DIR=${CCACHE_DIR:-$PWD/.cache/ccache}
launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
werror=OFF
[[ ${CI:-} == true ]] && werror=ON

build_and_test() {  # dir, ctest args, cmake args...
  local dir=$1 ctest_args=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja "${launcher[@]}" -DTV_WERROR=$werror "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # shellcheck disable=SC2086
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" $ctest_args
}

build_and_test build ""

if [[ ${CI:-} == true ]]; then
  build_and_test build-asan "-L unit" -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=address,undefined
  build_and_test build-tsan "-L unit" -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=thread
fi
