#!/usr/bin/env bash
# Runs the whole suite under AddressSanitizer with UndefinedBehaviorSanitizer (build-asan/), then
# under ThreadSanitizer (build-tsan/) with the suppressions of scripts/tsan-suppressions.txt (third-party
# libraries only). Both go through scripts/test.sh, so they build and test as the README's command does.
# A failure names the failing tests; their output (above it) holds the sanitizer's report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

report() {
  local kind=$1 build=$2
  echo "ci-sanitizers: $kind: tests failed (their output is above; the log of every test is in" \
       "$build/Testing/Temporary/LastTest.log). Look for 'ERROR: AddressSanitizer'," \
       "'runtime error:' or 'WARNING: ThreadSanitizer'." >&2
}

start=$SECONDS
if ! TOVIK_SANITIZE=1 bash "$root/scripts/test.sh"; then
  report "ASan+UBSan" "$root/build-asan"
  exit 1
fi
echo "ci-sanitizers: ASan+UBSan suite passed in $((SECONDS - start)) s"

start=$SECONDS
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$root/scripts/tsan-suppressions.txt:second_deadlock_stack=1:history_size=4"
if ! TOVIK_TSAN=1 bash "$root/scripts/test.sh"; then
  report "TSan" "$root/build-tsan"
  exit 1
fi
echo "ci-sanitizers: TSan suite passed in $((SECONDS - start)) s"
