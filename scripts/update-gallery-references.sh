#!/usr/bin/env bash
# Writes the gallery's reference pictures anew: builds gui_gallery, runs it as its test does (inside the
# private test network, on its Xvfb display) and copies every snapshot over its reference in
# tests/gui_gallery/references. Prints the pictures that changed, were added or are gone: open each of
# them and look before committing.
#
#   scripts/update-gallery-references.sh
#   TAVRA_BUILD_DIR=dir          the build folder (default build/)
#   TAVRA_GALLERY_REFERENCES=dir the reference folder to write (default tests/gui_gallery/references)
#   TAVRA_GALLERY_NO_BUILD=1     runs the gallery as built
#   TAVRA_GALLERY_SNAPSHOTS=dir  the snapshot folder, kept: taken as it is when a run of the gallery
#                                already wrote it (nothing is built or run), else written by this run
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRA_BUILD_DIR:-$root/build}
references=${TAVRA_GALLERY_REFERENCES:-$root/tests/gui_gallery/references}
export CCACHE_NOHASHDIR=1 CCACHE_BASEDIR=$root

snapshots=${TAVRA_GALLERY_SNAPSHOTS:-}
drawn=0
[ -n "$snapshots" ] && [ -f "$snapshots/pictures.txt" ] && drawn=1

if [ "${TAVRA_GALLERY_NO_BUILD:-}" != 1 ] && [ $drawn = 0 ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build" -j "$(nproc)" --target gui_gallery >/dev/null
fi

work=$(mktemp -d /tmp/tavra-gallery.XXXXXX)
trap 'rm -rf "$work"' EXIT
[ -n "$snapshots" ] || snapshots=$work/snapshots

# Inside the test network already (as when a test runs this script), its display serves as it is.
if [ $drawn = 1 ]; then
  :
elif [ "${TAVRA_IN_TEST_NETWORK:-}" = 1 ] && [ -n "${DISPLAY:-}" ]; then
  "$build/bin/gui_gallery" "$snapshots" >"$work/gallery.log" 2>&1 || { cat "$work/gallery.log" >&2; exit 1; }
else
  "$root/scripts/with-test-network.sh" "$build/bin/gui_gallery" "$snapshots" >"$work/gallery.log" 2>&1 \
    || { cat "$work/gallery.log" >&2; exit 1; }
fi

mkdir -p "$references"
changed=() added=() removed=()

while IFS= read -r name; do
  [ -n "$name" ] || continue
  if [ ! -f "$references/$name.png" ]; then
    added+=("$name")
  elif ! cmp -s "$snapshots/$name.png" "$references/$name.png"; then
    changed+=("$name")
  else
    continue
  fi
  cp "$snapshots/$name.png" "$references/$name.png"
done <"$snapshots/pictures.txt"

for file in "$references"/*.png; do
  [ -e "$file" ] || continue
  name=$(basename "$file" .png)
  if ! grep -qxF "$name" "$snapshots/pictures.txt"; then
    removed+=("$name")
    rm "$file"
  fi
done

list() {
  local what=$1; shift
  [ $# -gt 0 ] || return 0
  echo "$what:"
  printf '  %s\n' "$@"
}

if [ ${#changed[@]} -eq 0 ] && [ ${#added[@]} -eq 0 ] && [ ${#removed[@]} -eq 0 ]; then
  echo "No picture changed ($references)."
  exit 0
fi

list "Changed" "${changed[@]}"
list "Added" "${added[@]}"
list "Removed" "${removed[@]}"
echo "Open each changed or added picture in $references and look at it before committing."
