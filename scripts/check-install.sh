#!/usr/bin/env bash
# CI: uses the built library the way a host project does. Installs it into a fresh prefix, then
#  1. checks the default install (the README's install line): stripped libraries, no demo-support header
#     or static library, and the shipped libraries export only the library's own symbols (a bound, and
#     none of std, Boost, nlohmann or protobuf);
#  2. compiles each installed public header on its own and checks that none pulls in nlohmann, <mutex>
#     or <atomic>; compiles the platform's installed headers reached as <TovikSDK/platform/...> only,
#     and checks that the package's flags do not reach them unprefixed;
#  3. builds a small host program outside the tree with find_package(TovikSDK) and runs it;
#  4. checks `pkg-config --cflags --libs tovik-sdk` and builds and runs the same program with it;
#  5. builds examples/minimal both ways (CMake and pkg-config) and runs each against the local
#     services, whose event collection must receive the example's event;
#  6. runs the README's DemoSupport lines, configures and builds the demo host app (examples/demo)
#     against the prefix, and runs it;
#  7. builds the same host program with the project as a subproject of its CMake project
#     (add_subdirectory), as Release, and runs it;
#  8. installs that Release build and a Debug build of the libraries into a second prefix and links a
#     host against it as Debug, Release, RelWithDebInfo, MinSizeRel and with no build type: the Debug
#     host must load the Debug library, every other one the Release library;
#  9. fails when a package file (CMake, pkg-config, header) names the build or source tree.
# Uses the build in build/ (or $TOVIK_BUILD_DIR, built as the README builds it), the subproject's
# Release build in build-install-release/ (or $TOVIK_RELEASE_BUILD_DIR) and a Debug build of the
# libraries only in build-install-debug/ (or $TOVIK_DEBUG_BUILD_DIR), building what the install needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVIK_BUILD_DIR:-$root/build}
debug_build=${TOVIK_DEBUG_BUILD_DIR:-$root/build-install-debug}
release_build=${TOVIK_RELEASE_BUILD_DIR:-$root/build-install-release}
jobs=${TOVIK_JOBS:-6}
generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
fail() { echo "check-install: $*" >&2; exit 1; }
# The one version constant, in the public header (the build reads it from there too).
version=$(sed -n 's/^#define TOVIK_SDK_VERSION_STRING "\([0-9]*\.[0-9]*\.[0-9]*\)"$/\1/p' "$root/include/TovikSDK/TovikVersion.h")
[ -n "$version" ] || fail "no version in include/TovikSDK/TovikVersion.h"
# The README's command lines (indented, starting with cmake) that hold $1, for this build and a prefix $2.
readme_lines() {
  grep -E "^    cmake " "$root/README.md" | grep -F -e "$1" | sed -e "s|^ *||" -e "s| build | $build |g" -e "s|<dir>|$2|g"
}
run_readme_lines() {
  local lines line
  lines=$(readme_lines "$1" "$2")
  [ -n "$lines" ] || fail "the README has no command line with '$1'"
  while IFS= read -r line; do
    echo "check-install: README: $line"
    eval "$line" >/dev/null
  done <<<"$lines"
}

if [ ! -f "$build/CMakeCache.txt" ]; then cmake -S "$root" -B "$build" "${generator[@]}" "${launcher[@]}"; fi
# What the README's build builds of what is installed below (its DemoSupport lines build the rest).
cmake --build "$build" -j "$jobs" --target TovikSDK TovikPlatform TovikDevServer tovik-devserver

work=$(mktemp -d /tmp/tovik-install-check.XXXXXX)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
run_readme_lines "--strip" "$prefix"
echo "check-install: installed into $prefix"

pcfile=$(find "$prefix" -name tovik-sdk.pc -print -quit)
[ -n "$pcfile" ] || fail "no tovik-sdk.pc installed"
libdir=$(cd "$(dirname "$pcfile")/.." && pwd)
for lib in TovikSDK TovikPlatform; do
  soname=$(readelf -d "$libdir/lib$lib.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.1" ] || fail "lib$lib.so has SONAME '$soname'"
  [ -f "$libdir/lib$lib.so.$version" ] || fail "no lib$lib.so.$version"
  if readelf -S "$libdir/lib$lib.so.$version" | grep -q '\.debug_info'; then fail "lib$lib.so is not stripped"; fi
  echo "check-install: lib$lib.so.$version, stripped: $(du -h "$libdir/lib$lib.so.$version" | cut -f1)"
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
# The platform's headers with only the include folder on the path, as the package's targets give it.
(cd "$prefix/include" && find TovikSDK/platform -name '*.h' | sort | sed 's|.*|#include <&>|') >"$work/platform.cpp"
c++ -std=c++20 -fsyntax-only -I"$prefix/include" "$work/platform.cpp" ||
  fail "the installed platform headers do not compile reached as <TovikSDK/platform/...>"
printf '#include "platform/ui/Window.h"\n' >"$work/unprefixed.cpp"
if c++ -std=c++20 -fsyntax-only $(PKG_CONFIG_PATH="$(dirname "$pcfile")" pkg-config --cflags tovik-sdk) \
  "$work/unprefixed.cpp" 2>/dev/null; then
  fail "the package's include path reaches the platform's headers without the TovikSDK/ prefix"
fi
echo "check-install: the $(grep -c . "$work/platform.cpp") platform headers compile as <TovikSDK/platform/...>, and only so"

# --- 3. a host program with find_package -------------------------------------------------------------
host=$work/host
mkdir -p "$host"
cat >"$host/main.cpp" <<'CPP'
// A host app's first lines: the facade, a screen built on the platform, the library's resources.
#include <TovikSDK/Tovik.h>
#include <TovikSDK/TovikVersion.h>

#include <iostream>

#include <TovikSDK/platform/foundation/Bundle.h>
#include <TovikSDK/platform/ui/Label.h>
#include <TovikSDK/platform/ui/View.h>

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
cat >"$host/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.22)
project(TovikHost LANGUAGES CXX)
find_package(TovikSDK ${version%.*} CONFIG REQUIRED)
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
  grep -qx "version $version" <<<"$out" || fail "$1 reports the wrong version"
  grep -qx "resources ${2:-$expected_resources}" <<<"$out" || fail "$1 does not find the installed resources"
}
echo "check-install: host program built with find_package(TovikSDK)"
check_host "$host/build/host"

# --- 4. pkg-config ----------------------------------------------------------------------------------
export PKG_CONFIG_PATH="$(dirname "$pcfile")${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
flags=$(pkg-config --cflags --libs tovik-sdk)
echo "check-install: pkg-config --cflags --libs tovik-sdk: $flags"
[ "$(pkg-config --modversion tovik-sdk)" = "$version" ] || fail "pkg-config version"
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
run_readme_lines "--target TovikSDKInternals" "$prefix"
run_readme_lines "--component DemoSupport" "$prefix"
cmake -S "$root/examples/demo" -B "$work/demo" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/demo" -j "$jobs" >/dev/null
[ -x "$work/demo/tovik-demo" ] || fail "the demo did not build"
echo "check-install: examples/demo built against the installed package and its DemoSupport component"
if ! timeout 300 "$work/demo/tovik-demo" --work "$work/demo-run" >"$work/demo.log" 2>&1; then
  tail -40 "$work/demo.log" >&2
  fail "the demo built against the package failed"
fi
echo "check-install: the demo ran against the installed libraries"

# --- 7. the project as a subproject of the host's CMake project ------------------------------------------
# Its build tree is also the Release build installed in step 8. The tree keeps its tests and benchmarks
# to itself, and the host builds only what it links.
subhost=$work/subhost
mkdir -p "$subhost"
cp "$host/main.cpp" "$subhost/main.cpp"
cat >"$subhost/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.24)
project(TovikSubprojectHost LANGUAGES C CXX)
add_subdirectory("$root" tovik)
add_executable(host main.cpp)
target_link_libraries(host PRIVATE TovikSDK::TovikSDK)
CMAKE
rm -f "$release_build/CMakeCache.txt"
cmake -S "$subhost" -B "$release_build" "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
grep -q '^TOVIK_BUILD_TESTS:BOOL=OFF$' "$release_build/CMakeCache.txt" || fail "as a subproject the tree builds its tests"
cmake --build "$release_build" -j "$jobs" --target host >/dev/null
if [ -f "$release_build/build.ninja" ]; then
  # The tree's link pool holds its own links, not the host's.
  awk '/^build host:/ { f = 1 } f && /^$/ { exit } f' "$release_build/build.ninja" | grep -q 'pool = tovik_link' &&
    fail "the host's own link runs in the tree's link pool"
  grep -q 'pool = tovik_link' "$release_build/build.ninja" || fail "the tree's links run outside its link pool"
fi
# In the tree the library finds the tree's resources.
check_host "$release_build/host" "$release_build/tovik/share/TovikSDK/resources"
echo "check-install: host program built with the project as its subproject (add_subdirectory)"

# --- 8. Debug and Release side by side ---------------------------------------------------------------------
cmake -S "$root" -B "$debug_build" "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DTOVIK_BUILD_TESTS=OFF -DTOVIK_BUILD_BENCH=OFF >/dev/null
cmake --build "$debug_build" -j "$jobs" --target TovikSDK TovikPlatform >/dev/null
both=$work/both
for tree in "$release_build" "$debug_build"; do
  cmake --install "$tree" --prefix "$both" --component Runtime >/dev/null
  cmake --install "$tree" --prefix "$both" --component Development >/dev/null
done
both_libdir=$(dirname "$(find "$both" -name libTovikSDK.so -print -quit)")
for lib in TovikSDK TovikPlatform; do
  [ -f "$both_libdir/lib$lib.so.$version" ] && [ -f "$both_libdir/lib${lib}d.so.$version" ] ||
    fail "the Release and Debug lib$lib do not both stay installed"
done
both_resources=$(cd "$both/share/TovikSDK/resources" && pwd -P)
for type in Debug Release RelWithDebInfo MinSizeRel ""; do
  name=${type:-none}
  cmake -S "$host" -B "$host/build-$name" "${generator[@]}" -DCMAKE_PREFIX_PATH="$both" -DCMAKE_BUILD_TYPE="$type" >/dev/null
  cmake --build "$host/build-$name" -j "$jobs" >/dev/null
  want=libTovikSDK.so.1
  [ "$type" = Debug ] && want=libTovikSDKd.so.1
  readelf -d "$host/build-$name/host" | grep -q "Shared library: \[$want\]" ||
    fail "the host built with build type '$name' does not link $want"
  # The library it loads (through the run path to the prefix) is the one it names.
  loaded=$(ldd "$host/build-$name/host" | sed -n 's/^\s*\(libTovikSDKd\?\.so\.1\) => \(\S*\).*/\1 \2/p')
  [ "$loaded" = "$want $both_libdir/$want" ] || fail "the host built with build type '$name' loads '$loaded'"
  check_host "$host/build-$name/host" "$both_resources"
done
PKG_CONFIG_PATH="$both_libdir/pkgconfig"
# shellcheck disable=SC2086
c++ -std=c++20 "$host/main.cpp" -o "$host/host-pcd" $(pkg-config --cflags --libs tovik-sdkd) -Wl,-rpath,"$both_libdir"
readelf -d "$host/host-pcd" | grep -q 'Shared library: \[libTovikSDKd.so.1\]' || fail "tovik-sdkd.pc does not name the Debug library"
check_host "$host/host-pcd" "$both_resources"
echo "check-install: Release and Debug installed side by side; a Debug host links the Debug library, a Release," \
  "RelWithDebInfo, MinSizeRel or untyped one the Release library"

# --- 9. nothing of the build tree in the package files ----------------------------------------------
if leaks=$(grep -rIl -e "$build" -e "$debug_build" -e "$release_build" -e "$root" "$prefix" "$both"); then
  echo "check-install: these installed files name the build or source tree:" >&2
  echo "$leaks" >&2
  exit 1
fi
# The libraries themselves, less their debug information (which records where they were compiled):
# no path into the tree, as a resource fallback or a run path.
for lib in "$libdir"/lib*.so."$version" "$both_libdir"/lib*.so."$version"; do
  strip --strip-debug -o "$work/stripped.so" "$lib"
  if grep -q -F -e "$root" "$work/stripped.so"; then fail "$(basename "$lib") names the source or build tree"; fi
done
echo "check-install: ok (${SECONDS} s)"
