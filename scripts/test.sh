#!/usr/bin/env bash
# Installs what is missing, builds everything with all cores and runs every test.
#
#   scripts/test.sh                 every stage: build; every test (CTest, one process per test, and each
#                                   benchmark's quick run); every test program run whole; the unit and
#                                   network tests again in a build with AddressSanitizer and
#                                   UndefinedBehaviorSanitizer; the fuzzers for a bounded time
#   scripts/test.sh -L unit         build, then only tests with that CTest label (unit, network, gui, bench)
#   TAVRA_SKIP_WHOLE=1 scripts/test.sh      no run of the test programs whole
#   TAVRA_SKIP_SANITIZE=1 scripts/test.sh   no sanitizer build
#   TAVRA_SKIP_FUZZ=1 scripts/test.sh       no fuzzing build
#
# Before building, scripts/check-structure.py checks that includes point down and that the libraries
# link without a cycle.
#
# Every stage runs, whatever an earlier one did (a stage whose build failed says it could not run); the
# run ends with one line per stage and the tests that failed in it, and exits with 1 when any stage failed.
# Every test runs inside the private test network (scripts/with-test-network.sh).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRA_BUILD_DIR:-$root/build}
fuzz_build=${TAVRA_FUZZ_BUILD_DIR:-$root/build-fuzz}
sanitize_build=${TAVRA_SANITIZE_BUILD_DIR:-$root/build-sanitize}
jobs=$(nproc)
export CCACHE_NOHASHDIR=1 CCACHE_BASEDIR=$root

stage_names=()
stage_results=()
stage_times=()
stage_started=$SECONDS
total_passed=0
total_failed=0

# Records a stage's outcome: "passed", or what failed in it, and how long it took (since the last banner,
# unless given in seconds).
record() {
  local took=${3:-$((SECONDS - stage_started))}
  stage_names+=("$1")
  stage_results+=("$2")
  stage_times+=("$(printf '%dm%02ds' $((took / 60)) $((took % 60)))")
}

banner() {
  stage_started=$SECONDS
  printf '\n==== %s\n' "$1"
}

# The tests CTest found failing in its last run of a build folder, one line.
ctest_failures() {
  local failed=$1/Testing/Temporary/LastTestsFailed.log
  [ -s "$failed" ] || return 0
  cut -d: -f2- "$failed" | paste -sd ' ' -
}

# Adds a CTest run's counts from its closing line ("...% tests passed, F tests failed out of T").
count_ctest() {
  local line passed_failed
  line=$(grep -E '[0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  [ -n "$line" ] || return 0
  passed_failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/' <<<"$line")
  read -r failed all <<<"$passed_failed"
  total_failed=$((total_failed + failed))
  total_passed=$((total_passed + all - failed))
}

# The first GoogleTest failures in a CTest run's output (printed with --output-on-failure), each with
# the lines that say why, a few at most: CI shows only the end of the output, where these are repeated.
ctest_first_failures() {
  grep -q ': Failure$' "$2" || return 0
  echo "-- $1:"
  awk '/: Failure$/ { shown++; left = 12 } left > 0 && shown <= 4 { print substr($0, 1, 300); left-- }' "$2"
}

# Runs CTest on a build folder under the command in $launcher (the test network); records the stage
# with its failed tests.
launcher=()
run_ctest() {
  local stage=$1 dir=$2 log
  shift 2
  log=$(mktemp)
  "${launcher[@]}" ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  count_ctest "$log"
  ctest_first_failures "$stage" "$log" >>"$ctest_failures_file"
  rm -f "$log"
  if [ "$status" -eq 0 ]; then
    record "$stage" passed
  else
    record "$stage" "FAILED: $(ctest_failures "$dir")"
  fi
}

banner "Installing what is missing"
if ! "$root/scripts/install-deps.sh"; then
  echo "scripts/test.sh: the packages could not be installed; nothing was built or run" >&2
  exit 1
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

banner "Building in $build"
built=0
if cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null \
   && python3 "$root/scripts/check-structure.py" "$build" \
   && cmake --build "$build" -j "$jobs"; then
  built=1
  record build passed
else
  record build FAILED
fi

# The sanitizer and fuzzing builds compile at the lowest priority while the tests run (most of a test's
# time is waiting on its peers), one after the other; each one's output is shown when its stage comes.
want_sanitize=0 want_fuzz=0
[ -z "${TAVRA_SKIP_SANITIZE:-}" ] && [ $# -eq 0 ] && want_sanitize=1
[ -z "${TAVRA_SKIP_FUZZ:-}" ] && [ $# -eq 0 ] && command -v clang++ >/dev/null && want_fuzz=1
later_builds=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$later_builds" "$ctest_failures_file"' EXIT
ctest_failures_file=$(mktemp)

# Runs a build command in the background into $later_builds/<name>.log; <name>.status then holds its exit
# status and seconds.
build_later() {
  local name=$1
  shift
  local started=$SECONDS
  "$@" >"$later_builds/$name.log" 2>&1
  echo "$? $((SECONDS - started))" >"$later_builds/$name.status"
}

sanitize_build_command() {
  cmake -S "$root" -B "$sanitize_build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRA_SANITIZE=ON >/dev/null \
    && cmake --build "$sanitize_build" -j "$jobs"
}

fuzz_build_command() {
  cmake -S "$root" -B "$fuzz_build" "${generator[@]}" -DTAVRA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null \
    && cmake --build "$fuzz_build" -j "$jobs" --target tavra_fuzzers
}

if [ $want_sanitize = 1 ] || [ $want_fuzz = 1 ]; then
  (
    renice -n 19 -p "$BASHPID" >/dev/null # what it starts inherits the priority
    [ $want_sanitize = 1 ] && build_later sanitize sanitize_build_command
    [ $want_fuzz = 1 ] && build_later fuzz fuzz_build_command
  ) &
  later_pid=$!
fi

# Waits for a background build, shows its output, and records its stage with the build's own time; true
# when it passed.
built_later() {
  local name=$1 stage=$2 code took
  while [ ! -e "$later_builds/$name.status" ] && kill -0 "$later_pid" 2>/dev/null; do
    sleep 1
  done
  cat "$later_builds/$name.log" 2>/dev/null
  read -r code took <"$later_builds/$name.status" 2>/dev/null || { code=1 took=0; }
  if [ "$code" = 0 ]; then
    record "$stage" passed "$took"
  else
    record "$stage" FAILED "$took"
  fi
  [ "$code" = 0 ]
}

banner "Tests"
if [ $built = 1 ]; then
  launcher=("$root/scripts/with-test-network.sh")
  run_ctest tests "$build" "$@"
else
  record tests "not run: the build failed"
fi

if [ $# -eq 0 ] && [ -z "${TAVRA_SKIP_WHOLE:-}" ]; then
  banner "Every test program run whole"
  if [ $built = 1 ]; then
    whole_log=$(mktemp)
    python3 "$root/scripts/run-test-programs.py" "$build" 2>&1 | tee "$whole_log"
    if [ "${PIPESTATUS[0]}" -eq 0 ]; then
      record "programs whole" passed
    else
      record "programs whole" "FAILED: $(sed -n 's/^FAILED: //p' "$whole_log" | paste -sd ';' - | sed 's/;/; /g')"
    fi
    read -r p f < <(sed -nE 's/^tests of the programs: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' "$whole_log")
    total_passed=$((total_passed + ${p:-0}))
    total_failed=$((total_failed + ${f:-0}))
    rm -f "$whole_log"
  else
    record "programs whole" "not run: the build failed"
  fi
fi

if [ $want_sanitize = 1 ]; then
  banner "Building with sanitizers in $sanitize_build (begun beside the tests)"
  if built_later sanitize "sanitizer build"; then
    banner "Unit and network tests with sanitizers"
    # The sanitizers split their options at spaces, which a checkout's path may hold: the suppressions are
    # read from a copy in a temporary folder, readable by the other users some tests run as.
    lsan_suppressions=$later_builds/lsan.supp
    chmod 755 "$later_builds"
    install -m 644 "$root/scripts/sanitizer-suppressions/lsan.supp" "$lsan_suppressions"
    # Any report fails its test: the build does not recover from UB, and ASan stops at its first error.
    # umockdev's preload library comes before the sanitizer runtime under umockdev-wrapper, hence the link
    # order check is off.
    launcher=(env ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:abort_on_error=0
              UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
              LSAN_OPTIONS=suppressions=$lsan_suppressions:print_suppressions=0
              "$root/scripts/with-test-network.sh")
    run_ctest "sanitizer tests" "$sanitize_build" -L 'unit|network'
  else
    record "sanitizer tests" "not run: the build failed"
  fi
fi

if [ $want_fuzz = 1 ]; then
  banner "Building the fuzzers in $fuzz_build (begun beside the tests)"
  if built_later fuzz "fuzz build"; then
    if [ -n "$(ctest --test-dir "$fuzz_build" -N -L fuzz | grep 'Test *#')" ]; then
      banner "Fuzzers"
      launcher=()
      run_ctest fuzzers "$fuzz_build" -L fuzz
    fi
  else
    record fuzzers "not run: the build failed"
  fi
fi

banner "Summary"
status=0
for i in "${!stage_names[@]}"; do
  printf '  %-16s %7s  %s\n' "${stage_names[$i]}" "${stage_times[$i]}" "${stage_results[$i]}"
  [ "${stage_results[$i]}" = passed ] || status=1
done
# Why the programs run whole failed, repeated here where the end of the output shows it.
first_failures="$build/test-programs/first-failures.txt"
if [ -s "$first_failures" ]; then
  echo "The first failure of each test program run whole that failed:"
  cat "$first_failures"
fi
if [ -s "$ctest_failures_file" ]; then
  echo "The first failures of the test stages:"
  cat "$ctest_failures_file"
fi
[ $status = 0 ] || echo "scripts/test.sh: failed (the stages above that did not pass)"
echo "tests: $total_passed passed, $total_failed failed; $((SECONDS / 60)) min $((SECONDS % 60)) s in all"
exit $status
