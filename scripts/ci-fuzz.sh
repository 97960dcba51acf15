#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, ASan and UBSan) in build-fuzz/ and runs
# each one for TOVIK_FUZZ_SECONDS (60) seconds, all at once, on a copy of its seed corpus
# (tests/fuzz/corpus/<name>/) with its dictionary (tests/fuzz/<name>.dict). Any crash, sanitizer
# report, leak, timeout or out-of-memory is a finding: the input is kept in build-fuzz/findings/<name>/
# and the script fails. Once the fault is mended, add that input to tests/fuzz/corpus/<name>/: every
# run replays the whole corpus first, so it stays a regression input.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVIK_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${TOVIK_FUZZ_SECONDS:-60}
names=(configuration_document form_document session_archive preference_entry)

command -v clang++ >/dev/null || { echo "ci-fuzz: clang++ is missing (scripts/setup.sh installs it)" >&2; exit 1; }
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIK_FUZZ=ON -DTOVIK_BUILD_TESTS=OFF -DTOVIK_BUILD_BENCH=OFF \
  "${launcher[@]}" >/dev/null
targets=()
for name in "${names[@]}"; do targets+=("fuzz_$name"); done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The library's crash handlers must not stand between a fault and the sanitizer: the targets never
# initialize the facade, so none is installed.
pids=()
for name in "${names[@]}"; do
  work="$build/corpus/$name"
  findings="$build/findings/$name"
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings"
  cp "$root/tests/fuzz/corpus/$name/"* "$work/"
  (
    cd "$build"
    "./fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -dict="$root/tests/fuzz/$name.dict" -artifact_prefix="$findings/" "$work" \
      >"$build/fuzz_$name.log" 2>&1
  ) &
  pids+=($!)
done

failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$build/fuzz_$name.log" | grep -oE '[0-9]+$' || true)
  found=$(find "$build/findings/$name" -type f | wc -l)
  echo "ci-fuzz: $name: ${runs:-?} executions, $found findings (exit $status)"
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    failed=1
    echo "ci-fuzz: $name FAILED; the last lines of $build/fuzz_$name.log:" >&2
    tail -n 60 "$build/fuzz_$name.log" >&2
    for f in "$build/findings/$name"/*; do
      [ -e "$f" ] && echo "ci-fuzz: finding $f (after the fix, copy it to tests/fuzz/corpus/$name/)" >&2
    done
  fi
done
exit "$failed"
