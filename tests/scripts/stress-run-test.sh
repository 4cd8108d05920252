#!/usr/bin/env bash
# The test-program runner's stress run (scripts/run-test-programs.py --rounds, as scripts/stress-tests.sh
# uses it) over stand-in GoogleTest programs: it reports each test that failed in any round once, with the
# rounds it failed in and its first failure, a crash by the test it was running; it shuffles the tests of
# every program with a seed of its own that the run's seed gives again; it passes when nothing failed.
# Stopped, it ends the programs it runs and its load. And scripts/machine-load.py ends when told, removing
# what it wrote.
#
#   stress-run-test.sh BUILD_DIR
set -uo pipefail

if [ "$(id -u)" != 0 ]; then
  echo "skipped: a test network needs root"
  exit 77
fi

root=$(cd "$(dirname "$0")/../.." && pwd)
fixtures=$root/tests/scripts/fixtures/stress
work=$(mktemp -d "${TMPDIR:-/tmp}/tavra-stress-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A build folder holding the named stand-in programs, their counts started afresh.
make_build() {
  local folder=$work/$1 name
  shift
  mkdir -p "$folder/bin"
  : >"$folder/test-programs.txt"
  for name in "$@"; do
    ln -s "$fixtures/fake-gtest-program.sh" "$folder/bin/$name"
    cp "$fixtures/$name.tests" "$folder/bin/$name.tests"
    echo "$folder/bin/$name" >>"$folder/test-programs.txt"
  done
  echo "$folder"
}

runner() { python3 "$root/scripts/run-test-programs.py" "$@" --jobs 2 --timeout 120; }

# Three rounds: one test fails in the second, one in the third, one crashes in the first.
build=$(make_build faulty fake_steady_tests fake_flaky_tests fake_crashing_tests)
runner "$build" --rounds 3 --shuffle --seed 7 >"$work/faulty.out" 2>&1
status=$?
sed -n '/^==== stress run/,$p' "$work/faulty.out"
[ "$status" = 1 ] || fail "a stress run with failures exited with $status"
expect() { grep -qF -- "$1" "$work/faulty.out" || fail "the report lacks: $1"; }
expect "fake_flaky_tests Flaky.FailsOnTheSecondRun: failed in round 2 of 3"
expect "fake_flaky_tests Flaky.FailsOnTheThirdRun: failed in round 3 of 3"
expect "fake_crashing_tests Crashing.CrashesOnTheFirstRun: failed in round 1 of 3"
expect "  | fake_test.cpp:12: Failure"
expect "  | about to crash in Crashing.CrashesOnTheFirstRun"
expect "3 tests failed in some round:"
grep -E "^fake_[a-z_]+ ([A-Za-z]+\.PassesEveryTime|Steady\.[A-Za-z]+): failed" "$work/faulty.out" \
  && fail "a test that never failed is reported"
for name in fake_steady_tests fake_flaky_tests fake_crashing_tests; do
  [ "$(wc -l <"$build/bin/$name.arguments")" = 3 ] || fail "$name did not run once a round"
  grep -qvE '^--gtest_shuffle --gtest_random_seed=[0-9]+$' "$build/bin/$name.arguments" \
    && fail "$name was run without its own shuffle seed: $(cat "$build/bin/$name.arguments")"
done
[ -s "$build/test-programs/round-2/fake_flaky_tests.log" ] || fail "round 2 kept no log of its own"

# Nothing fails: it passes and says so; the same seed gives every program the same orders again.
for again in first second; do
  build=$(make_build "steady-$again" fake_steady_tests)
  runner "$build" --rounds 2 --shuffle --seed 11 >"$work/steady.out" 2>&1
  status=$?
  [ "$status" = 0 ] || { fail "a stress run without failures exited with $status"; cat "$work/steady.out"; }
  grep -qF "no test failed in any round" "$work/steady.out" || fail "a clean stress run does not say so"
done
cmp -s "$work/steady-first/bin/fake_steady_tests.arguments" "$work/steady-second/bin/fake_steady_tests.arguments" \
  || fail "one seed gave two different orders"

# Stopped in the middle of a round, the run ends the program it was running (in a session of its own,
# which no terminal signal reaches) and its load, and exits with 130.
build=$(make_build stopped fake_hanging_tests)
python3 "$root/scripts/run-test-programs.py" "$build" --rounds 1 --load --jobs 2 >"$work/stopped.out" 2>&1 &
run=$!
for _ in $(seq 600); do
  grep -qs "hanging in" "$build/test-programs/round-1/fake_hanging_tests.log" && break
  sleep 0.1
done
grep -qs "hanging in" "$build/test-programs/round-1/fake_hanging_tests.log" || fail "the hanging program never started"
kill -TERM "$run"
wait "$run"
status=$?
[ "$status" = 130 ] || { fail "a stopped stress run exited with $status"; cat "$work/stopped.out"; }
for _ in $(seq 100); do
  pgrep -f "$build/" >/dev/null || break
  sleep 0.1
done
pgrep -fa "$build/" && fail "a stopped stress run left its programs or its load running"

# The machine load writes into a folder of its own and removes it when it is stopped.
python3 "$root/scripts/machine-load.py" --folder "$work" --burners 1 &
load=$!
for _ in $(seq 600); do
  compgen -G "$work/tavra-machine-load.*/object-*.o" >/dev/null && break
  sleep 0.1
done
compgen -G "$work/tavra-machine-load.*/object-*.o" >/dev/null || fail "the machine load wrote nothing"
kill -TERM "$load"
wait "$load"
status=$?
[ "$status" = 0 ] || fail "the machine load ended with $status when stopped"
compgen -G "$work/tavra-machine-load.*" >/dev/null && fail "the machine load left its folder behind"
pgrep -f "machine-load.py --folder $work" >/dev/null && fail "the machine load left a process running"

[ "$failures" = 0 ] && echo "passed"
exit $((failures > 0))
