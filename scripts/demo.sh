#!/usr/bin/env bash
# Sets up a fresh machine, builds the demo host app, and runs it against the local services.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${TOVIK_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" -j "$(nproc)" --target tovik-demo
work=${TOVIK_DEMO_DIR:-$(mktemp -d /tmp/tovik-demo.XXXXXX)}
"$build/tovik-demo" --work "$work" "$@"
