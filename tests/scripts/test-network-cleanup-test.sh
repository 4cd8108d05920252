#!/usr/bin/env bash
# scripts/with-test-network.sh ends everything a run started and removes its folders: a command inside
# plugs a device into a simulated driver whose socket lies in a temporary folder of its own (as the device
# server's tests do), so that its owner, usbaudio-simd, goes to the background and would outlive the run
# but for the run's process namespace, which it shares.
#
#   test-network-cleanup-test.sh BUILD_DIR
set -euo pipefail

if [ "$(id -u)" != 0 ]; then
  echo "skipped: a test network needs root"
  exit 77
fi

build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
report=$(mktemp)
trap 'rm -f "$report"' EXIT

# A run of its own, inside the one this test may run in.
TAVRA_IN_TEST_NETWORK= "$root/scripts/with-test-network.sh" bash -c '
  folder=$(mktemp -d "${TMPDIR:-/tmp}/tavra-test-XXXXXX")
  "$1/bin/usbaudio-sim-ctl" --socket "$folder/usbaudio-sim.sock" plug uac2-basic >/dev/null
  owner=$("$1/bin/usbaudio-sim-ctl" --socket "$folder/usbaudio-sim.sock" status | sed -n "s/^process=\([0-9]*\) .*/\1/p")
  echo "$owner $(readlink "/proc/$owner/ns/pid") $folder" >"$2"
' _ "$build" "$report"

# The owner's process id is the run's own (its process namespace): out here it is found by that namespace.
read -r owner namespace folder <"$report"
[ -n "$owner" ] && [ -n "$namespace" ] || { echo "FAILED: no owner started"; exit 1; }
[ "$namespace" != "$(readlink /proc/self/ns/pid)" ] || { echo "FAILED: the run had no process namespace of its own"; exit 1; }

# The run has ended: nothing it started runs on, its folders are gone.
for entry in /proc/[0-9]*; do
  if [ "$(readlink "$entry/ns/pid" 2>/dev/null)" = "$namespace" ] && ! grep -q '^State:.*Z' "$entry/status" 2>/dev/null; then
    echo "FAILED: $(cat "$entry/comm" 2>/dev/null) (process ${entry#/proc/}) outlived the run"
    exit 1
  fi
done

if [ -e "$folder" ]; then
  rm -rf "$folder"
  echo "FAILED: $folder outlived the run"
  exit 1
fi
