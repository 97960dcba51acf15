#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs every test. Set TOVIK_SANITIZE=1 for the ASan+UBSan build
# (in build-asan/), TOVIK_TSAN=1 for the ThreadSanitizer build (in build-tsan/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
args=()
if [ "${TOVIK_SANITIZE:-0}" = "1" ]; then
  export TOVIK_BUILD_DIR=${TOVIK_BUILD_DIR:-$root/build-asan}
  args+=(-DTOVIK_SANITIZE=ON -DTOVIK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
elif [ "${TOVIK_TSAN:-0}" = "1" ]; then
  export TOVIK_BUILD_DIR=${TOVIK_BUILD_DIR:-$root/build-tsan}
  args+=(-DTOVIK_TSAN=ON -DTOVIK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
fi
build=${TOVIK_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh" "${args[@]}"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300
