#!/usr/bin/env bash
# scripts/with-test-network.sh ends everything a run started and removes its folders: a command inside
# plugs a device into a simulated driver whose socket lies in a temporary folder of its own (as the device
# server's tests do), so that its owner, usbaudio-simd, goes to the background and would outlive the run.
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
  echo "$owner $folder" >"$2"
' _ "$build" "$report"

read -r owner folder <"$report"
[ -n "$owner" ] || { echo "FAILED: no owner started"; exit 1; }

# The run has ended: nothing it started runs on, its folders are gone.
if kill -0 "$owner" 2>/dev/null && ! grep -q '^State:.*Z' "/proc/$owner/status" 2>/dev/null; then
  kill "$owner"
  echo "FAILED: usbaudio-simd ($owner) outlived the run"
  exit 1
fi

if [ -e "$folder" ]; then
  rm -rf "$folder"
  echo "FAILED: $folder outlived the run"
  exit 1
fi
