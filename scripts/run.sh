#!/usr/bin/env bash
# Installs what is missing, builds the programs, runs the device server and opens the control program
# beside it. With one of the maker's devices plugged (a TAVRA, a Lumo, a TAVRA Mini) the server controls
# that device over USB; without one it plugs a simulated TAVRA. Ctrl+C (or the server's exitall, or "Quit"
# in its tray menu where a tray runs) ends everything this script started, in order: the control program
# (which saves its window state), the device server, the simulated device, and last the display it started.
#
#   scripts/run.sh                          build, then run
#   TAVRA_BUILD_JOBS=4 scripts/run.sh       build with 4 jobs (default: one per core)
#   TAVRA_RUN_DEVICE=tavra scripts/run.sh   a simulated device (tavra, lumo, ...) even with one of the maker's
#                                           devices plugged (none: plug nothing, the bus decides the driver)
#   TAVRA_RUN_NO_BUILD=1 scripts/run.sh     run what is built: install and build nothing
#   TAVRA_USB_TAKE_AUDIO_INTERFACE=ask|always|never   what the server does with a device the system's audio
#                                           driver holds (default ask)
#   TAVRA_USB_VENDOR_ID=0x1234              the maker's vendor id to look for (default: the build's)
#   TAVRA_RUN_USB_DEVICES=<folder>          where the USB devices are listed (default /sys/bus/usb/devices)
#
# It starts nothing, says why and exits with 1 when the device server runs already for this user (it
# names that process) or the firmware updater runs (the server does not run beside it); and when the
# server it starts ends at once.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRA_BUILD_DIR:-$root/build}
jobs=${TAVRA_BUILD_JOBS:-$(nproc)}
device=${TAVRA_RUN_DEVICE:-}
usb_devices=${TAVRA_RUN_USB_DEVICES:-/sys/bus/usb/devices}
export CCACHE_NOHASHDIR=1 CCACHE_BASEDIR=$root

server="$build/bin/MaronelDeviceManager"
simctl="$build/bin/usbaudio-sim-ctl"
# The control program, once it is built, is opened beside the server.
control="$build/bin/TAVRA Control"
logs=${XDG_CONFIG_HOME:-$HOME/.config}/com.maronel.tavra

# The server keeps one instance per user by a lock that every start finds, whatever its runtime folder
# (platform/SingleInstance.h): in the application-data folder, named after the program.
instance_lock="${XDG_CONFIG_HOME:-$HOME/.config}/Maronel/Tavra/instances/MaronelDeviceManager.lock"

instance_runs() {
  [ -e "$instance_lock" ] && ! flock -n "$instance_lock" true 2>/dev/null
}

# The process that has the lock open: the server instance.
instance_process() {
  local target
  target=$(readlink -f "$instance_lock" 2>/dev/null) || return 0
  # Other users' processes cannot be read: find says so, and the rest still counts.
  find /proc/[0-9]*/fd -maxdepth 1 -lname "$target" 2>/dev/null | cut -d/ -f3 | sort -n | head -1 || true
}

updater_process() {
  pgrep -u "$(id -u)" -x MaronelDFU | head -1 || true
}

refuse_if_taken() {
  if instance_runs; then
    local pid
    pid=$(instance_process)
    echo "MaronelDeviceManager runs already${pid:+ (process $pid)}: this script starts no second one."
    echo "Use that one, or end it first: $server exitall"
    exit 1
  fi
  local updater
  updater=$(updater_process)
  if [ -n "$updater" ]; then
    echo "The firmware updater MaronelDFU runs (process $updater): the device server does not start beside it."
    exit 1
  fi
}

# The maker's vendor id as sysfs shows it (four lower-case digits): the setting, else the build's (which
# the driver library is built with), else the default of cmake/BuildSettings.cmake.
vendor_id() {
  local id=${TAVRA_USB_VENDOR_ID:-}
  [ -n "$id" ] || id=$(sed -n 's/^TAVRA_USB_VENDOR_ID:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  [ -n "$id" ] || id=$(sed -n 's/^set(TAVRA_USB_VENDOR_ID "\([^"]*\)".*/\1/p' "$root/cmake/BuildSettings.cmake")
  id=${id#0[xX]}
  [[ $id =~ ^[0-9A-Fa-f]{1,4}$ ]] || { echo "run.sh: not a USB vendor id: '${TAVRA_USB_VENDOR_ID:-$id}'" >&2; exit 1; }
  printf '%04x' "$((16#$id))"
}

# One line per device of the maker's on the bus: "<port> <product id> <kind> <driver of the audio-control
# interface or -> <serial number or -> <product name>", kind "audio" for an Audio Class 2.0 device (its
# audio-control interface: class 1, subclass 1, protocol 0x20), else "vendor".
maker_devices() {
  local vendor dev name kind driver interface
  vendor=$(vendor_id)
  for dev in "$usb_devices"/*; do
    [ -f "$dev/idVendor" ] || continue
    [ "$(cat "$dev/idVendor")" = "$vendor" ] || continue
    name=$(basename "$dev")
    kind=vendor
    driver=-
    for interface in "$dev/$name":*; do
      [ -f "$interface/bInterfaceClass" ] || continue
      if [ "$(cat "$interface/bInterfaceClass")" = 01 ] && [ "$(cat "$interface/bInterfaceSubClass")" = 01 ] \
         && [ "$(cat "$interface/bInterfaceProtocol" 2>/dev/null)" = 20 ]; then
        kind=audio
        [ -e "$interface/driver" ] && driver=$(basename "$(readlink -f "$interface/driver")")
        break
      fi
    done
    echo "$name $(cat "$dev/idProduct" 2>/dev/null || echo ?) $kind $driver $(cat "$dev/serial" 2>/dev/null || echo -) $(cat "$dev/product" 2>/dev/null || echo "USB device")"
  done
}

# The device node of a device on the bus, where the system has one.
device_node() {
  local dev=$usb_devices/$1
  [ -f "$dev/busnum" ] && [ -f "$dev/devnum" ] || return 0
  printf '/dev/bus/usb/%03d/%03d' "$(cat "$dev/busnum")" "$(cat "$dev/devnum")"
}

refuse_if_taken

if [ -z "${TAVRA_RUN_NO_BUILD:-}" ]; then
  "$root/scripts/install-deps.sh"

  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  # Configured once: the build configures itself again when a CMake file changed, and a configure run
  # every time would have JUCE make its generated sources again (a build step with nothing changed).
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  # streamdeck_package: the Stream Deck plug-in's package, which the control program offers to install.
  cmake --build "$build" -j "$jobs" --target MaronelDeviceManager tavra_control tavra_usbaudio_sim usbaudio-sim-ctl usbaudio-simd \
    tavra_usbaudio_linux streamdeck_package
fi

# The maker's devices on the bus decide, unless TAVRA_RUN_DEVICE names a simulated one.
found=()
if [ -z "$device" ]; then
  mapfile -t found < <(maker_devices)
  [ ${#found[@]} -gt 0 ] || device=tavra
fi

if [ -n "$device" ] && [ "$device" != none ]; then
  # A simulated device, whatever is on the bus (the driver library would otherwise be picked by the bus).
  export TAVRA_USB_DRIVER=${TAVRA_USB_DRIVER:-simulated}
elif [ ${#found[@]} -gt 0 ]; then
  audio=
  for line in "${found[@]}"; do
    read -r port product kind driver serial name <<<"$line"
    if [ "$serial" = - ]; then
      what="$name (product id $product) at USB port $port"
    else
      what="$name (product id $product, serial number $serial) at USB port $port"
    fi
    echo "Found the maker's $what: the device server controls it over USB, no simulated device is plugged."
    node=$(device_node "$port")
    if [ -n "$node" ] && [ -e "$node" ] && [ ! -w "$node" ]; then
      echo "  You may not open $node: install the udev rule (scripts/install-udev-rule.sh), then unplug it and plug it in again."
    fi
    if [ "$kind" = audio ]; then
      audio=1
      if [ "$driver" != - ]; then
        echo "  The system's audio driver ($driver) uses its control interface to play and record through it."
      fi
    fi
  done
  if [ -n "$audio" ]; then
    export TAVRA_USB_DRIVER=${TAVRA_USB_DRIVER:-usb}
    case "$(echo "${TAVRA_USB_TAKE_AUDIO_INTERFACE:-ask}" | tr -d '[:space:]' | tr '[:upper:]' '[:lower:]')" in
      always) choice="takes it from the system's audio driver without asking (TAVRA_USB_TAKE_AUDIO_INTERFACE=always)" ;;
      never) choice="leaves it to the system's audio driver and shows it without its controls (TAVRA_USB_TAKE_AUDIO_INTERFACE=never)" ;;
      *) choice="asks you first (TAKE CONTROL or NOT NOW; TAKE CONTROL is remembered for that device)" ;;
    esac
    echo
    echo "To control a TAVRA or Lumo the device server needs its control interface, which the system's USB audio"
    echo "driver (snd-usb-audio) holds while it plays and records through the device. Where it does, the server"
    echo "$choice."
    echo "Taken, the device's USB audio stops on this computer until the server quits or the device is unplugged;"
    echo "then the system's audio driver has it back. TAVRA_USB_TAKE_AUDIO_INTERFACE=ask|always|never chooses."
    echo
  fi
  device=none
fi

# Each program runs in a session of its own: Ctrl+C in this terminal reaches this script alone, which
# then ends them in order, each given time to finish. Each is also told to end (SIGTERM) should this script
# end without its stop (killed): a next run then finds no server of this one's in its way.
display_pid=
server_pid=
control_pid=
plugged=
stopping=
hurried=

own_session=(setsid setpriv --pdeathsig TERM --)

# Asks a process to end (SIGTERM) and waits for it; one still there after the time (a second once the
# stop is hurried) is killed, and said so.
stop_process() {
  local pid=$1 name=$2 seconds=$3 waited=0
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null; do
    [ -z "$hurried" ] || seconds=1
    [ "$waited" -lt $((seconds * 10)) ] || break
    sleep 0.1 || true
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "$name (process $pid) did not end within $seconds seconds: killing it."
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}

# Runs once, at the script's end however it came (the server ended, Ctrl+C, TERM, HUP, a failure); the
# signals that come while it runs only hurry it (on_stop), so whatever the user presses, everything this
# script started is ended.
cleanup() {
  stopping=1
  set +e
  # The control program first: it saves its windows and leaves the server as a client does.
  stop_process "$control_pid" "TAVRA Control" 10
  # The server quits in order (goodbye to the clients, devices closed, its record withdrawn).
  stop_process "$server_pid" MaronelDeviceManager 10
  # The device this script plugged goes with it; the simulated driver ends once nothing is plugged.
  if [ -n "$plugged" ]; then
    # In a session of its own: a Ctrl+C now must not cut the unplug short.
    setsid -w "$simctl" unplug "$plugged" >/dev/null 2>&1 || true
  fi
  # Last the display, once nothing of this script draws on it.
  stop_process "$display_pid" Xvfb 5
}

on_stop() {
  if [ -z "$stopping" ]; then
    echo
    echo "Stopping..."
    exit 0
  fi
  if [ -z "$hurried" ]; then
    hurried=1
    echo
    echo "Stopping at once: what still runs is given a second, then killed."
  fi
}
trap cleanup EXIT
trap on_stop INT TERM HUP

# A window system for the tray icon, the alerts and the control program: a virtual one where there is
# none, large enough for the main window (1260 x 853 at least), on a display number it finds free itself.
if [ -z "${DISPLAY:-}" ]; then
  display_file=$(mktemp)
  "${own_session[@]}" Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  display_pid=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; kill -0 "$display_pid" 2>/dev/null || break; sleep 0.1; done
  display_number=$(head -1 "$display_file" 2>/dev/null || true)
  rm -f "$display_file"
  if [ -z "$display_number" ]; then
    echo "No display, and Xvfb could not start one."
    exit 1
  fi
  export DISPLAY=":$display_number"
  echo "No display: the device server runs on the virtual display $DISPLAY (Xvfb)."
fi

if ! avahi-daemon --check 2>/dev/null; then
  echo "No avahi-daemon runs: the device server still starts and takes direct connections, and"
  echo "registers for DNS-SD discovery as soon as one runs ('sudo systemctl start avahi-daemon',"
  echo "or 'sudo avahi-daemon -D' where there is no systemd)."
fi

# Another instance or the updater may have started while this script built.
refuse_if_taken

# Plugged before the server starts, the device is there at its start and taken at once; one plugged
# later is a new arrival, which the server lets settle for 3 seconds as it does a real one.
if [ -n "$device" ] && [ "$device" != none ]; then
  # One left plugged by an earlier run that could not clean up is used, not joined by a second.
  if "$simctl" log "$device" >/dev/null 2>&1; then
    echo "A simulated $device is plugged already (left by an earlier run): the server takes that one."
  else
    plugged=$("$simctl" plug "$device")
    echo "Plugging a simulated $device: $plugged"
  fi
fi

marker=$(mktemp)
started=$(date +%s)
"${own_session[@]}" "$server" &
server_pid=$!

# The server is up once it is the instance and has listed the driver's devices. One that found another
# instance hands its start over and ends; one beside the updater quits.
log=
up=
for _ in $(seq 300); do
  kill -0 "$server_pid" 2>/dev/null || break
  log=$(ls -t "$logs"/MDM_Log_2*.txt 2>/dev/null | head -1 || true)
  [ -n "$log" ] && [ "$log" -nt "$marker" ] || log=
  if [ -n "$log" ] && grep -q "DFU app is running" "$log"; then
    break
  fi
  if [ -n "$log" ] && [ "$(instance_process)" = "$server_pid" ] && grep -q "Num Connected Devices" "$log"; then
    up=1
    break
  fi
  sleep 0.1
done
rm -f "$marker"

if [ -n "$log" ] && grep -q "DFU app is running" "$log"; then
  updater=$(updater_process)
  echo "MaronelDeviceManager quit at once: the firmware updater MaronelDFU runs${updater:+ (process $updater)}."
  exit 1
fi

if ! kill -0 "$server_pid" 2>/dev/null; then
  status=0
  wait "$server_pid" || status=$?
  server_pid=
  if instance_runs; then
    pid=$(instance_process)
    echo "MaronelDeviceManager runs already${pid:+ (process $pid)}: the one started here handed over to it and ended."
  else
    echo "MaronelDeviceManager ended at once (exit status $status)${log:+; its log: $log}."
  fi
  exit 1
fi

if [ -z "$up" ]; then
  echo "MaronelDeviceManager (process $server_pid) did not come up within 30 seconds${log:+; its log: $log}; stopping it."
  exit 1
fi

if [ -x "$control" ]; then
  "${own_session[@]}" "$control" &
  control_pid=$!
fi

# The server says in its log, while it starts, when no tray runs to show its icon.
quit_ways="Ctrl+C here, \"Quit\" in its tray menu, or: $server exitall"
if grep -q "No system tray" "$log"; then
  quit_ways="Ctrl+C here, or: $server exitall (no tray runs on this desktop for its icon)"
fi

echo
echo "MaronelDeviceManager runs (process $server_pid), started $(date -d "@$started" '+%H:%M:%S')."
echo "Log: $log"
[ -z "$control_pid" ] || echo "TAVRA Control runs (process $control_pid); its log: $logs/TAVRA_Log_<date>.txt"
if [ ${#found[@]} -gt 0 ] && [ -z "$plugged" ]; then
  echo "USB audio driver: ${TAVRA_USB_DRIVER:-chosen by the bus} (the server's log says which it loaded)"
else
  echo "Simulated devices: $simctl list | plug <name> | log <name> --no-polling | unplug all  (see platform/usbaudio_sim/README.md)"
fi
echo "Stop: $quit_ways"
echo

wait "$server_pid" || true
server_pid=
echo "MaronelDeviceManager has ended."
