#!/usr/bin/env bash
# Runs Elgato's validator (`streamdeck validate`) on the built plug-in package: passes when it reports no
# error but those of the two manifest fields Linux hosts need and Elgato's schema does not know:
# "CodePathLin" and the "linux" platform.
# Usage: validate-package.sh <validator folder> <package folder>
set -uo pipefail

validator="$1/node_modules/.bin/streamdeck"
package="$2"

if ! command -v node >/dev/null 2>&1; then
  echo "Skipped: node is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi

if [ "$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)" -lt 20 ]; then
  echo "Skipped: Elgato's validator needs Node.js 20 or later, this is $(node --version)"
  exit 77
fi

if [ ! -x "$validator" ]; then
  echo "Skipped: Elgato's validator is not installed in $1 (scripts/install-deps.sh installs it)"
  exit 77
fi

# No update check: it would fetch newer schemas, and the pinned ones are the ones judged by.
report="$(NO_COLOR=1 FORCE_COLOR=0 node "$validator" validate --no-update-check "$package" 2>&1)"
status=$?
echo "$report"

allowed="must not contain property: CodePathLin$|OS\[[0-9]+\]\.Platform must be 'mac', or 'windows'$"
errors="$(echo "$report" | grep -E '\berror\b' | grep -v -E "$allowed")"

# It fails (1) on the errors it reports; a failure that reports none is the validator's own.
if [ $status -ne 0 ] && ! echo "$report" | grep -q -E '\berror\b'; then
  echo "The validator failed with exit code $status"
  exit 1
fi

if [ -n "$errors" ]; then
  echo "Errors besides the Linux fields:"
  echo "$errors"
  exit 1
fi

echo "No errors besides the Linux fields (CodePathLin, the linux platform)"
