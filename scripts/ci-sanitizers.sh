#!/usr/bin/env bash
# Runs the whole suite under AddressSanitizer with UndefinedBehaviorSanitizer (build-asan/, through
# scripts/test.sh as the README's command with TOVIK_SANITIZE=1), then the threaded tests under
# ThreadSanitizer (build-tsan/) with the suppressions of scripts/tsan-suppressions.txt (third-party
# libraries only).
# A failure names the failing tests; their output (above it) holds the sanitizer's report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

report() {
  local kind=$1 build=$2
  echo "ci-sanitizers: $kind: tests failed (their output is above; the log of every test is in" \
       "$build/Testing/Temporary/LastTest.log). Look for 'ERROR: AddressSanitizer'," \
       "'runtime error:' or 'WARNING: ThreadSanitizer'." >&2
}

# With TOVIK_DISCARD_PASSED_BUILDS=1 (CI) a build tree whose suite passed is removed, to free its disk
# for the next one.
discard_passed() {
  if [ "${TOVIK_DISCARD_PASSED_BUILDS:-0}" = "1" ]; then rm -rf "$1"; fi
}

start=$SECONDS
if ! TOVIK_SANITIZE=1 bash "$root/scripts/test.sh"; then
  report "ASan+UBSan" "$root/build-asan"
  exit 1
fi
echo "ci-sanitizers: ASan+UBSan suite passed in $((SECONDS - start)) s"
discard_passed "$root/build-asan"

# The threaded tests: every test but the crash-and-relaunch ones, whose children die by signals on
# purpose and wait for each other within fixed bounds that ThreadSanitizer's slowdown does not meet
# (they run in the plain and the ASan suites).
start=$SECONDS
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$root/scripts/tsan-suppressions.txt:second_deadlock_stack=1:history_size=4"
build=$root/build-tsan
TOVIK_BUILD_DIR=$build bash "$root/scripts/build.sh" -DTOVIK_TSAN=ON -DTOVIK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
if ! (cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 600 -E '^CrashCaptureTest\.|/CrashMatrixTest\.'); then
  report "TSan" "$build"
  exit 1
fi
echo "ci-sanitizers: TSan suite passed in $((SECONDS - start)) s"
discard_passed "$build"
