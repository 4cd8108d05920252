#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: prints nothing and touches nothing when all is there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build ccache
  juce-modules-source
  libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev libcurl4-openssl-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libfontconfig1-dev
  libusb-1.0-0-dev umockdev libumockdev-dev
  libavahi-compat-libdnssd-dev avahi-daemon avahi-utils dbus
  libwebsocketpp-dev libasio-dev nlohmann-json3-dev libssl-dev
  libgtest-dev libgmock-dev googletest
  xvfb xauth iproute2 util-linux procps
  fonts-open-sans
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
install_udev_rule() { "$(dirname "$0")/install-udev-rule.sh"; }

if [ ${#missing[@]} -eq 0 ]; then
  install_udev_rule
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# avahi-daemon and dbus must not be started by the package scripts: tests start their own, privately.
$SUDO env RUNLEVEL=1 apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
install_udev_rule
