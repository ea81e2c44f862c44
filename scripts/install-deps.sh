#!/usr/bin/env bash
# Installs what building, running and testing Quorvin needs on Debian 12 /
# Ubuntu: Debian packages through apt-get (only those missing) and the UI's npm
# packages from the committed lock file. Nothing else is downloaded.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  # build
  build-essential cmake pkg-config
  libsqlite3-dev nlohmann-json3-dev libexpected-dev uuid-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev-bin
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-screensaver0-dev libxdo-dev
  libcpp-httplib-dev
  # the screens' symbols (streak flame, mode emblems, badge icons) are emoji
  fonts-noto-color-emoji
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev sqlite3
  xvfb openbox xcompmgr xdotool x11-utils x11-xserver-utils xterm imagemagick python3
  bubblewrap chromium
  webkit2gtk-driver
  clang libclang-rt-14-dev
  # the UI toolchain
  nodejs npm
  # desktop integration (tray icon, global capture key) and its checks: the
  # desktop entry and AppStream validators, the .deb tools, a private session
  # bus and a scripted tray for the desktop tests
  libayatana-appindicator3-dev libkeybinder-3.0-dev
  desktop-file-utils appstream librsvg2-bin librsvg2-common dpkg-dev file dbus python3-gi
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

# Node.js may come from outside Debian (nodesource, nvm); a working node and
# npm are enough.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for package in "${missing[@]}"; do
    [[ "$package" == nodejs || "$package" == npm ]] || filtered+=("$package")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if ((node_major < 20)); then
  echo "Node.js 20 or newer is needed for the UI toolchain (found $(node --version))." >&2
  echo "On Debian 12 install it from the bookworm-backports or NodeSource packages, then run this again." >&2
  exit 1
fi

# The UI's packages, exactly as locked; skipped when they are already in place.
stamp="$here/ui/node_modules/.package-lock.json"
if [[ ! -f "$stamp" || "$here/ui/package-lock.json" -nt "$stamp" ]]; then
  (cd "$here/ui" && npm ci --no-audit --no-fund)
fi
