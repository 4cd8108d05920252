#!/usr/bin/env bash
# Installs the udev rule that lets the logged-in user open the maker's USB devices (no root needed to run
# the device server). Idempotent and quiet when the rule is already in place; harmless where udev does not
# run (a container): the rule is written and picked up when udev starts.
#
# The rule has a name of its own, 71-tavra-local.rules: the tavra-desktop package installs
# /usr/lib/udev/rules.d/70-tavra.rules, which also starts the device server's systemd unit on plug, and a
# rule of that name in /etc would mask it. The two may both be in place (the same access twice). A
# 70-tavra.rules in /etc that an earlier version of this script wrote is removed for that reason.
#
#   TAVRA_USB_VENDOR_ID   the maker's vendor id (default: the build setting in cmake/BuildSettings.cmake)
#   TAVRA_UDEV_RULES_DIR  where the rule goes (default /etc/udev/rules.d)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
template=$root/platform/linux/udev/70-tavra.rules.in
rules_dir=${TAVRA_UDEV_RULES_DIR:-/etc/udev/rules.d}
target=$rules_dir/71-tavra-local.rules
masking=$rules_dir/70-tavra.rules

default_id=$(sed -n 's/^set(TAVRA_USB_VENDOR_ID "\([^"]*\)".*/\1/p' "$root/cmake/BuildSettings.cmake")
vendor=${TAVRA_USB_VENDOR_ID:-${default_id:-0x0A1B}}

hex=${vendor#0[xX]}
if ! [[ $hex =~ ^[0-9A-Fa-f]{1,4}$ ]]; then
  echo "install-udev-rule: not a USB vendor id: '$vendor'" >&2
  exit 1
fi
# sysfs shows idVendor as four lowercase hex digits.
id=$(printf '%04x' "$((16#$hex))")

content=$(sed "s/@TAVRA_USB_VENDOR_ID@/$id/g" "$template")
# The earlier name, only when this script wrote it (its template's line says so).
stale=""
if [ -f "$masking" ] && grep -q "Installed by scripts/install-udev-rule.sh" "$masking"; then
  stale=$masking
fi
if [ -z "$stale" ] && [ -f "$target" ] && [ "$(cat "$target")" = "$content" ]; then
  exit 0
fi

SUDO=""
if [ ! -w "$rules_dir" ] && [ ! -w "$(dirname "$rules_dir")" ] && [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

$SUDO mkdir -p "$rules_dir"
tmp=$($SUDO mktemp "$rules_dir/.71-tavra-local.rules.XXXXXX")
printf '%s\n' "$content" | $SUDO tee "$tmp" >/dev/null
$SUDO chmod 644 "$tmp"
$SUDO mv -f "$tmp" "$target"
echo "Installed $target (USB vendor id $id)"
if [ -n "$stale" ]; then
  $SUDO rm -f "$stale"
  echo "Removed $stale, which masked the package's rule of that name"
fi

# Apply it now where udev runs; elsewhere udev reads it when it starts.
if command -v udevadm >/dev/null && udevadm control --ping >/dev/null 2>&1; then
  $SUDO udevadm control --reload-rules || true
  $SUDO udevadm trigger --subsystem-match=usb --attr-match=idVendor="$id" || true
fi
