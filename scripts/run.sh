#!/usr/bin/env bash
# The demo: builds aws-tallyvane (installing what is missing first), starts the emulated AWS of the
# test suite with a sample organization (four accounts with resources of every counted kind in
# us-east-1 and eu-west-1), runs the real build/aws-tallyvane against it and stops the emulator.
# Arguments are passed to the tool, e.g. `bash scripts/run.sh -AWS_TRAIL` or
# `bash scripts/run.sh -AWS_REGION eu-west-1`. The run log is written to build/demo/.
# Against AWS itself, run build/aws-tallyvane directly (see README.md).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
export CCACHE_DIR=${CCACHE_DIR:-$PWD/.cache/ccache}
cmake -S . -B build -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build -j "${TV_JOBS:-$(nproc)}" --target aws-tallyvane

TV_BINARY_DIR=$PWD/build exec python3 scripts/demo.py "$@"
