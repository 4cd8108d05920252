#!/usr/bin/env bash
# scripts/update-gallery-references.sh against a reference folder of its own: the first run adds every
# picture; after one reference is changed, one deleted and one left over from a lost sheet, the next run
# names exactly those three and puts the folder right; a third run finds nothing to do. Only the first run
# draws the gallery: the others take its snapshots, since what they judge is the script, not the drawing.
#
#   update-references-test.sh BUILD_DIR     (inside the test network, with the gallery built)
set -euo pipefail

build=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/tavra-gallery-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

update() {
  TAVRA_BUILD_DIR=$build TAVRA_GALLERY_REFERENCES=$work/references TAVRA_GALLERY_NO_BUILD=1 \
  TAVRA_GALLERY_SNAPSHOTS=$work/snapshots \
    "$root/scripts/update-gallery-references.sh" >"$work/out" 2>&1 || { cat "$work/out"; exit 1; }
  cat "$work/out"
}

fail() { echo "FAILED: $*"; exit 1; }

update >/dev/null
[ -f "$work/snapshots/pictures.txt" ] || fail "the first run kept no snapshots"
count=$(ls "$work/references" | wc -l)
[ "$count" -ge 28 ] || fail "the first run wrote $count pictures"
grep -q '^Added:' "$work/out" || fail "the first run did not name the pictures it added"
cp -r "$work/references" "$work/expected"

cp "$work/references/control-light-menu.png" "$work/references/control-dark-menu.png"
rm "$work/references/server-dark-alert.png"
cp "$work/references/control-light-menu.png" "$work/references/lost-sheet.png"

expected=$'Changed:\n  control-dark-menu\nAdded:\n  server-dark-alert\nRemoved:\n  lost-sheet'
[ "$(update | grep -v '^Open each')" = "$expected" ] || fail "the second run said: $(cat "$work/out")"
diff -r "$work/expected" "$work/references" >/dev/null || fail "the references were not put right"

update | grep -q '^No picture changed' || fail "the third run said: $(cat "$work/out")"
