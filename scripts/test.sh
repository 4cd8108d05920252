#!/usr/bin/env bash
# Installs what is missing, builds everything with all cores and runs every test.
#
#   scripts/test.sh                 all tests; then the unit and network tests again in a build with
#                                   AddressSanitizer and UndefinedBehaviorSanitizer; then the fuzzers
#                                   for a bounded time
#   scripts/test.sh -L unit         only tests with that CTest label (unit, network, gui)
#   TAVRA_SKIP_SANITIZE=1 scripts/test.sh   no sanitizer build
#   TAVRA_SKIP_FUZZ=1 scripts/test.sh       no fuzzing build
#
# Before building, scripts/check-structure.py checks that includes point down and that the libraries
# link without a cycle.
#
# Every test runs inside the private test network (scripts/with-test-network.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRA_BUILD_DIR:-$root/build}
fuzz_build=${TAVRA_FUZZ_BUILD_DIR:-$root/build-fuzz}
sanitize_build=${TAVRA_SANITIZE_BUILD_DIR:-$root/build-sanitize}
jobs=$(nproc)
export CCACHE_NOHASHDIR=1 CCACHE_BASEDIR=$root

"$root/scripts/install-deps.sh"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Includes point down and the libraries link without a cycle (table in docs/code-map.md).
python3 "$root/scripts/check-structure.py" "$build"
cmake --build "$build" -j "$jobs"

"$root/scripts/with-test-network.sh" \
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 "$@"

if [ -z "${TAVRA_SKIP_SANITIZE:-}" ] && [ $# -eq 0 ]; then
  cmake -S "$root" -B "$sanitize_build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRA_SANITIZE=ON >/dev/null
  cmake --build "$sanitize_build" -j "$jobs"
  # Any report fails its test: the build does not recover from UB, and ASan stops at its first error.
  # umockdev's preload library comes before the sanitizer runtime under umockdev-wrapper, hence the link
  # order check is off.
  ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:abort_on_error=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$root/scripts/sanitizer-suppressions/lsan.supp:print_suppressions=0 \
    "$root/scripts/with-test-network.sh" \
    ctest --test-dir "$sanitize_build" --output-on-failure -j "$jobs" --timeout 600 -L 'unit|network'
fi

if [ -z "${TAVRA_SKIP_FUZZ:-}" ] && [ $# -eq 0 ] && command -v clang++ >/dev/null; then
  cmake -S "$root" -B "$fuzz_build" "${generator[@]}" -DTAVRA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$fuzz_build" -j "$jobs" --target tavra_fuzzers
  if [ -n "$(ctest --test-dir "$fuzz_build" -N -L fuzz | grep 'Test *#')" ]; then
    ctest --test-dir "$fuzz_build" --output-on-failure -j "$jobs" -L fuzz
  fi
fi
