#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: prints nothing and touches nothing when all is there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build ccache
  juce-modules-source
  libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev libcurl4-openssl-dev
  libx11-dev libxtst-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libfontconfig1-dev
  libusb-1.0-0-dev umockdev libumockdev-dev
  libavahi-compat-libdnssd-dev avahi-daemon avahi-utils dbus libdbus-1-dev
  libwebsocketpp-dev libasio-dev nlohmann-json3-dev libssl-dev
  libgtest-dev libgmock-dev googletest
  xvfb xauth iproute2 util-linux procps
  fonts-open-sans fonts-dejavu-core
  clang libclang-rt-14-dev
  openssl python3
  binutils chromium
  dpkg-dev file librsvg2-bin lintian desktop-file-utils appstream x11-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
install_udev_rule() { "$(dirname "$0")/install-udev-rule.sh"; }

# The firmware updater's Poppins typefaces: Debian has none, the npm registry has them as TrueType files.
# Without them the build carries Open Sans instead.
POPPINS_PACKAGE="@expo-google-fonts/poppins@0.4.1"
POPPINS_DIR="${TAVRA_UPDATER_FONT_DIR:-/usr/local/share/tavra/fonts/poppins}"
install_poppins() {
  local files=(Poppins_400Regular.ttf Poppins_500Medium.ttf Poppins_700Bold.ttf) f have=1
  for f in "${files[@]}"; do [ -f "$POPPINS_DIR/$f" ] || have=0; done
  [ $have -eq 1 ] && return 0
  command -v npm >/dev/null || return 0
  local work; work="$(mktemp -d)"
  if (cd "$work" && npm pack --silent "$POPPINS_PACKAGE" >/dev/null 2>&1 && tar xzf ./*.tgz); then
    $SUDO mkdir -p "$POPPINS_DIR"
    for f in "${files[@]}"; do
      $SUDO install -m 0644 "$(find "$work/package" -name "$f" | head -1)" "$POPPINS_DIR/$f"
    done
  else
    echo "Poppins could not be fetched from the npm registry: the firmware updater will carry Open Sans" >&2
  fi
  rm -rf "$work"
}

# Elgato's validator of Stream Deck plug-in packages, pinned by its package-lock.json, for the package
# test (skipped, saying why, without it). It needs Node.js 20 or later with npm, which Debian 12's own
# nodejs is not: where such a node is installed it is used, else the test is skipped.
VALIDATOR_SOURCE="$(cd "$(dirname "$0")/.." && pwd)/tests/streamdeck_plugin/package/validator"
VALIDATOR_DIR="${TAVRA_STREAMDECK_VALIDATOR_DIR:-/usr/local/share/tavra/streamdeck-validator}"
install_validator() {
  command -v npm >/dev/null || return 0
  [ "$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)" -ge 20 ] || return 0
  if [ -x "$VALIDATOR_DIR/node_modules/.bin/streamdeck" ] && cmp -s "$VALIDATOR_SOURCE/package-lock.json" "$VALIDATOR_DIR/package-lock.json"; then
    return 0
  fi
  $SUDO mkdir -p "$VALIDATOR_DIR"
  $SUDO cp "$VALIDATOR_SOURCE/package.json" "$VALIDATOR_SOURCE/package-lock.json" "$VALIDATOR_DIR/"
  if ! (cd "$VALIDATOR_DIR" && $SUDO npm ci --silent --no-audit --no-fund --ignore-scripts >/dev/null 2>&1); then
    echo "Elgato's Stream Deck validator could not be fetched from the npm registry: its package test will be skipped" >&2
  fi
}

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

if [ ${#missing[@]} -eq 0 ]; then
  install_poppins
  install_validator
  install_udev_rule
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# avahi-daemon and dbus must not be started by the package scripts: tests start their own, privately.
$SUDO env RUNLEVEL=1 apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
install_poppins
install_validator
install_udev_rule
