#!/usr/bin/env bash
# scripts/with-test-network.sh keeps the user's own programs and a run's apart: with a firmware updater
# and a device server of the same user running outside (stand-ins with their names), a device server run
# inside starts, stays up with its simulated TAVRA and sees neither of them; ending every process of the
# server's name inside (as the control program does with a server too old) ends only the run's own.
#
#   test-network-processes-test.sh BUILD_DIR
set -euo pipefail

if [ "$(id -u)" != 0 ]; then
  echo "skipped: a test network needs root"
  exit 77
fi

build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
outside=() names=()
cleanup() {
  for pid in "${outside[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The user's own programs, started outside the run.
for name in MaronelDFU MaronelDeviceManager; do
  cp "$(command -v sleep)" "$work/$name"
  "$work/$name" 600 &
  outside+=("$!")
  names+=("$name")
done

status=0
TAVRA_IN_TEST_NETWORK= "$root/scripts/with-test-network.sh" bash -c '
  set -u
  build=$1 work=$2
  export XDG_CONFIG_HOME=$work/config TAVRA_USB_DRIVER=simulated
  fail() { echo "FAILED: $*"; cat "$XDG_CONFIG_HOME"/com.maronel.tavra/MDM_Log_*.txt 2>/dev/null; exit 1; }
  log() { cat "$XDG_CONFIG_HOME"/com.maronel.tavra/MDM_Log_*.txt 2>/dev/null || true; }
  # Waits up to 60 s for a command to succeed.
  eventually() { for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done; return 1; }

  "$build/bin/usbaudio-sim-ctl" plug tavra >/dev/null || fail "no simulated TAVRA"
  "$build/bin/MaronelDeviceManager" >/dev/null 2>&1 &
  server=$!
  eventually sh -c "cat \"\$1\"/com.maronel.tavra/MDM_Log_*.txt 2>/dev/null | grep -q \"Num Connected Devices: 1\" || ! kill -0 $server" _ "$XDG_CONFIG_HOME"
  log | grep -q "DFU app is running" && fail "the server quit for the user'"'"'s firmware updater"
  kill -0 "$server" 2>/dev/null || fail "the server ended"
  log | grep -q "Num Connected Devices: 1" || fail "the server did not come up with its TAVRA"
  [ -z "$(pgrep -x MaronelDFU)" ] || fail "the run sees the user'"'"'s firmware updater"
  [ "$(pgrep -x MaronelDeviceMa)" = "$server" ] || fail "the run sees the user'"'"'s device server"

  pkill -x MaronelDeviceMa || fail "no device server of the run to end"
  wait "$server" || true
  log | grep -q "Shutdown" || fail "the server did not end in order"
' _ "$build" "$work" || status=$?
[ "$status" = 0 ] || exit "$status"

for i in "${!outside[@]}"; do
  kill -0 "${outside[$i]}" 2>/dev/null || { echo "FAILED: the user's ${names[$i]} (process ${outside[$i]}) was ended by the run"; exit 1; }
done
echo "passed"
