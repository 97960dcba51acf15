#!/usr/bin/env bash
# Configures and builds into build/ (or $TOVIK_BUILD_DIR). Extra arguments go to cmake's configure step,
# e.g. scripts/build.sh -DTOVIK_SANITIZE=ON
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVIK_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja "$@"
cmake --build "$build" -j "$(nproc)"
