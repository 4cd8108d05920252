#!/usr/bin/env bash
# scripts/run.sh with one of the maker's devices on the bus: it runs the device server over the USB driver
# library, plugs no simulated device, names the device it found and explains the choice about the system's
# audio driver before the server starts; TAVRA_RUN_DEVICE=tavra still runs a simulated one. The bus is a
# folder laid out as sysfs lists USB devices (TAVRA_RUN_USB_DEVICES). Runs the built programs
# (TAVRA_RUN_NO_BUILD) as a user of its own, so that no other test's server or updater is seen here.
#
#   run-script-usb-test.sh BUILD_DIR
set -euo pipefail

. "$(dirname "$0")/../../../support/scripts/as-own-user.sh" "$@"

work=$TAVRA_RUN_SCRIPT_TEST_WORK
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../../../.." && pwd)
run="$root/scripts/run.sh"
simctl="$build/bin/usbaudio-sim-ctl"

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config TAVRA_BUILD_DIR=$build TAVRA_RUN_NO_BUILD=1
export TAVRA_RUN_USB_DEVICES=$work/usb
unset TAVRA_USBAUDIO_SIM_SOCKET TAVRA_RUN_DEVICE TAVRA_USB_DRIVER TAVRA_USB_TAKE_AUDIO_INTERFACE TAVRA_USB_VENDOR_ID

fail() {
  echo "FAILED: $*"
  for out in "$work"/*.out; do echo "--- $(basename "$out")"; cat "$out"; done
  exit 1
}

eventually() {
  for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done
  return 1
}

devices() { "$simctl" list 2>/dev/null | grep -c . || true; }

# A device's folder as sysfs has it: its attributes, and one folder per interface.
attributes() {
  local folder=$1
  shift
  mkdir -p "$folder"
  while [ $# -gt 0 ]; do echo "$2" >"$folder/$1"; shift 2; done
}

# The bus: its root hub, another vendor's device, and a TAVRA whose audio-control interface the system's
# audio driver holds.
attributes "$work/usb/usb1" idVendor 1d6b idProduct 0002 product "xHCI Host Controller" busnum 1 devnum 1
attributes "$work/usb/1-1" idVendor 046d idProduct c52b product "USB Receiver" busnum 1 devnum 2
attributes "$work/usb/1-1/1-1:1.0" bInterfaceClass 03 bInterfaceSubClass 01 bInterfaceProtocol 01
attributes "$work/usb/1-2" idVendor 0a1b idProduct 000e product TAVRA serial TAV0000001 busnum 1 devnum 9
attributes "$work/usb/1-2/1-2:1.0" bInterfaceClass 01 bInterfaceSubClass 01 bInterfaceProtocol 20
attributes "$work/usb/1-2/1-2:1.1" bInterfaceClass 01 bInterfaceSubClass 02 bInterfaceProtocol 20
mkdir -p "$work/drivers/snd-usb-audio"
ln -s "$work/drivers/snd-usb-audio" "$work/usb/1-2/1-2:1.0/driver"

server_log() { cat "$(ls -t "$XDG_CONFIG_HOME"/com.maronel.tavra/MDM_Log_2*.txt | head -1)"; }

# Runs the script until the server runs; leaves its process id in $script.
start() {
  local out=$1
  shift
  env "$@" "$run" >"$work/$out" 2>&1 &
  script=$!
  eventually grep -q "MaronelDeviceManager runs (process" "$work/$out" || fail "run.sh ($out) did not come up"
}

stop() {
  kill -TERM "$script"
  wait "$script" || fail "run.sh did not end well"
}

start hardware.out
out=$work/hardware.out
grep -q "Found the maker's TAVRA (product id 000e, serial number TAV0000001) at USB port 1-2: the device server controls it over USB" "$out" \
  || fail "run.sh did not name the TAVRA it found"
grep -q "USB Receiver" "$out" && fail "run.sh named another vendor's device"
grep -q "The system's audio driver (snd-usb-audio) uses its control interface" "$out" || fail "run.sh did not say who holds the interface"
explained=$(grep -n "asks you first (TAKE CONTROL or NOT NOW" "$out" | cut -d: -f1)
running=$(grep -n "MaronelDeviceManager runs (process" "$out" | cut -d: -f1)
[ -n "$explained" ] && [ "$explained" -lt "$running" ] || fail "run.sh did not explain the choice before the server started"
[ "$(devices)" = 0 ] || fail "run.sh plugged a simulated device beside the TAVRA"
grep -q "Plugging a simulated" "$out" && fail "run.sh said it plugged a simulated device"
eventually sh -c 'ls "$1"/com.maronel.tavra/MDM_Log_2*.txt >/dev/null 2>&1' _ "$XDG_CONFIG_HOME" || fail "the server wrote no log"
eventually sh -c 'cat "$1"/com.maronel.tavra/MDM_Log_2*.txt | grep -q "USB audio driver: usb"' _ "$XDG_CONFIG_HOME" \
  || { server_log >"$work/server-log.out"; fail "the server did not load the USB driver library"; }
stop

# The setting's choice is the one explained.
start never.out TAVRA_USB_TAKE_AUDIO_INTERFACE=Never
grep -q "leaves it to the system's audio driver and shows it without its controls (TAVRA_USB_TAKE_AUDIO_INTERFACE=never)" "$work/never.out" \
  || fail "run.sh did not explain never"
stop

# TAVRA_RUN_DEVICE=tavra: the simulated TAVRA, whatever is on the bus.
rm -f "$XDG_CONFIG_HOME"/com.maronel.tavra/MDM_Log_2*.txt
start simulated.out TAVRA_RUN_DEVICE=tavra
grep -q "Plugging a simulated tavra" "$work/simulated.out" || fail "TAVRA_RUN_DEVICE=tavra plugged no simulated TAVRA"
grep -q "Found the maker's" "$work/simulated.out" && fail "TAVRA_RUN_DEVICE=tavra looked at the bus"
[ "$(devices)" = 1 ] || fail "TAVRA_RUN_DEVICE=tavra did not plug one device"
eventually sh -c 'cat "$1"/com.maronel.tavra/MDM_Log_2*.txt | grep -q "USB audio driver: simulated"' _ "$XDG_CONFIG_HOME" \
  || { server_log >"$work/server-log.out"; fail "the server did not load the simulated driver"; }
stop
eventually test "$(devices)" = 0 || fail "the simulated device stayed plugged"

echo "passed"
