#!/usr/bin/env bash
# Installs what is missing, builds the programs and runs the device server with a simulated TAVRA
# plugged in. Ctrl+C (or "Quit" in the tray menu) ends everything this script started.
#
#   scripts/run.sh                     build, then run
#   TAVRA_BUILD_JOBS=4 scripts/run.sh  build with fewer cores
#   TAVRA_RUN_DEVICE=lumo scripts/run.sh   plug another simulated device (none: plug nothing)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRA_BUILD_DIR:-$root/build}
jobs=${TAVRA_BUILD_JOBS:-$(nproc)}
device=${TAVRA_RUN_DEVICE:-tavra}
export CCACHE_NOHASHDIR=1 CCACHE_BASEDIR=$root

"$root/scripts/install-deps.sh"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target MaronelDeviceManager tavra_usbaudio_sim usbaudio-sim-ctl

server="$build/bin/MaronelDeviceManager"
simctl="$build/bin/usbaudio-sim-ctl"
# The control program, once it is built, is opened beside the server.
control="$build/bin/TAVRA Control"

pids=()
server_pid=
cleanup() {
  trap - EXIT INT TERM
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    # The server quits in order (goodbye to the clients, devices closed); give it time to.
    for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$server_pid" 2>/dev/null || true
  fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'echo; echo "Stopping..."; exit 0' INT TERM

# A window system for the tray icon and the alerts: a virtual one where there is none.
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  export DISPLAY=$display
  echo "No display: the device server runs on the virtual display $DISPLAY (Xvfb)."
fi

if ! avahi-daemon --check 2>/dev/null; then
  echo "No avahi-daemon runs: the device server still starts and takes direct connections, and"
  echo "registers for DNS-SD discovery as soon as one runs ('sudo systemctl start avahi-daemon',"
  echo "or 'sudo avahi-daemon -D' where there is no systemd)."
fi

started=$(date +%s)
"$server" &
server_pid=$!

# The simulated driver serves its control socket once the server has loaded it.
for _ in $(seq 100); do
  kill -0 "$server_pid" 2>/dev/null || break
  "$simctl" list >/dev/null 2>&1 && break
  sleep 0.1
done

if ! kill -0 "$server_pid" 2>/dev/null; then
  server_pid=
  echo "MaronelDeviceManager ended at once: another one runs already (it keeps running), or it failed."
  echo "End the running one with: $server exitall"
  exit 1
fi

if [ "$device" != none ]; then
  echo "Plugging a simulated $device: $("$simctl" plug "$device")"
fi

config=${XDG_CONFIG_HOME:-$HOME/.config}
log=$(ls -t "$config"/com.maronel.tavra/MDM_Log_*.txt 2>/dev/null | head -1 || true)
if [ -x "$control" ]; then
  "$control" &
  pids+=($!)
fi

echo
echo "MaronelDeviceManager runs (process $server_pid), started $(date -d "@$started" '+%H:%M:%S')."
echo "Log: ${log:-$config/com.maronel.tavra/MDM_Log_<date>.txt}"
echo "Simulated devices: $simctl list | plug <name> | unplug all  (see platform/usbaudio_sim/README.md)"
echo "Stop: Ctrl+C here, \"Quit\" in its tray menu, or: $server exitall"
echo

wait "$server_pid" || true
server_pid=
echo "MaronelDeviceManager has ended."
