#!/usr/bin/env bash
# Finds the tests that a busy machine turns red before a newcomer does: builds, then runs every test
# program whole, several rounds, the programs and their tests in a random order each round, beside a
# processor burner on every core, a build-like disk load and a starter of short processes
# (scripts/machine-load.py). It ends with each test that failed in any round and its first failure.
# A tool for developers, not a stage of scripts/test.sh.
#
#   scripts/stress-tests.sh [ROUNDS]          default 5 rounds
#   TAVRA_STRESS_SEED=N scripts/stress-tests.sh   the orders of an earlier run again
#   TAVRA_STRESS_JOBS=N                           programs at once (default: half the cores)
#
# Its logs are in build/test-programs/round-<n>/. Needs root, as the test network does.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRA_BUILD_DIR:-$root/build}
rounds=${1:-5}
case $rounds in
  ''|*[!0-9]*|0) echo "scripts/stress-tests.sh: the number of rounds is a whole number of 1 or more, not '$rounds'" >&2; exit 2 ;;
esac

"$root/scripts/install-deps.sh" || exit 1
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null \
  && cmake --build "$build" -j "$(nproc)" || { echo "scripts/stress-tests.sh: the build failed" >&2; exit 1; }

arguments=(--rounds "$rounds" --shuffle --load)
[ -n "${TAVRA_STRESS_SEED:-}" ] && arguments+=(--seed "$TAVRA_STRESS_SEED")
[ -n "${TAVRA_STRESS_JOBS:-}" ] && arguments+=(--jobs "$TAVRA_STRESS_JOBS")
exec python3 "$root/scripts/run-test-programs.py" "$build" "${arguments[@]}"
