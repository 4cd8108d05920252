#!/usr/bin/env bash
# scripts/install-udev-rule.sh into a rules folder of the test's own: the rule it writes never has the name
# of the package's rule (a rule in /etc/udev/rules.d masks the one of that name in /usr/lib/udev/rules.d),
# sorts before 73-seat-late.rules, which applies uaccess, and holds the template with the vendor id; a
# second run changes nothing and says nothing; a rule of the package's name that the script once wrote is
# removed, one of the administrator's own is kept. No udev runs for it (a udevadm of the test's refuses).
#
#   install-udev-rule-test.sh BUILD_DIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$1

fail() {
  echo "FAILED: $*"
  exit 1
}

packaged=$(basename "$(ls "$build"/packaging/*.rules 2>/dev/null | head -1)")
[ "$packaged" != "" ] && [ "$packaged" != "*.rules" ] || { echo "skipped: the build has no packaged udev rule"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$*" >>"%s/udevadm.calls"\nexit 1\n' "$work" >"$work/bin/udevadm"
chmod +x "$work/bin/udevadm"
install_rule() {
  TAVRA_UDEV_RULES_DIR=$work/rules TAVRA_USB_VENDOR_ID=0x12AB PATH="$work/bin:$PATH" "$root/scripts/install-udev-rule.sh"
}
template=$root/platform/linux/udev/70-tavra.rules.in
rules_of() { (cd "$work/rules" && ls -A | tr '\n' ' '); }

# Into an empty folder.
install_rule >"$work/first.out" || fail "the script failed: $(cat "$work/first.out")"
written=$(rules_of)
written=${written% }
[ "$written" != "$packaged" ] || fail "the script writes $written, the package's rule's name, which it masks"
case $written in *" "*|"") fail "the script left $(rules_of)in the folder, not one rule" ;; esac
[[ "$written" < "73-seat-late.rules" ]] || fail "$written sorts after 73-seat-late.rules: uaccess is applied before it"
[ "$(cat "$work/rules/$written")" = "$(sed 's/@TAVRA_USB_VENDOR_ID@/12ab/g' "$template")" ] \
  || fail "$written is not the template with the vendor id: $(cat "$work/rules/$written")"
grep -vq '^control --ping$' "$work/udevadm.calls" 2>/dev/null && fail "udev was called where it does not run: $(cat "$work/udevadm.calls")"

# Again: nothing changes, nothing said.
before=$(stat -c %Y.%i "$work/rules/$written")
[ -z "$(install_rule)" ] || fail "a second run said something"
[ "$(stat -c %Y.%i "$work/rules/$written")" = "$before" ] || fail "a second run wrote $written again"

# A rule of the package's name: removed when this script wrote it, kept when an administrator did.
sed 's/@TAVRA_USB_VENDOR_ID@/12ab/g' "$template" >"$work/rules/$packaged"
install_rule >/dev/null || fail "the script failed beside an earlier rule of its own"
[ ! -e "$work/rules/$packaged" ] || fail "the earlier rule $packaged, which masks the package's, was left"
echo 'SUBSYSTEM=="usb", ATTR{idVendor}=="12ab", MODE="0666"' >"$work/rules/$packaged"
install_rule >/dev/null || fail "the script failed beside the administrator's rule"
[ -e "$work/rules/$packaged" ] || fail "the administrator's own $packaged was removed"
echo passed
