#!/usr/bin/env bash
# Runs a command inside a private network, mount and process namespace: only loopback (and a veth pair to a
# second private namespace, "tavra-remote", that plays another machine), a private system bus, an Avahi daemon limited to lo, and an Xvfb display.
# Nothing a test sends can leave this machine. Its programs see only the run's processes (a /proc of its
# own): the user's own firmware updater, device server or control program running elsewhere neither stops
# a test's server nor can be ended by a test. Several of these can run side by side: each has a per-user
# runtime folder of its own ($XDG_RUNTIME_DIR), so that the simulated USB audio driver its programs share
# and the device server's single instance are its own too.
#
#   scripts/with-test-network.sh COMMAND [ARGS...]
set -euo pipefail

if [ "${TAVRA_IN_TEST_NETWORK:-}" != 1 ]; then
  # This script runs as the first process of the namespace; every process left in it ends with it.
  # unshare itself waits for it: should unshare be killed, this script is told with SIGTERM.
  exec unshare -n -m --propagation private --pid --fork --mount-proc --kill-child=TERM \
    env TAVRA_IN_TEST_NETWORK=1 "$0" "$@"
fi

# The first process of a namespace does not end on a signal it has no handler for: a stop (Ctrl+C, the
# time-out of a caller that ends the process group) ends the run here, through its cleanup.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

work=$(mktemp -d /tmp/tavra-testnet.XXXXXX)
pids=()

# Every process still in this run's namespaces (this one, and the one that plays another machine) was
# started by the run: daemons that went to the background (the simulated driver's owner), programs a
# test left behind. Ended by process id, those that ignore SIGTERM with SIGKILL, so that each is given
# time to end in order; whatever is left when this script ends, the system ends with its process namespace.
end_leftover_processes() {
  local own remote signal entry pid namespace left
  own=$(readlink /proc/$$/ns/net)
  remote=$(stat -L -c 'net:[%i]' /run/netns/tavra-remote 2>/dev/null || true)
  for signal in TERM TERM TERM KILL; do
    left=0
    for entry in /proc/[0-9]*; do
      pid=${entry#/proc/}
      [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ] && continue
      namespace=$(readlink "$entry/ns/net" 2>/dev/null) || continue
      if [ "$namespace" = "$own" ] || { [ -n "$remote" ] && [ "$namespace" = "$remote" ]; }; then
        kill -s "$signal" "$pid" 2>/dev/null && left=1
      fi
    done
    [ "$left" = 0 ] && break
    sleep 0.2
  done
}

cleanup() {
  [ -f /run/avahi-daemon/pid ] && avahi-daemon -k 2>/dev/null || true
  [ -f /run/dbus/pid ] && kill "$(cat /run/dbus/pid)" 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  end_leftover_processes || true
  rm -rf "$work"
}
trap cleanup EXIT

mount -t tmpfs tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon /tmp/.X11-unix
mount -t tmpfs tmpfs /tmp/.X11-unix
chmod 1777 /tmp/.X11-unix

ip link set lo up
ip link set lo multicast on
# getaddrinfo(AI_ADDRCONFIG) wants a non-loopback IPv4 address; this pair never leaves the namespace.
ip link add v0 type veth peer name v1
ip addr add 198.51.100.1/24 dev v0
ip link set v0 up
# The other end lives in a second namespace that stands in for another machine (198.51.100.2):
# tests open sockets there to be a peer that is not on this machine.
ip netns add tavra-remote
ip link set v1 netns tavra-remote
ip -n tavra-remote addr add 198.51.100.2/24 dev v1
ip -n tavra-remote link set lo up
ip -n tavra-remote link set v1 up

# The per-user runtime folder: where the programs keep their sockets (the simulated driver's machine, the
# device server's instance). The owner of a simulated machine ends once its socket is gone with this folder.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
unset TAVRA_USBAUDIO_SIM_SOCKET

# The temporary folders of the run (the tests' tavra-test-*, their sockets and files) are made inside its
# folder, so that none outlives the run, whatever a test left behind. Like /tmp it is open to every user
# (a test runs as a user of its own), sticky.
chmod 711 "$work"
mkdir -m 1777 "$work/tmp"
export TMPDIR=$work/tmp

# DNS-SD resolves services to "<hostname>.local", which nothing else can look up in here.
cp /etc/hosts "$work/hosts"
echo "127.0.0.1 $(hostname).local" >>"$work/hosts"
mount --bind "$work/hosts" /etc/hosts

dbus-daemon --system --fork

cat >"$work/avahi-daemon.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
[rlimits]
CONF
# What the tests need is waited for until it answers (a loaded machine can take seconds), and a network
# without it is refused: every test in it would fail for a reason none of them names.
wait_until() {
  local what=$1 i
  shift
  for i in $(seq 600); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "with-test-network.sh: $what did not come up within 30 s" >&2
  exit 1
}

avahi-daemon --no-drop-root --no-chroot -D -f "$work/avahi-daemon.conf" >/dev/null 2>&1
wait_until "the Avahi daemon" avahi-daemon -c
export AVAHI_COMPAT_NOWARN=1

# Xvfb compiles its keymap into /var/lib/xkb/server-<display>.xkm, reads it back and removes it: display
# :99 of test networks started together would share that file, and one that lost it dies ("Failed to
# activate virtual core keyboard"). Each network has that folder to itself.
mkdir -p /var/lib/xkb
mount -t tmpfs tmpfs /var/lib/xkb
# -nolock: the lock file would sit in the shared /tmp, where another test network's display :99 holds it.
Xvfb :99 -nolock -nolisten tcp -screen 0 1600x1000x24 >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:99
wait_until "the Xvfb display $DISPLAY" xdpyinfo

"$@"
