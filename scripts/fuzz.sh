#!/usr/bin/env bash
# Fuzzes the parsers of outside input (fuzz/) with libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz/ with clang 16 (installed by scripts/setup.sh fuzz).
#
#   bash scripts/fuzz.sh                    every target, 60 seconds each
#   bash scripts/fuzz.sh TARGET [SECONDS [RUNS]]  one target (config_chain or config_chain_fuzzer), 600 s by
#                                           default, up to RUNS executions when given
#   bash scripts/fuzz.sh --regress          every target over its committed corpus once (as CI does)
#   bash scripts/fuzz.sh --long             every target up to 1 M executions or 10 minutes, whichever
#                                           comes first (the runs the README's figures come from)
#
# Inputs that reach new code are kept in build-fuzz/corpus/<target>/; the committed corpus
# fuzz/corpus/<target>/ is read, never written, and fuzz/dict/<target>.dict is the target's
# dictionary. What the targets print themselves (the report's output) is dropped (-close_fd_mask). A crash is saved under build-fuzz/findings/<target>/;
# once mended, add it to the committed corpus so the regression run keeps it mended.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh fuzz

export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/aws-tallyvane/ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-16/bin/llvm-symbolizer}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
werror=OFF
[[ ${CI:-} == true ]] && werror=ON

targets=$(sed -n 's/^  \([a-z_]*_fuzzer\))\{0,1\}$/\1/p' fuzz/CMakeLists.txt)

# Only the libraries the targets need are built (target tv_fuzz), each file on its own rather than
# in unity batches, so that a file which compiles only beside others (an include it lacks) fails here.
CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTV_BUILD_FUZZ=ON -DTV_BUILD_TESTS=OFF -DTV_BUILD_BENCH=OFF \
  -DTV_SANITIZE=address,undefined -DTV_UNITY_BUILD=OFF -DTV_WERROR=$werror >/dev/null
cmake --build build-fuzz -j "${TV_JOBS:-$(nproc)}" --target tv_fuzz

regress() {
  local target status=0
  for target in $targets; do
    local corpus=fuzz/corpus/${target%_fuzzer}
    local files=("$corpus"/*)
    echo "== ${target}: ${#files[@]} corpus inputs"
    build-fuzz/fuzz/"$target" -rss_limit_mb=4096 -close_fd_mask=3 "${files[@]}" >build-fuzz/"$target".log 2>&1 || {
      tail -n 60 build-fuzz/"$target".log
      status=1
    }
  done
  return $status
}

fuzz() {  # target, seconds, [most executions]
  local target=${1%_fuzzer}_fuzzer seconds=$2 runs=${3:--1}
  local name=${target%_fuzzer}
  [[ -x build-fuzz/fuzz/$target ]] || { echo "fuzz: no target $1; targets: $targets" >&2; return 2; }
  mkdir -p build-fuzz/corpus/"$name" build-fuzz/findings/"$name"
  local dict=()
  [[ -f fuzz/dict/$name.dict ]] && dict=(-dict=fuzz/dict/"$name".dict)
  echo "== ${target}: ${seconds} s"
  build-fuzz/fuzz/"$target" -max_total_time="$seconds" -runs="$runs" -max_len=16384 -timeout=10 -rss_limit_mb=4096 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/"$name"/ "${dict[@]}" \
    build-fuzz/corpus/"$name" fuzz/corpus/"$name"
}

case ${1:-} in
  --regress) regress ;;
  "") for target in $targets; do fuzz "$target" 60; done ;;
  --long) for target in $targets; do fuzz "$target" 600 1000000; done ;;
  *) fuzz "$1" "${2:-600}" "${3:-}" ;;
esac
