#!/usr/bin/env bash
# scripts/run.sh refuses what it cannot do and says why: a second device server while one runs (naming
# it), a server beside the firmware updater; where no DNS-SD daemon can be reached, the control program it
# opens still finds the server and binds its TAVRA; Ctrl+C ends the server and unplugs the device it plugged.
# Runs the built programs (TAVRA_RUN_NO_BUILD) inside the test network, as a user of its own: the server
# and the script look for the updater among the user's processes, so its stand-in stops no other test's
# server, and no other test's server or updater is seen here.
#
#   run-script-test.sh BUILD_DIR
set -euo pipefail

. "$(dirname "$0")/../support/scripts/as-own-user.sh" "$@"

work=$TAVRA_RUN_SCRIPT_TEST_WORK
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
run="$root/scripts/run.sh"
simctl="$build/bin/usbaudio-sim-ctl"

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config TAVRA_BUILD_DIR=$build TAVRA_RUN_NO_BUILD=1
unset TAVRA_USBAUDIO_SIM_SOCKET TAVRA_RUN_DEVICE

fail() {
  echo "FAILED: $*"
  for out in "$work"/*.out; do echo "--- $(basename "$out")"; cat "$out"; done
  exit 1
}

# Waits up to 30 s for a command to succeed.
eventually() {
  for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done
  return 1
}

devices() { "$simctl" list 2>/dev/null | grep -c . || true; }

# Beside the firmware updater (any process of this user named MaronelDFU): refused, nothing started.
cp "$(command -v sleep)" "$work/MaronelDFU"
"$work/MaronelDFU" 300 &
updater=$!
"$run" >"$work/beside-updater.out" 2>&1 && fail "run.sh reported success beside the updater"
grep -q "MaronelDFU runs (process $updater)" "$work/beside-updater.out" || fail "run.sh did not name the updater"
pgrep -u "$(id -u)" -x MaronelDeviceMa >/dev/null && fail "a server was left running beside the updater"
kill "$updater"
wait "$updater" 2>/dev/null || true

# The first run starts the server and plugs a TAVRA, with DNS-SD out of reach (its daemon is asked over a
# system bus that is not there): the control program binds the device all the same.
DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-system-bus "$run" >"$work/first.out" 2>&1 &
first=$!
eventually grep -q "MaronelDeviceManager runs (process" "$work/first.out" || fail "the first run did not come up"
server=$(sed -n 's/^MaronelDeviceManager runs (process \([0-9]*\)).*/\1/p' "$work/first.out")
kill -0 "$server" || fail "the server it reported does not run"
[ "$(devices)" = 1 ] || fail "the first run did not plug one device"
if [ -x "$build/bin/TAVRA Control" ]; then
  control_log() { cat "$XDG_CONFIG_HOME"/com.maronel.tavra/TAVRA_Log_*.txt 2>/dev/null || true; }
  eventually sh -c 'cat "$1"/com.maronel.tavra/TAVRA_Log_*.txt 2>/dev/null | grep -q "MDM running: 1.3.5"' _ "$XDG_CONFIG_HOME" \
    || { control_log >"$work/control-log.out"; fail "the control program did not bind the device"; }
  control_log | grep -q "DNS-SD unavailable" || { control_log >"$work/control-log.out"; fail "DNS-SD was reachable after all"; }
fi

# A second run while it runs: refused, naming the running server, with nothing plugged into it.
"$run" >"$work/second.out" 2>&1 && fail "a second run reported success"
grep -q "MaronelDeviceManager runs already (process $server)" "$work/second.out" || fail "the second run did not name the running server"
[ "$(devices)" = 1 ] || fail "the second run plugged a device into the running server"
kill -0 "$server" || fail "the running server ended"

# Ctrl+C (here TERM: a background job ignores INT) ends the server, and the device it plugged goes.
kill -TERM "$first"
wait "$first" || fail "the first run did not end well"
kill -0 "$server" 2>/dev/null && fail "the server outlived its script"
eventually test "$(devices)" = 0 || fail "the device stayed plugged"

echo "passed"
