#!/usr/bin/env bash
# The Debian packages as a user meets them. scripts/package.sh makes them from this build; lintian finds no
# error or warning in them, desktop-file-validate and appstreamcli none in their entries and metainfo, and
# their changelog and metainfo name the packages' version; the maintainer scripts call udev only where it
# runs, to replay the maker's plugged devices. Then they are installed with apt into this very
# machine, seen through an overlay in a private mount namespace (nothing reaches the real system, and no
# network is needed); the device server is started by the command a login runs for its autostart entry and
# the control program by its menu entry's Exec line, as a user of the test's own, in the test network; a
# TAVRA of the simulator package is plugged with the installed tool; the window binds it; the firmware
# updater's menu entry opens its window on the installed simulated driver. A TAVRA plugged, unplugged and
# plugged again is served each time by the unit the installed udev rule wants (systemd-analyze verifies it),
# started as the user's systemd would, with and without the control program open. Every starter (the login's
# autostart entry, TAVRA Control, the updater's end, udev, the server's own end for a device that left) goes
# through that unit, which a user manager of the test's plays (user-manager/systemctl): each ends with one
# server, the unit's, serving the TAVRA. Last, the packages are purged, and nothing of them is left: not a
# file, not a folder, not a process.
#
#   package-install-test.sh BUILD_DIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

fail() {
  echo "FAILED: $*"
  exit 1
}

skip() {
  echo "skipped: $*"
  exit 77
}

# Waits up to 60 s for a command to succeed.
eventually() {
  local _
  for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Sets `command` to the words of a command line without quoting ($2 says whose, for the failure).
split_command() {
  case $1 in *[\"\'\\]*) fail "$2: a command with quoting, which this test does not take apart: $1" ;; esac
  read -r -a command <<<"$1"
  [ ${#command[@]} -gt 0 ] || fail "$2 has no command"
}

# Sets `command` to a desktop entry's Exec line, its field codes (%f, %F, %u, ...) left out.
entry_command() {
  local line
  line=$(sed -n 's/^Exec=//p' "$1" | head -1)
  split_command "${line//%[fFuUdDnNickvm]/}" "$1"
}

# --- Outside the mount namespace: the packages, and what is checked without installing them.
if [ -z "${TAVRA_PACKAGE_TEST_WORK:-}" ]; then
  build=$(cd "$1" && pwd)
  [ "$(id -u)" = 0 ] || skip "installing into an overlay of this machine needs root"
  if [ "${TAVRA_IN_TEST_NETWORK:-}" != 1 ] || [ -z "${DISPLAY:-}" ]; then
    skip "the installed programs run only in the test network (scripts/with-test-network.sh)"
  fi
  for tool in cpack dpkg-deb dpkg-shlibdeps apt-get unshare setpriv lintian desktop-file-validate appstreamcli \
              rsvg-convert xwininfo xprop file readelf; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/install-deps.sh installs it)"
  done
  grep -q overlay /proc/filesystems || skip "the kernel has no overlay file system"
  for package in tavra-desktop tavra-desktop-simulator; do
    if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qv not-installed; then
      skip "$package is installed on this machine: the test installs and purges it, so it needs a machine without it"
    fi
  done

  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  chmod 711 "$work"

  TAVRA_PACKAGE_NO_BUILD=1 "$root/scripts/package.sh" "$build" "$work/packages" >"$work/package.out" 2>&1 \
    || { cat "$work/package.out"; fail "scripts/package.sh failed"; }
  desktop_deb=$(ls "$work"/packages/tavra-desktop_*.deb)
  simulator_deb=$(ls "$work"/packages/tavra-desktop-simulator_*.deb)
  version=$(dpkg-deb -f "$desktop_deb" Version)

  lintian --fail-on error,warning --no-tag-display-limit "$desktop_deb" "$simulator_deb" >"$work/lintian.out" 2>&1 \
    || { cat "$work/lintian.out"; fail "lintian found errors or warnings"; }

  dpkg-deb -x "$desktop_deb" "$work/contents"
  dpkg-deb -x "$simulator_deb" "$work/contents"
  for entry in "$work"/contents/usr/share/applications/*.desktop "$work"/contents/etc/xdg/autostart/*.desktop; do
    desktop-file-validate "$entry" || fail "$(basename "$entry") is not a valid desktop entry"
  done
  appstreamcli validate --no-net "$work"/contents/usr/share/metainfo/*.metainfo.xml \
    || fail "the metainfo does not validate"

  # Every icon an entry names is in the hicolor theme, as SVG and as PNG files of their folders' sizes.
  metainfo=$(ls "$work"/contents/usr/share/metainfo/*.metainfo.xml)
  launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
  [ -f "$work/contents/usr/share/applications/$launchable" ] || fail "the metainfo's launchable $launchable is not packaged"
  hicolor=$work/contents/usr/share/icons/hicolor
  for icon in $(sed -n 's/^Icon=//p' "$work"/contents/usr/share/applications/*.desktop "$work"/contents/etc/xdg/autostart/*.desktop) \
              $(sed -n 's:.*<icon type="stock">\(.*\)</icon>.*:\1:p' "$metainfo"); do
    [ -f "$hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
    sizes=0
    for png in "$hicolor"/*x*/apps/"$icon.png"; do
      [ -f "$png" ] || continue
      folder=$(basename "$(dirname "$(dirname "$png")")")
      file "$png" | grep -q "PNG image data, ${folder/x/ x }," || fail "$png is not $folder: $(file -b "$png")"
      sizes=$((sizes + 1))
    done
    [ $sizes -ge 4 ] || fail "icon $icon has $sizes PNG sizes"
  done

  newest_change=$(zcat "$work/contents/usr/share/doc/tavra-desktop/changelog.gz" | sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p')
  [ "$newest_change" = "$version" ] || fail "the changelog's newest entry is $newest_change, the packages are $version"
  newest_release=$(grep -o '<release version="[^"]*"' "$work"/contents/usr/share/metainfo/*.metainfo.xml | head -1 | cut -d'"' -f2)
  [ "$newest_release" = "$version" ] || fail "the metainfo's newest release is $newest_release, the packages are $version"

  # udev's own check of the rule where its udevadm has one (systemd 254 and later; Debian 12's has none).
  packaged_rule=$work/contents/usr/lib/udev/rules.d/70-tavra.rules
  if command -v udevadm >/dev/null && udevadm verify --help >/dev/null 2>&1; then
    udevadm verify "$packaged_rule" || fail "udevadm verify finds faults in the packaged rule"
  else
    echo "no udevadm verify here: the packaged rule's keys are checked by this test alone"
  fi

  # The maintainer scripts run udev over the maker's plugged devices where udev runs, and do nothing where
  # it does not (a chroot, a container: `udevadm control --ping` fails); a udevadm of the test's records.
  dpkg-deb -e "$desktop_deb" "$work/control"
  mkdir -p "$work/fake-udev"
  cat >"$work/fake-udev/udevadm" <<'FAKE'
#!/bin/sh
echo "$*" >>"$UDEVADM_CALLS"
[ "$*" != "control --ping" ] || [ "$UDEV_RUNS" = 1 ]
FAKE
  chmod +x "$work/fake-udev/udevadm"
  vendor=$(sed -n 's/.*ATTR{idVendor}=="\([0-9a-f]*\)".*/\1/p' "$packaged_rule")
  # Runs a maintainer script with udev running or not ($1) and checks the udevadm calls it makes, the ping
  # left out, against $4 (each call followed by ";").
  maintainer_calls() {
    : >"$work/udevadm.calls"
    [ -x "$work/control/$2" ] || fail "the package has no $2"
    UDEVADM_CALLS=$work/udevadm.calls UDEV_RUNS=$1 PATH="$work/fake-udev:$PATH" "$work/control/$2" "$3" \
      || fail "$2 $3 failed (udev running: $1)"
    [ "$(grep -v '^control --ping$' "$work/udevadm.calls" | tr '\n' ';')" = "$4" ] \
      || fail "$2 $3 with udev running: $1 called udevadm with: $(tr '\n' ';' <"$work/udevadm.calls"), not: $4"
  }
  maintainer_calls 0 postinst configure ""
  maintainer_calls 1 postinst configure "control --reload-rules;trigger --action=add --subsystem-match=usb --attr-match=idVendor=$vendor;"
  maintainer_calls 0 postrm remove ""
  maintainer_calls 1 postrm purge "control --reload-rules;"

  # Every packaged binary is stripped, and its symbols wait beside the packages under its build id.
  while IFS= read -r -d '' elf; do
    [ "$(head -c 4 "$elf" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
    readelf -S "$elf" | grep -q '\.debug_info\|\.symtab' && fail "${elf#"$work"/contents} is not stripped"
    id=$(readelf -n "$elf" | sed -n 's/.*Build ID: \([0-9a-f]*\)/\1/p')
    [ -s "$work/packages/debug/.build-id/${id:0:2}/${id:2}.debug" ] || fail "no symbols kept for ${elf#"$work"/contents}"
  done < <(find "$work/contents" -type f -print0)

  status=0
  TAVRA_PACKAGE_TEST_WORK=$work TAVRA_PACKAGE_TEST_OUTER_MOUNTS=$(readlink /proc/self/ns/mnt) \
    unshare -m --propagation private "$0" "$desktop_deb" "$simulator_deb" || status=$?
  [ $status = 0 ] && echo "passed"
  exit $status
fi

# --- Inside a mount namespace of its own: /usr, /etc and /var are overlays whose changes stay in a tmpfs.
work=$TAVRA_PACKAGE_TEST_WORK
desktop_deb=$1
simulator_deb=$2
if [ -z "${TAVRA_PACKAGE_TEST_OUTER_MOUNTS:-}" ] || [ "$(readlink /proc/self/ns/mnt)" = "$TAVRA_PACKAGE_TEST_OUTER_MOUNTS" ]; then
  fail "no mount namespace of the test's own: nothing is mounted or installed"
fi

overlay=$work/overlay
mkdir -p "$overlay"
mount -t tmpfs tmpfs "$overlay"
# Mounts below the three folders (the test network's /etc/hosts...) are put back over the overlays.
mapfile -t submounts < <(findmnt -rn -o TARGET | grep -E '^/(usr|etc|var)/' || true)
for top in usr etc var; do
  mkdir -p "$overlay/lower/$top" "$overlay/upper/$top" "$overlay/work/$top"
  mount --rbind "/$top" "$overlay/lower/$top"
  mount -t overlay overlay -o "lowerdir=$overlay/lower/$top,upperdir=$overlay/upper/$top,workdir=$overlay/work/$top" "/$top"
  [ "$(findmnt -n -o FSTYPE --mountpoint "/$top")" = overlay ] || fail "/$top is not an overlay: nothing was installed"
done
for mount_point in "${submounts[@]}"; do
  mount --bind "$overlay/lower$mount_point" "$mount_point"
done

# An /etc rule of the name the first install-udev-rule.sh gave it, as it wrote it: it would mask the package's.
old_rule=/etc/udev/rules.d/70-tavra.rules
mkdir -p /etc/udev/rules.d
old_template=$root/packaging/maintainer/script-rules/first.rules.in
printf '%s\n' "$(sed "s/@TAVRA_USB_VENDOR_ID@/$(sed -n 's/.*ATTR{idVendor}=="\([0-9a-f]*\)".*/\1/p' "$work/contents/usr/lib/udev/rules.d/70-tavra.rules")/g" "$old_template")" >"$old_rule"

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q --no-install-recommends "$desktop_deb" "$simulator_deb" >"$work/apt-install.out" 2>&1 \
  || { cat "$work/apt-install.out"; fail "apt-get could not install the packages"; }
[ ! -e "$old_rule" ] || fail "the old script's $old_rule still masks the package's rule after the install"
[ -f "$old_rule.dpkg-bak" ] || fail "the old script's rule was not kept aside as $old_rule.dpkg-bak"

# The programs run as a user of their own: the device server looks among its user's processes for the
# firmware updater, which other tests run as root.
# Outside the range of the other tests' users (40000-59999), and no process of it already running.
user=$((61000 + RANDOM % 4000))
while pgrep -u "$user" >/dev/null; do user=$((61000 + RANDOM % 4000)); done
# Whatever of the user's still runs when the test ends (it failed) is ended, by process id.
end_user_processes() {
  local pid
  for pid in $(pgrep -u "$user" || true); do kill -KILL "$pid" 2>/dev/null || true; done
}
trap end_user_processes EXIT
home=$work/home
mkdir -p "$home/config" "$home/tmp"
# The user's systemd manager (none runs here): the test's, first on the user's PATH, so every start of the
# unit by a program of ours goes to it.
manager=$work/user-manager
mkdir -p "$manager"
install -m 755 "$here/user-manager/systemctl" "$manager/systemctl"
mkdir -m 700 "$home/runtime"
chown -R "$user:$user" "$home"
service=$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')
# A command run as that user, in its own folders: a program started in the background with it keeps the
# process id $! through every exec down to the program itself.
as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups
  env -i HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp"
      PATH="$manager:/usr/bin:/bin" LANG=C.UTF-8 DISPLAY="$DISPLAY" AVAHI_COMPAT_NOWARN=1
      TAVRA_DNSSD_SERVICE_TYPE="_pkg$service._tcp" TAVRA_SOUNDID_SERVICE_TYPE="_pks$service._tcp"
      TAVRA_RENDERER_SERVICE_TYPE="_pkr$service._tcp"
      TAVRA_FIRMWARE_PRIMARY_HOST=127.0.0.1:9 TAVRA_FIRMWARE_FALLBACK_HOST=127.0.0.1:9)
log_of() { cat "$home"/config/com.maronel.tavra/"$1"_Log_*.txt 2>/dev/null || true; }
log_has() { log_of "$1" | grep -qF "$2"; }
maps_have() { grep -qF "$2" "/proc/$1/maps" 2>/dev/null; }
running() { kill -0 "$1" 2>/dev/null; }
# A top-level window of the process with this title and this WM_CLASS, mapped and viewable.
window_shows() {
  local pid=$1 title=$2 class=$3 id
  for id in $(xwininfo -root -children | grep -F "\"$title\": (\"$class\" \"$class\")" | awk '{print $1}'); do
    xprop -id "$id" _NET_WM_PID | grep -q "= $pid\$" && xwininfo -id "$id" | grep -q "Map State: IsViewable" && return 0
  done
  return 1
}
ended() { ! running "$1"; }
# The server keeps only its newest logs: a line is counted per log file, and a file's count that grew (or a
# new file's) says the line came again.
# log_counts TEXT [PROGRAM]; log_grew COUNTS TEXT [PROGRAM] (MDM, the server, or TAVRA, the control program).
log_counts() {
  local file
  for file in "$home"/config/com.maronel.tavra/"${2:-MDM}"_Log_2*.txt; do
    [ -f "$file" ] && echo "$(basename "$file") $(grep -cF "$1" "$file" || true)"
  done
  return 0
}
log_grew() {
  local counts=$1 text=$2
  log_counts "$text" "${3:-MDM}" | awk -v before="$counts" 'BEGIN { n = split (before, lines, "\n"); for (i = 1; i <= n; i++) { split (lines[i], f, " "); had[f[1]] = f[2] } }
                                               $2 > (($1 in had) ? had[$1] : 0) { grew = 1 } END { exit grew ? 0 : 1 }'
}
show_logs() {
  local file
  for name in MDM TAVRA; do echo "--- $name log"; log_of "$name" | tail -40; done
  # The newest two of the server's logs by time (names of one second sort "(2)" first).
  for file in $(ls -t "$home"/config/com.maronel.tavra/MDM_Log_2*.txt 2>/dev/null | head -2); do
    echo "--- $(basename "$file")"; grep -v DNSServiceBrowse "$file" | tail -15
  done
  echo "--- the user manager's journal of $server_unit"; tail -15 "$records/$server_unit.journal" 2>/dev/null
  echo "--- the unit's output"; tail -15 "$records/$server_unit.out" 2>/dev/null
  return 0
}

# The unit the installed udev rule wants, as the user manager of the test's keeps it.
server_unit=$(sed -n 's/.*ENV{SYSTEMD_USER_WANTS}+="\([^"]*\)".*/\1/p' /usr/lib/udev/rules.d/70-tavra.rules | head -1)
records=$home/runtime/user-manager
# The unit's server while it runs, else nothing; the status its server PID ended with, else nothing.
unit_server() {
  local word pid
  read -r word pid 2>/dev/null <"$records/$server_unit.state" || return 0
  [ "$word" = active ] && running "$pid" && echo "$pid"
  return 0
}
unit_ended() { sed -n "s/^ended $1 //p" "$records/$server_unit.journal" 2>/dev/null; }
unit_saw_end() { [ -n "$(unit_ended "$1")" ]; }
unit_settled() { ! grep -qx activating "$records/$server_unit.state" 2>/dev/null; }
unit_inactive() { grep -qx inactive "$records/$server_unit.state" 2>/dev/null; }
# One server runs, and it is the unit's: no starter ran one beside it.
one_unit_server() {
  local server
  server=$(unit_server)
  [ -n "$server" ] && [ "$(pgrep -u "$user" -x MaronelDeviceMa | tr '\n' ' ')" = "$server " ]
}
# The unit started as the user's manager does when udev wants it for a device plugged.
start_as_udev() { "${as_user[@]}" systemctl --user start "$server_unit" >>"$work/udev.out" 2>&1; }

programs=/usr/lib/tavra-desktop
simulated_driver=$programs/drivers/simulated/libtavra_usbaudio_sim.so

# The device server, started as the session starts it: systemd's generator of the session's autostart units
# (which a desktop on systemd runs at login) reads the entry as the user's session would, and the command is
# the one of the unit it makes; without systemd, the entry's own Exec line.
autostart_entry=/etc/xdg/autostart/com.maronel.MaronelDeviceManager.desktop
generator=/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator
if [ -x "$generator" ]; then
  units=$home/units
  mkdir -p "$units/normal" "$units/early" "$units/late"
  chown -R "$user:$user" "$units"
  "${as_user[@]}" XDG_CONFIG_DIRS=/etc/xdg "$generator" "$units/normal" "$units/early" "$units/late" \
    || fail "systemd-xdg-autostart-generator failed"
  unit=$(grep -lxF "SourcePath=$autostart_entry" "$units"/late/*.service 2>/dev/null | head -1 || true)
  [ -n "$unit" ] || fail "the session would not start the device server: no autostart unit for $autostart_entry"
  [ -L "$units/late/xdg-desktop-autostart.target.wants/$(basename "$unit")" ] \
    || fail "the session would not start the device server: $(basename "$unit") is not wanted at login"
  split_command "$(sed -n 's/^ExecStart=[-:@+!]*//p' "$unit")" "$unit"
else
  echo "no systemd-xdg-autostart-generator here: the autostart entry's Exec line is run as it stands"
  entry_command "$autostart_entry"
fi
"${as_user[@]}" "${command[@]}" >"$work/server.out" 2>&1 &
server=$!
eventually log_has MDM "Num Connected Devices" || { show_logs; fail "the device server did not come up"; }
[ "$(readlink "/proc/$server/exe")" = "$programs/MaronelDeviceManager" ] || fail "the autostart entry ran $(readlink "/proc/$server/exe")"
# It asked the unit first, whose condition finds no device yet: the entry ran the server itself.
grep -qx "condition unmet" "$records/$server_unit.journal" || { show_logs; fail "the autostart entry did not start the server through its unit"; }

# A simulated TAVRA, plugged with the simulator package's tool, reaches it through the installed driver.
"${as_user[@]}" usbaudio-sim-ctl plug tavra >"$work/plug.out" 2>&1 || { cat "$work/plug.out"; fail "usbaudio-sim-ctl could not plug a TAVRA"; }
eventually log_has MDM "Initialised device" || { show_logs; fail "the device server did not initialise the TAVRA"; }
maps_have "$server" "$simulated_driver" || fail "the device server did not load $simulated_driver"

# The control program, started from its menu entry, binds it and shows its window as the entry says.
entry=/usr/share/applications/com.maronel.TavraControl.desktop
entry_command "$entry"
window_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
"${as_user[@]}" "${command[@]}" >"$work/control.out" 2>&1 &
control=$!
eventually log_has TAVRA "Device bound:" || { show_logs; fail "the control program did not bind the TAVRA"; }
eventually window_shows "$control" "TAVRA Control" "$window_class" \
  || fail "no window of the control program (class \"$window_class\") is shown"

# The session ends the device server with SIGTERM at logout; it quits, and ends the control program by
# starting the one beside it with "exitall".
kill -TERM "$server"
eventually ended "$server" || { show_logs; fail "the device server did not quit on SIGTERM"; }
eventually ended "$control" || { show_logs; fail "the control program did not quit with the device server"; }
# The control program asks the unit for a server as it starts; on a busy machine that start can come up
# just as the first server goes, and then serves the TAVRA in its place. The session's end ends it too.
for late in $(pgrep -u "$user" -x MaronelDeviceMa || true); do kill -TERM "$late" 2>/dev/null || true; done
eventually sh -c "! pgrep -u $user -x MaronelDeviceMa >/dev/null" || { show_logs; fail "a device server outlived the session's end"; }

# The firmware updater, from its menu entry, opens its window over the installed simulated driver.
entry=/usr/share/applications/com.maronel.MaronelDFU.desktop
entry_command "$entry"
window_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
"${as_user[@]}" "${command[@]}" >"$work/updater.out" 2>&1 &
updater=$!
eventually window_shows "$updater" "Maronel Firmware Upgrade" "$window_class" \
  || fail "no window of the firmware updater (class \"$window_class\") is shown"
eventually maps_have "$updater" "$simulated_driver" || fail "the firmware updater did not load $simulated_driver"
initialised=$(log_counts "Initialised device: TAVRA")
kill -TERM "$updater"
eventually ended "$updater" || fail "the firmware updater did not end on SIGTERM"
# Its end starts the device server for the TAVRA plugged in, as the driver's service does on Windows.
eventually log_grew "$initialised" "Initialised device: TAVRA" \
  || { show_logs; fail "the firmware updater's end did not start the device server for the TAVRA plugged in"; }
one_unit_server || { show_logs; fail "the firmware updater's end did not start the one server through its unit"; }
server=$(unit_server)

# --- A device plugged, as udev and the user's systemd would serve it (neither runs here): the installed rule
# matches the device's vendor id and wants the installed unit, the unit's conditions hold for the user at
# the seat, and the unit's ExecStart is started when it is not running, as the user's manager starts a
# wanted unit. Unplugged, the server ends by itself (the unit goes inactive); plugged again, it is started
# and serves again: with no program of ours open, and with TAVRA Control open.
"${as_user[@]}" usbaudio-sim-ctl unplug all >/dev/null 2>&1 || true
# The server the updater started ends with its TAVRA; the unit starts it again, and its condition finds none.
eventually sh -c "! pgrep -u $user -x MaronelDeviceMa >/dev/null" || { show_logs; fail "the device server did not end with its TAVRA"; }
eventually unit_inactive || { show_logs; fail "the unit did not end with no device plugged"; }
rule=/usr/lib/udev/rules.d/70-tavra.rules
rule_line=$(grep -v '^#' "$rule" | grep -F 'TAG+="uaccess"' || true)
[ -n "$rule_line" ] || fail "$rule gives no device to the seat's user (uaccess)"
grep -qF 'TAG+="systemd"' <<<"$rule_line" || fail "$rule does not hand the device to systemd: $rule_line"
unit_name=$(sed -n 's/.*ENV{SYSTEMD_USER_WANTS}+="\([^"]*\)".*/\1/p' <<<"$rule_line")
[ -n "$unit_name" ] || fail "$rule wants no user unit for the device: $rule_line"
unit=/usr/lib/systemd/user/$unit_name
[ -f "$unit" ] || fail "$rule wants $unit_name, which the package does not install"
rule_vendor=$(sed -n 's/.*ATTR{idVendor}=="\([0-9a-f]\{4\}\)".*/\1/p' <<<"$rule_line")
description=/usr/share/tavra-desktop/usbaudio-sim-devices/tavra.json
tavra_vendor=$(printf '%04x' "$(sed -n 's/.*"vendorId": *\([0-9]*\).*/\1/p' "$description" | head -1)")
[ "$rule_vendor" = "$tavra_vendor" ] || fail "$rule matches vendor id '$rule_vendor', a TAVRA is $tavra_vendor"
# The conditions this test plays; one more and the test must learn it.
conditions=$(grep -E '^Condition' "$unit" | sort | tr '\n' ' ')
[ "$conditions" = "ConditionEnvironment=DISPLAY ConditionUser=!@system " ] \
  || fail "$unit has conditions this test does not play: $conditions"
[ "$user" -ge 1000 ] && [ -n "$DISPLAY" ] || fail "the test's user would not meet $unit's conditions"
if command -v systemd-analyze >/dev/null; then
  "${as_user[@]}" systemd-analyze --user --man=no verify "$unit" >"$work/verify.out" 2>&1 \
    || { cat "$work/verify.out"; fail "systemd-analyze verify finds faults in $unit"; }
else
  echo "no systemd-analyze here: $unit is not verified"
fi
split_command "$(sed -n 's/^ExecStart=[-:@+!]*//p' "$unit")" "$unit"
unit_command=("${command[@]}")
split_command "$(sed -n 's/^ExecCondition=[-:@+!]*//p' "$unit")" "$unit"
unit_condition=("${command[@]}")
[ "$unit_name" = "$server_unit" ] || fail "the rule wants $unit_name and $server_unit"
restart_status=$(sed -n 's/^RestartForceExitStatus=//p' "$unit")
[ -n "$restart_status" ] || fail "$unit never starts the server again after it ended for a device that left"
grep -qx "SuccessExitStatus=$restart_status" "$unit" || fail "$unit counts the server's end for a device that left ($restart_status) as a failure"

plug_as_udev() {
  local served
  served=$(log_counts "Initialised device: TAVRA")
  "${as_user[@]}" usbaudio-sim-ctl plug tavra >"$work/plug.out" 2>&1 || { cat "$work/plug.out"; fail "usbaudio-sim-ctl could not plug a TAVRA"; }
  start_as_udev
  server=$(unit_server)
  [ -n "$server" ] || { show_logs; fail "the unit did not start the server for the TAVRA plugged ($1)"; }
  eventually log_grew "$served" "Initialised device: TAVRA" || { show_logs; fail "the unit's server did not serve the TAVRA plugged ($1)"; }
  [ "$(readlink "/proc/$server/exe")" = "$programs/MaronelDeviceManager" ] || fail "the unit ran $(readlink "/proc/$server/exe")"
  one_unit_server || { show_logs; fail "a server runs beside the unit's ($1)"; }
}
unplug_ends_server() {
  "${as_user[@]}" usbaudio-sim-ctl unplug all >/dev/null 2>&1 || fail "usbaudio-sim-ctl could not unplug the TAVRA"
  eventually ended "$server" || { show_logs; fail "the server did not end when the TAVRA was unplugged ($1)"; }
  eventually unit_saw_end "$server" || fail "the user manager did not see the server end ($1)"
  local status
  status=$(unit_ended "$server")
  # The status that has the unit start it again, where its condition then finds no device.
  [ "$status" = "$restart_status" ] || { show_logs; fail "the server ended with $status when the TAVRA was unplugged ($1)"; }
  "${as_user[@]}" "${unit_condition[@]}" >/dev/null 2>&1 && fail "the unit's condition holds with no device plugged ($1)"
  eventually unit_inactive || { show_logs; fail "the unit's start again ran a server with no device plugged ($1)"; }
  return 0
}

plug_as_udev "no program open"
unplug_ends_server "no program open"
plug_as_udev "plugged again, no program open"

entry_command /usr/share/applications/com.maronel.TavraControl.desktop
"${as_user[@]}" "${command[@]}" >"$work/control.out" 2>&1 &
control=$!
bound=$(log_counts "Device bound:" TAVRA)
eventually log_grew "$bound" "Device bound:" TAVRA || { show_logs; fail "the control program did not bind the TAVRA the unit's server serves"; }
unplug_ends_server "TAVRA Control open"
# The server ends the control program with "exitall" as at every quit (the unit leaves that start running).
eventually ended "$control" || { show_logs; fail "the control program did not quit with the unplugged server"; }
plug_as_udev "plugged again, TAVRA Control was open"
"${as_user[@]}" usbaudio-sim-ctl unplug all >/dev/null 2>&1 || true
eventually unit_inactive || { show_logs; fail "the unit did not end with no device plugged"; }

# TAVRA Control opened for a TAVRA whose plug udev did not start the unit for: its start of the server goes
# through the unit. Then TAVRA Control and udev at once, for a TAVRA plugged again: one server, the unit's.
before=$(log_counts "Initialised device: TAVRA")
"${as_user[@]}" usbaudio-sim-ctl plug tavra >"$work/plug.out" 2>&1 || { cat "$work/plug.out"; fail "usbaudio-sim-ctl could not plug a TAVRA"; }
entry_command /usr/share/applications/com.maronel.TavraControl.desktop
bound=$(log_counts "Device bound:" TAVRA)
"${as_user[@]}" "${command[@]}" >"$work/control.out" 2>&1 &
control=$!
eventually log_grew "$before" "Initialised device: TAVRA" || { show_logs; fail "the server TAVRA Control started did not serve the TAVRA"; }
eventually log_grew "$bound" "Device bound:" TAVRA || { show_logs; fail "TAVRA Control did not bind the TAVRA of the server it started"; }
one_unit_server || { show_logs; fail "TAVRA Control did not start the one server through its unit"; }
server=$(unit_server)
unplug_ends_server "the server TAVRA Control started"
eventually ended "$control" || { show_logs; fail "the control program did not quit with the unplugged server"; }
before=$(log_counts "Initialised device: TAVRA")
bound=$(log_counts "Device bound:" TAVRA)
"${as_user[@]}" usbaudio-sim-ctl plug tavra >"$work/plug.out" 2>&1 || { cat "$work/plug.out"; fail "usbaudio-sim-ctl could not plug a TAVRA"; }
"${as_user[@]}" "${command[@]}" >"$work/control.out" 2>&1 &
control=$!
start_as_udev
eventually log_grew "$before" "Initialised device: TAVRA" || { show_logs; fail "the TAVRA was not served with TAVRA Control and udev starting the server at once"; }
eventually log_grew "$bound" "Device bound:" TAVRA || { show_logs; fail "TAVRA Control did not bind the TAVRA it and udev started a server for"; }
one_unit_server || { show_logs; fail "TAVRA Control and udev at once left two servers or none of the unit's"; }
server=$(unit_server)
unplug_ends_server "started by TAVRA Control and udev at once"
eventually ended "$control" || { show_logs; fail "the control program did not quit with the unplugged server"; }

# Login with a TAVRA plugged: the autostart entry starts the server through the unit, and ends.
before=$(log_counts "Initialised device: TAVRA")
"${as_user[@]}" usbaudio-sim-ctl plug tavra >"$work/plug.out" 2>&1 || { cat "$work/plug.out"; fail "usbaudio-sim-ctl could not plug a TAVRA"; }
"${as_user[@]}" /usr/lib/tavra-desktop/start-device-server >"$work/server.out" 2>&1 || fail "the autostart entry's start failed"
eventually log_grew "$before" "Initialised device: TAVRA" || { show_logs; fail "the server the autostart entry started did not serve the TAVRA"; }
one_unit_server || { show_logs; fail "the autostart entry did not start the one server through its unit"; }
server=$(unit_server)
unplug_ends_server "started at login with a TAVRA plugged"

# --- The unit as the user's manager runs it: a start whose condition holds runs the server; a server that
# ends with the unit's restart status is started again the same way (the condition decides); a start asked
# for while the server runs does nothing.
unit_start() {
  start_as_udev
  server=$(unit_server)
}
# Waits for the unit's server to end and for what the manager does then (a start again on the restart
# status, the condition deciding); $1 the status it must end with.
unit_ends() {
  local status
  eventually ended "$server" || { show_logs; fail "the unit's server did not end ($2)"; }
  eventually unit_saw_end "$server" || fail "the user manager did not see the server end ($2)"
  status=$(unit_ended "$server")
  [ "$status" = "$1" ] || { show_logs; fail "the unit's server ended with $status, not $1 ($2)"; }
  eventually unit_settled || fail "the unit did not settle ($2)"
  server=$(unit_server)
}
served_count() { log_counts "Initialised device: TAVRA"; }
wait_served() {
  eventually log_grew "$1" "Initialised device: TAVRA" || { show_logs; fail "the TAVRA was not served ($2)"; }
}
sim() { "${as_user[@]}" usbaudio-sim-ctl "$@" >>"$work/sim.out" 2>&1; }

# Two TAVRAs; one unplugged: the server ends for it, and the unit's start serves the other.
sim plug tavra SIM-A || fail "could not plug a TAVRA"
before=$(served_count)
unit_start
[ -n "$server" ] || fail "the unit's condition finds no device with a TAVRA plugged"
wait_served "$before" "the first of two"
sim plug tavra SIM-B || fail "could not plug a second TAVRA"
before=$(served_count)
wait_served "$before" "the second of two"
# TAVRA Control open, bound to a TAVRA: it stays open through the server's end and binds again at the next.
entry_command /usr/share/applications/com.maronel.TavraControl.desktop
bound=$(log_counts "Device bound:" TAVRA)
"${as_user[@]}" "${command[@]}" >"$work/control.out" 2>&1 &
control=$!
eventually log_grew "$bound" "Device bound:" TAVRA || { show_logs; fail "the control program did not bind a TAVRA of two"; }
before=$(served_count)
bound=$(log_counts "Device bound:" TAVRA)
sim unplug SIM-A || fail "could not unplug a TAVRA"
unit_ends "$restart_status" "one of two TAVRAs unplugged"
[ -n "$server" ] || fail "the unit did not start the server again for the TAVRA still plugged"
wait_served "$before" "the TAVRA left plugged beside the one unplugged"
running "$control" || { show_logs; fail "the control program was ended although a TAVRA stays plugged"; }
eventually log_grew "$bound" "Device bound:" TAVRA || { show_logs; fail "the control program did not come back to the TAVRA still plugged"; }
one_unit_server || { show_logs; fail "a server runs beside the unit's after one of two TAVRAs left"; }

# A replug faster than the server's end: plugged back while the server that saw it go is still ending, so
# the start the plug asks for finds the unit active and does nothing; the restart after the end serves it.
before=$(served_count)
ends=$(log_counts "systemRequestedQuit: its device left")
stays=$(log_counts "Another device stays")
bound=$(log_counts "Device bound:" TAVRA)
sim unplug SIM-B || fail "could not unplug the TAVRA"
eventually log_grew "$ends" "systemRequestedQuit: its device left" || { show_logs; fail "the server did not end for the TAVRA unplugged"; }
sim plug tavra SIM-B || fail "could not plug the TAVRA back"
# udev's start for the plug back finds the unit active and is one with it.
start_as_udev
# Still ending: the plug's start is lost. (Ended already, the restart found nothing and the plug started it:
# one server all the same, which the replay below makes too.)
unit_ends "$restart_status" "a fast replug"
[ -n "$server" ] || fail "the unit did not start the server again for the TAVRA plugged back"
wait_served "$before" "plugged back at once"
# The ending server asks the bus half a second after the unplug: the TAVRA back by then, TAVRA Control is
# left open and binds it at the next server; not yet back, the server ended it with its last TAVRA ("exitall").
if log_grew "$stays" "Another device stays"; then
  running "$control" || { show_logs; fail "the control program was ended although its TAVRA was back on the bus"; }
  eventually log_grew "$bound" "Device bound:" TAVRA || { show_logs; fail "the control program did not bind the TAVRA plugged back"; }
else
  eventually ended "$control" || { show_logs; fail "the control program did not quit with the server whose last TAVRA went"; }
fi
one_unit_server || { show_logs; fail "a server runs beside the unit's after a fast replug"; }

# The TAVRA back from a firmware update while the updater is still open: the unit's start ends at once, and
# the updater, closed, starts the server.
sim unplug all
unit_ends "$restart_status" "the TAVRA left for its update"
[ -z "$server" ] || fail "the unit started the server with no device plugged"
eventually ended "$control" || { show_logs; fail "the control program did not quit with the server whose last TAVRA went"; }
entry_command /usr/share/applications/com.maronel.MaronelDFU.desktop
"${as_user[@]}" "${command[@]}" >"$work/updater.out" 2>&1 &
updater=$!
eventually window_shows "$updater" "Maronel Firmware Upgrade" "$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/com.maronel.MaronelDFU.desktop)" \
  || fail "no window of the firmware updater"
sim plug tavra SIM-A || fail "could not plug the updated TAVRA"
quits=$(log_counts "DFU app is running, quiting")
unit_start
[ -n "$server" ] || fail "the unit's condition finds no device with the updated TAVRA plugged"
unit_ends 0 "started while the updater is open"
log_grew "$quits" "DFU app is running, quiting" || fail "the server did not end for the updater"
before=$(served_count)
kill -TERM "$updater"
eventually ended "$updater" || fail "the firmware updater did not end on SIGTERM"
wait_served "$before" "after the updater closed"
one_unit_server || { show_logs; fail "the updater's end did not start the one server through its unit"; }
server=$(unit_server)
sim unplug all
unit_ends "$restart_status" "the updated TAVRA unplugged"
[ -z "$server" ] || fail "the unit started the server with no device plugged"

# Nothing of the user's is left running: the simulated driver's owner ends with its last device.
"${as_user[@]}" usbaudio-sim-ctl unplug all >/dev/null 2>&1 || true
if ! eventually sh -c "! pgrep -u $user >/dev/null"; then
  fail "processes were left running: $(pgrep -u "$user" -a || true)"
fi

apt-get purge -y -q tavra-desktop-simulator tavra-desktop >"$work/apt-purge.out" 2>&1 \
  || { cat "$work/apt-purge.out"; fail "apt-get could not purge the packages"; }
for package in tavra-desktop tavra-desktop-simulator; do
  if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qv not-installed; then
    fail "$package is still known to dpkg after the purge"
  fi
done

# Every difference the overlays hold is a trace of the packages, but the package system's own records.
traces=()
while IFS= read -r -d '' entry; do
  relative=${entry#"$overlay/upper/"}
  if grep -qiE 'tavra|maronel|usbaudio' <<<"$relative"; then
    :
  elif grep -qE -f <(grep -vE '^(#|$)' "$here/system-bookkeeping.txt") <<<"$relative"; then
    continue
  fi
  lower=$overlay/lower/$relative
  if [ -c "$entry" ]; then
    traces+=("removed: /$relative")
  elif [ -d "$entry" ] && [ ! -L "$entry" ]; then
    [ -d "$lower" ] || traces+=("left: /$relative/")
  elif [ -e "$lower" ] || [ -L "$lower" ]; then
    traces+=("changed: /$relative")
  else
    traces+=("left: /$relative")
  fi
done < <(find "$overlay/upper" -mindepth 2 -print0)
if [ ${#traces[@]} -gt 0 ]; then
  printf '  %s\n' "${traces[@]}"
  fail "the purge left traces of the packages"
fi
