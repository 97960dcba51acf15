#!/usr/bin/env bash
# CI: uses the built library the way a host project does. Installs it into a temporary prefix, then
#  1. builds a small host program outside the tree with find_package(TovikSDK) and runs it;
#  2. checks `pkg-config --cflags --libs tovik-sdk` and builds and runs the same program with it;
#  3. configures and builds the demo host app (examples/demo) against the prefix, and runs it;
#  4. fails when a package file (CMake, pkg-config, header) names the build or source tree.
# Uses the build in build/ (or $TOVIK_BUILD_DIR), building what the install needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVIK_BUILD_DIR:-$root/build}
jobs=${TOVIK_JOBS:-$(nproc)}
generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi

if [ ! -f "$build/CMakeCache.txt" ]; then cmake -S "$root" -B "$build" "${generator[@]}"; fi
cmake --build "$build" -j "$jobs" --target TovikSDK TovikPlatform TovikDevServer

work=$(mktemp -d /tmp/tovik-install-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
echo "check-install: installed into $prefix"

pcfile=$(find "$prefix" -name tovik-sdk.pc -print -quit)
[ -n "$pcfile" ] || { echo "check-install: no tovik-sdk.pc installed" >&2; exit 1; }
libdir=$(cd "$(dirname "$pcfile")/.." && pwd)
for lib in TovikSDK TovikPlatform; do
  soname=$(readelf -d "$libdir/lib$lib.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.1" ] || { echo "check-install: lib$lib.so has SONAME '$soname'" >&2; exit 1; }
  [ -f "$libdir/lib$lib.so.1.5.3" ] || { echo "check-install: no lib$lib.so.1.5.3" >&2; exit 1; }
done

# --- 1. a host program with find_package -------------------------------------------------------------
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
  grep -qx "version 1.5.3" <<<"$out" || { echo "check-install: $1 reports the wrong version" >&2; exit 1; }
  grep -qx "resources $expected_resources" <<<"$out" ||
    { echo "check-install: $1 does not find the installed resources" >&2; exit 1; }
}
echo "check-install: host program built with find_package(TovikSDK)"
check_host "$host/build/host"

# --- 2. pkg-config ----------------------------------------------------------------------------------
export PKG_CONFIG_PATH="$(dirname "$pcfile")${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
flags=$(pkg-config --cflags --libs tovik-sdk)
echo "check-install: pkg-config --cflags --libs tovik-sdk: $flags"
[ "$(pkg-config --modversion tovik-sdk)" = "1.5.3" ] || { echo "check-install: pkg-config version" >&2; exit 1; }
# shellcheck disable=SC2086
c++ -std=c++20 "$host/main.cpp" -o "$host/host-pc" $flags -Wl,-rpath,"$libdir"
check_host "$host/host-pc"

# --- 3. the demo against the prefix -----------------------------------------------------------------
cmake -S "$root/examples/demo" -B "$work/demo" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/demo" -j "$jobs" >/dev/null
[ -x "$work/demo/tovik-demo" ] || { echo "check-install: the demo did not build" >&2; exit 1; }
echo "check-install: examples/demo built against the installed package"
if ! timeout 300 "$work/demo/tovik-demo" --work "$work/demo-run" >"$work/demo.log" 2>&1; then
  tail -40 "$work/demo.log" >&2
  echo "check-install: the demo built against the package failed" >&2
  exit 1
fi
echo "check-install: the demo ran against the installed libraries"

# --- 4. nothing of the build tree in the package files ----------------------------------------------
if leaks=$(grep -rIl -e "$build" -e "$root" "$prefix"); then
  echo "check-install: these installed files name the build or source tree:" >&2
  echo "$leaks" >&2
  exit 1
fi
echo "check-install: ok"
