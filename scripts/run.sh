#!/usr/bin/env bash
# Builds aws-tallyvane (installing what is missing first) and runs it. With no arguments it prints
# the usage text; arguments are passed to the tool, which then scans with the identity and region
# of the standard AWS configuration chain.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
export CCACHE_DIR=${CCACHE_DIR:-$PWD/.cache/ccache}
cmake -S . -B build -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build -j "${TV_JOBS:-$(nproc)}" --target aws-tallyvane

if (($# == 0)); then
  exec build/aws-tallyvane -help
fi
exec build/aws-tallyvane "$@"
