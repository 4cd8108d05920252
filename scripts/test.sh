#!/usr/bin/env bash
# Installs what is missing, builds everything with all cores and runs every test.
#
#   scripts/test.sh                 all tests, then the fuzzers for a bounded time
#   scripts/test.sh -L unit         only tests with that CTest label (unit, network, gui)
#   TAVRA_SKIP_FUZZ=1 scripts/test.sh   no fuzzing build
#
# Every test runs inside the private test network (scripts/with-test-network.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRA_BUILD_DIR:-$root/build}
fuzz_build=${TAVRA_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=$(nproc)
export CCACHE_NOHASHDIR=1 CCACHE_BASEDIR=$root

"$root/scripts/install-deps.sh"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"

"$root/scripts/with-test-network.sh" \
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 "$@"

if [ -z "${TAVRA_SKIP_FUZZ:-}" ] && [ $# -eq 0 ] && command -v clang++ >/dev/null; then
  cmake -S "$root" -B "$fuzz_build" "${generator[@]}" -DTAVRA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$fuzz_build" -j "$jobs" --target tavra_fuzzers
  if [ -n "$(ctest --test-dir "$fuzz_build" -N -L fuzz | grep 'Test *#')" ]; then
    ctest --test-dir "$fuzz_build" --output-on-failure -j "$jobs" -L fuzz
  fi
fi
