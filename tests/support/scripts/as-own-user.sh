# Sourced by a test script as its first step, with the script's arguments (BUILD_DIR first):
#
#   . "<path>/tests/support/scripts/as-own-user.sh" "$@"
#
# Unless this is already the second run, it runs the script again as a user of its own, with HOME and
# TAVRA_RUN_SCRIPT_TEST_WORK set to a fresh folder, and exits with its status: no other test's server or
# updater is seen there, and a stand-in that stops the user's processes stops no other test's. Without root,
# or with a build that user cannot reach, the script is skipped (77).
if [ -z "${TAVRA_RUN_SCRIPT_TEST_WORK:-}" ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "skipped: running as a user of its own needs root"
    exit 77
  fi
  work=$(mktemp -d)
  user=$((40000 + RANDOM % 20000))
  # What the server's quit starts (the control program with "exitall") may still be writing its log into
  # the folder: the user is this test's own, so its processes are waited for (and then ended) first.
  cleanup() {
    for _ in $(seq 100); do pgrep -u "$user" >/dev/null || break; sleep 0.1; done
    pkill -KILL -u "$user" 2>/dev/null || true
    rm -rf "$work"
  }
  trap cleanup EXIT
  chown "$user:$user" "$work"
  # A checkout that only root may enter (below /root, say) cannot be run as another user.
  if ! setpriv --reuid="$user" --regid="$user" --clear-groups test -x "$1/bin/MaronelDeviceManager" -a -r "$0"; then
    echo "skipped: the build is not reachable by a user of its own"
    exit 77
  fi
  status=0
  setpriv --reuid="$user" --regid="$user" --clear-groups \
    env HOME="$work" TAVRA_RUN_SCRIPT_TEST_WORK="$work" "$0" "$@" || status=$?
  exit $status
fi
