#!/usr/bin/env bash
# Captures again the device tree the control program's tests bind to
# (tests/support/control_app/fixtures/tavra-device-tree.xml): builds capture_device_tree, which runs the
# device server with the simulated TAVRA and mirrors its tree as a client, inside the private test
# network, and writes the file in place. Review the diff before committing it.
#
#   scripts/update-fixture-device-tree.sh
#   TAVRA_BUILD_DIR=/path/to/build scripts/update-fixture-device-tree.sh
#
# Normalised so that a capture without code changes gives no diff: the server node's "uid" (a random
# node id) is written as 1. The device's "uid" is the simulated device's instance id, which the capture
# fixes ("USB\SIM\TAVRA-FIXTURE"), and its "key" is the first of the server's counter (0).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRA_BUILD_DIR:-$root/build}
fixture="$root/tests/support/control_app/fixtures/tavra-device-tree.xml"
export CCACHE_NOHASHDIR=1 CCACHE_BASEDIR=$root

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi

# The capture loads the simulated driver from the build's lib folder.
cmake --build "$build" --target capture_device_tree tavra_usbaudio_sim

"$root/scripts/with-test-network.sh" "$build/bin/capture_device_tree" "$fixture"
git -C "$root" --no-pager diff --stat -- "$fixture" || true
