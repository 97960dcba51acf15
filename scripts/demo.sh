#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs the demo host app against the local services.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" -DTOVIK_BUILD_BENCH=OFF
build=${TOVIK_BUILD_DIR:-$root/build}
work=${TOVIK_DEMO_DIR:-$(mktemp -d /tmp/tovik-demo.XXXXXX)}
"$build/tovik-demo" --work "$work" "$@"
