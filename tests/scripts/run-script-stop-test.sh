#!/usr/bin/env bash
# scripts/run.sh stopped with Ctrl+C pressed twice, 0.1 s apart, as an impatient user does (SIGINT to its
# process group, as a terminal sends it): the second press only hurries the stop, and nothing it started
# is left (the device server, the control program, the simulated driver's usbaudio-simd, its Xvfb
# display); a next run starts, and one Ctrl+C ends that too. Runs the built programs (TAVRA_RUN_NO_BUILD)
# inside the test network, as a user of its own, with no display given.
#
#   run-script-stop-test.sh BUILD_DIR
set -euo pipefail

. "$(dirname "$0")/../support/scripts/as-own-user.sh" "$@"

work=$TAVRA_RUN_SCRIPT_TEST_WORK
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
run="$root/scripts/run.sh"

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config TAVRA_BUILD_DIR=$build TAVRA_RUN_NO_BUILD=1
unset TAVRA_USBAUDIO_SIM_SOCKET TAVRA_RUN_DEVICE DISPLAY

fail() {
  echo "FAILED: $*"
  for out in "$work"/*.out; do echo "--- $(basename "$out")"; cat "$out"; done
  ps -u "$(id -u)" -o pid,comm,args || true
  exit 1
}

# Waits up to 60 s for a command to succeed.
eventually() {
  for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
  return 1
}

# What run.sh starts, as this user's process list names it (the names cut to 15 characters).
left_running() {
  local name
  for name in MaronelDeviceMa "TAVRA Control" usbaudio-simd Xvfb; do
    pgrep -u "$(id -u)" -l -x "$name" || true
  done
}
nothing_left() { [ -z "$(left_running)" ]; }

# Job control: each run is a process group of its own, with Ctrl+C not ignored, as in a terminal.
set -m

# Starts run.sh into $work/<name>.out and waits until it says the server runs; sets $script.
start_run() {
  "$run" >"$work/$1.out" 2>&1 &
  script=$!
  eventually grep -q "MaronelDeviceManager runs (process" "$work/$1.out" || fail "run.sh ($1) did not come up"
  if [ -x "$build/bin/TAVRA Control" ]; then
    eventually pgrep -u "$(id -u)" -x "TAVRA Control" >/dev/null || fail "run.sh ($1) did not open the control program"
  fi
}

# Waits for the script to end; fails when it outlives 60 s.
script_ended() { ! kill -0 "$script" 2>/dev/null; }
wait_for_end() {
  eventually script_ended || fail "run.sh ($1) did not end"
  wait "$script" 2>/dev/null || true
}

nothing_left || fail "programs of run.sh's already run before it: $(left_running)"

start_run first
kill -INT -- "-$script"
sleep 0.1
kill -INT -- "-$script" 2>/dev/null || true
wait_for_end first
# On a quick machine the stop may be over before the second press: then it tested a single Ctrl+C.
grep -q "Stopping at once" "$work/first.out" || echo "note: the second Ctrl+C came after the stop had ended"
eventually nothing_left || fail "after Ctrl+C twice these still run: $(left_running)"

start_run next
kill -INT -- "-$script"
wait_for_end next
eventually nothing_left || fail "after the next run's Ctrl+C these still run: $(left_running)"
grep -q "killing it" "$work/next.out" && fail "the next run's single Ctrl+C killed a program"
# The stop prints only its own lines: the control program the server starts with "exitall" as it quits says nothing.
if sed -n '/^Stopping\.\.\./,$p' "$work/next.out" | grep -q "Using local node ID"; then
  fail "the stop printed the lines of a control program that only quits: $(sed -n '/^Stopping\.\.\./,$p' "$work/next.out")"
fi

echo "passed"
