#!/usr/bin/env bash
# CI: uses the built library the way a host project does. Installs it into a fresh prefix, then
#  1. checks the default install: no demo-support header or static library, and the shipped libraries
#     export only the library's own symbols (a bound, and none of std, Boost, nlohmann or protobuf);
#  2. compiles each installed public header on its own and checks that none pulls in nlohmann, <mutex>
#     or <atomic>;
#  3. builds a small host program outside the tree with find_package(TovikSDK) and runs it;
#  4. checks `pkg-config --cflags --libs tovik-sdk` and builds and runs the same program with it;
#  5. builds examples/minimal both ways (CMake and pkg-config) and runs each against the local
#     services, whose event collection must receive the example's event;
#  6. installs the DemoSupport component, configures and builds the demo host app (examples/demo)
#     against the prefix, and runs it;
#  7. installs a Debug build of the library into the same prefix and links a host against each
#     configuration, each of which must load its own library;
#  8. fails when a package file (CMake, pkg-config, header) names the build or source tree.
# Uses the build in build/ (or $TOVIK_BUILD_DIR) and a Debug build of the libraries only in
# build-install-debug/ (or $TOVIK_DEBUG_BUILD_DIR), building what the install needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVIK_BUILD_DIR:-$root/build}
debug_build=${TOVIK_DEBUG_BUILD_DIR:-$root/build-install-debug}
jobs=${TOVIK_JOBS:-6}
generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
fail() { echo "check-install: $*" >&2; exit 1; }

if [ ! -f "$build/CMakeCache.txt" ]; then cmake -S "$root" -B "$build" "${generator[@]}" "${launcher[@]}"; fi
cmake --build "$build" -j "$jobs" --target TovikSDK TovikPlatform TovikSDKInternals TovikDevServer tovik-devserver

work=$(mktemp -d /tmp/tovik-install-check.XXXXXX)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
echo "check-install: installed into $prefix"

pcfile=$(find "$prefix" -name tovik-sdk.pc -print -quit)
[ -n "$pcfile" ] || fail "no tovik-sdk.pc installed"
libdir=$(cd "$(dirname "$pcfile")/.." && pwd)
for lib in TovikSDK TovikPlatform; do
  soname=$(readelf -d "$libdir/lib$lib.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.1" ] || fail "lib$lib.so has SONAME '$soname'"
  [ -f "$libdir/lib$lib.so.1.5.3" ] || fail "no lib$lib.so.1.5.3"
done

# --- 1. what the default install holds and exports ---------------------------------------------------
[ ! -e "$prefix/include/TovikSDK/demo-support" ] || fail "the default install holds the demo-support headers"
if statics=$(find "$prefix" -name '*.a' | grep .); then fail "the default install holds static libraries: $statics"; fi
[ -z "$(find "$prefix/include" -name 'WorkerPool.h' -o -name 'TimerState.h' -o -name 'BlockInvoker.h' -o -name 'DelayedBlockScheduler.h')" ] ||
  fail "the dispatch module's own headers are installed"
# Bounds well above today's counts (about 90 and 1,200) and far below what exporting everything gave
# (about 4,000 and 9,500).
declare -A bound=([TovikSDK]=250 [TovikPlatform]=1800)
for lib in TovikSDK TovikPlatform; do
  symbols=$(nm -DC --defined-only "$libdir/lib$lib.so" | cut -d' ' -f3-)
  count=$(grep -c . <<<"$symbols" || true)
  foreign=$(grep -vE '^((typeinfo|typeinfo name|vtable|VTT|guard variable) for |(non-)?virtual thunk to )?tovik::|^TovikSDKVersion(Number|String)$' \
    <<<"$symbols" || true)
  echo "check-install: lib$lib.so exports $count symbols"
  [ -z "$foreign" ] || fail "lib$lib.so exports symbols outside the library's namespace, e.g. $(head -3 <<<"$foreign")"
  [ "$count" -le "${bound[$lib]}" ] || fail "lib$lib.so exports $count symbols (bound ${bound[$lib]})"
  hooks=$(grep -i 'fortesting' <<<"$symbols" || true)
  [ -z "$hooks" ] || fail "lib$lib.so exports test hooks, e.g. $(head -3 <<<"$hooks")"
done

# --- 2. the public headers on their own ----------------------------------------------------------------
for header in "$prefix"/include/TovikSDK/*.h; do
  name=$(basename "$header")
  printf '#include <TovikSDK/%s>\n#if defined(INCLUDE_NLOHMANN_JSON_HPP_) || defined(INCLUDE_NLOHMANN_JSON_FWD_HPP_) || defined(_GLIBCXX_MUTEX) || defined(_GLIBCXX_ATOMIC)\n#error pulls in nlohmann, <mutex> or <atomic>\n#endif\n' \
    "$name" >"$work/header.cpp"
  c++ -std=c++20 -fsyntax-only -I"$prefix/include" "$work/header.cpp" || fail "TovikSDK/$name does not stand alone"
done
echo "check-install: the public headers compile alone and pull in no nlohmann, <mutex> or <atomic>"

# --- 3. a host program with find_package -------------------------------------------------------------
host=$work/host
mkdir -p "$host"
cat >"$host/main.cpp" <<'CPP'
// A host app's first lines: the facade, a screen built on the platform, the library's resources.
#include <TovikSDK/Tovik.h>
#include <TovikSDK/TovikVersion.h>

#include <iostream>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

int main() {
    auto screen = std::make_shared<tovik::platform::View>(tovik::platform::Rect(0, 0, 390, 844));
    auto label = std::make_shared<tovik::platform::Label>(tovik::platform::Rect(20, 100, 200, 30));
    label->setText("Hello");
    screen->addSubview(label);
    std::cout << "version " << tovik::Tovik::tovikSDKVersionString() << "\n";
    std::cout << "resources " << tovik::platform::Bundle::libraryBundle()->resourcePath().string() << "\n";
    return tovik::Tovik::tovikSDKVersionString() == TOVIK_SDK_VERSION_STRING && screen->subviews().size() == 1 ? 0 : 1;
}
CPP
cat >"$host/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(TovikHost LANGUAGES CXX)
find_package(TovikSDK 1.5 CONFIG REQUIRED)
add_executable(host main.cpp)
target_link_libraries(host PRIVATE TovikSDK::TovikSDK)
CMAKE
cmake -S "$host" -B "$host/build" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$host/build" -j "$jobs" >/dev/null
expected_resources=$(cd "$prefix/share/TovikSDK/resources" && pwd -P)
check_host() {
  local out
  out=$("$1")
  echo "$out" | sed 's/^/check-install:   /'
  grep -qx "version 1.5.3" <<<"$out" || fail "$1 reports the wrong version"
  grep -qx "resources $expected_resources" <<<"$out" || fail "$1 does not find the installed resources"
}
echo "check-install: host program built with find_package(TovikSDK)"
check_host "$host/build/host"

# --- 4. pkg-config ----------------------------------------------------------------------------------
export PKG_CONFIG_PATH="$(dirname "$pcfile")${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
flags=$(pkg-config --cflags --libs tovik-sdk)
echo "check-install: pkg-config --cflags --libs tovik-sdk: $flags"
[ "$(pkg-config --modversion tovik-sdk)" = "1.5.3" ] || fail "pkg-config version"
# shellcheck disable=SC2086
c++ -std=c++20 "$host/main.cpp" -o "$host/host-pc" $flags -Wl,-rpath,"$libdir"
check_host "$host/host-pc"

# --- 5. the minimal example against the local services, both ways ---------------------------------------
minimal=$work/minimal
cmake -S "$root/examples/minimal" -B "$minimal/cmake" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_RPATH="$libdir" >/dev/null
cmake --build "$minimal/cmake" -j "$jobs" >/dev/null
# shellcheck disable=SC2086
c++ -std=c++20 "$root/examples/minimal/main.cpp" -o "$minimal/tovik-minimal-pc" $flags -Wl,-rpath,"$libdir"
# The services' certificate goes where the example's library looks for its pinned certificates: a copy
# of the installed resources.
cp -r "$prefix/share/TovikSDK/resources" "$minimal/resources"
"$build/tovik-devserver" --record-dir "$minimal/records" --cert-bundle-dir "$minimal/resources/TovikSDKSSLCertificate.bundle" \
  --trust-anchor "$minimal/trust-anchor.pem" --config-file "$root/examples/demo/demo-config.json" \
  --access-token demo-access-token --time-limit 240 >"$minimal/server.out" 2>"$minimal/server.err" &
server_pid=$!
for _ in $(seq 100); do grep -q 'hosts:' "$minimal/server.err" 2>/dev/null && break; sleep 0.1; done
port=$(head -1 "$minimal/server.out")
[ -n "$port" ] || fail "the local services did not start: $(cat "$minimal/server.err")"
overrides=()
for h in $(sed -n 's/.*hosts: *\([^;]*\);.*/\1/p' "$minimal/server.err"); do
  overrides+=(--host-override "$h=127.0.0.1:$port")
done
run=0
for program in "$minimal/cmake/tovik-minimal" "$minimal/tovik-minimal-pc"; do
  run=$((run + 1))
  "$program" --container "$minimal/container-$run" --resources "$minimal/resources" \
    --trust-anchor "$minimal/trust-anchor.pem" "${overrides[@]}" >"$minimal/run-$run.log" 2>&1 ||
    { tail -20 "$minimal/run-$run.log" >&2; fail "$program failed"; }
  received=$(grep '"status":202' "$minimal/records/events/batches.jsonl" 2>/dev/null | grep -c 'Minimal Example Started' || true)
  [ "$received" -ge "$run" ] || { tail -20 "$minimal/run-$run.log" >&2; fail "the services did not receive the event of $program"; }
  echo "check-install: $(basename "$program") ran against the local services, which received its event"
done
kill "$server_pid" 2>/dev/null || true
wait "$server_pid" 2>/dev/null || true
server_pid=

# --- 6. the demo against the prefix, with the DemoSupport component ---------------------------------------
cmake --install "$build" --prefix "$prefix" --component DemoSupport >/dev/null
cmake -S "$root/examples/demo" -B "$work/demo" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/demo" -j "$jobs" >/dev/null
[ -x "$work/demo/tovik-demo" ] || fail "the demo did not build"
echo "check-install: examples/demo built against the installed package and its DemoSupport component"
if ! timeout 300 "$work/demo/tovik-demo" --work "$work/demo-run" >"$work/demo.log" 2>&1; then
  tail -40 "$work/demo.log" >&2
  fail "the demo built against the package failed"
fi
echo "check-install: the demo ran against the installed libraries"

# --- 7. Debug and Release side by side ---------------------------------------------------------------------
cmake -S "$root" -B "$debug_build" "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DTOVIK_BUILD_TESTS=OFF -DTOVIK_BUILD_BENCH=OFF >/dev/null
cmake --build "$debug_build" -j "$jobs" --target TovikSDK TovikPlatform >/dev/null
cmake --install "$debug_build" --prefix "$prefix" --component Runtime >/dev/null
cmake --install "$debug_build" --prefix "$prefix" --component Development >/dev/null
release_type=$(sed -n "s/^CMAKE_BUILD_TYPE:[A-Z]*=//p" "$build/CMakeCache.txt")
# The top-level CMakeLists.txt picks RelWithDebInfo when the cache names none.
release_type=${release_type:-RelWithDebInfo}
for lib in TovikSDK TovikPlatform; do
  [ -f "$libdir/lib$lib.so.1.5.3" ] && [ -f "$libdir/lib${lib}d.so.1.5.3" ] ||
    fail "the $release_type and Debug lib$lib do not both stay installed"
done
for type in Debug "$release_type"; do
  cmake -S "$host" -B "$host/build-$type" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE="$type" >/dev/null
  cmake --build "$host/build-$type" -j "$jobs" >/dev/null
  want=libTovikSDK.so.1
  [ "$type" = Debug ] && want=libTovikSDKd.so.1
  readelf -d "$host/build-$type/host" | grep -q "Shared library: \[$want\]" || fail "the $type host does not link $want"
  check_host "$host/build-$type/host"
done
# shellcheck disable=SC2086
c++ -std=c++20 "$host/main.cpp" -o "$host/host-pcd" $(pkg-config --cflags --libs tovik-sdkd) -Wl,-rpath,"$libdir"
readelf -d "$host/host-pcd" | grep -q 'Shared library: \[libTovikSDKd.so.1\]' || fail "tovik-sdkd.pc does not name the Debug library"
check_host "$host/host-pcd"
echo "check-install: Debug and $release_type installed side by side; each host links its own library"

# --- 8. nothing of the build tree in the package files ----------------------------------------------
if leaks=$(grep -rIl -e "$build" -e "$debug_build" -e "$root" "$prefix"); then
  echo "check-install: these installed files name the build or source tree:" >&2
  echo "$leaks" >&2
  exit 1
fi
# The libraries themselves, less their debug information (which records where they were compiled):
# no path into the tree, as a resource fallback or a run path.
for lib in "$libdir"/lib*.so.1.5.3; do
  strip --strip-debug -o "$work/stripped.so" "$lib"
  if grep -q -F -e "$root" "$work/stripped.so"; then fail "$(basename "$lib") names the source or build tree"; fi
done
echo "check-install: ok"
