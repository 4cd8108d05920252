#!/usr/bin/env bash
# Makes the Debian packages of TAVRA Desktop with CPack from a build folder:
# tavra-desktop_<version>_<arch>.deb and tavra-desktop-simulator_<version>_<arch>.deb in the output folder,
# with the symbols of every binary in them in its debug/ folder (by build id, for gdb's debug-file-directory).
#
#   scripts/package.sh [BUILD_DIR [OUT_DIR]]     default: build/ and build/packages/
#
#   TAVRA_BUILD_JOBS=4             jobs for the build and threads for the compression (default: the cores, at most 8)
#   TAVRA_PACKAGE_NO_BUILD=1       packages what is built, builds nothing (the build folder must be configured and built)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${TAVRA_BUILD_DIR:-$root/build}}
out=${2:-$build/packages}
jobs=${TAVRA_BUILD_JOBS:-$(nproc)}
[ "$jobs" -le 8 ] || jobs=8

if [ -z "${TAVRA_PACKAGE_NO_BUILD:-}" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  CCACHE_NOHASHDIR=1 CCACHE_BASEDIR=$root cmake --build "$build" -j "$jobs" --target tavra_packaged
fi

if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "package.sh: $build is not a configured build folder" >&2
  exit 1
fi

# The same sources make the same packages: file times are the last commit's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git -C "$root" rev-parse HEAD >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi

mkdir -p "$out"
# cpack runs in the build folder: a relative output folder is the caller's, made absolute first.
out=$(cd "$out" && pwd)
rm -rf "$out/debug" "$out/_CPack_Packages"
(cd "$build" && cpack -G DEB -B "$out" -D CPACK_THREADS="$jobs")
rm -rf "$out/_CPack_Packages"
echo "Symbols of the packaged binaries: $out/debug (gdb: set debug-file-directory $out/debug)"
