#!/usr/bin/env bash
# `quorvin --install-browser-companion` from the program itself: without a
# display or a store it writes one manifest per browser (and one into a
# Chromium --user-data-dir folder when asked), each naming the host built
# beside the program and the extension allowed to start it, and says where
# the extension folder and the Firefox package are.
set -euo pipefail
program="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

output="$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  XDG_DATA_HOME="$home/share" "$program" --install-browser-companion --user-data-dir "$home/own profile")"
echo "$output"

failed=0
host="$(dirname "$(readlink -f "$program")")/quorvin-browser-host"
for manifest in \
  "$home/.config/chromium/NativeMessagingHosts/app.quorvin.browser_host.json" \
  "$home/.config/google-chrome/NativeMessagingHosts/app.quorvin.browser_host.json" \
  "$home/.config/BraveSoftware/Brave-Browser/NativeMessagingHosts/app.quorvin.browser_host.json" \
  "$home/.config/microsoft-edge/NativeMessagingHosts/app.quorvin.browser_host.json" \
  "$home/own profile/NativeMessagingHosts/app.quorvin.browser_host.json" \
  "$home/.mozilla/native-messaging-hosts/app.quorvin.browser_host.json"; do
  if ! python3 - "$manifest" "$host" <<'PY'
import json, sys
manifest, host = sys.argv[1], sys.argv[2]
data = json.load(open(manifest))
assert data["name"] == "app.quorvin.browser_host", data
assert data["path"] == host, (data["path"], host)
assert data["type"] == "stdio", data
allowed = data.get("allowed_origins") or data.get("allowed_extensions")
assert allowed, data
PY
  then
    echo "FAIL: $manifest" >&2
    failed=1
  fi
  if ! grep -qF "Wrote $manifest" <<<"$output"; then
    echo "FAIL: the output does not name $manifest" >&2
    failed=1
  fi
done
# The packaged extension sits in the build folder beside the program.
build="$(dirname "$(readlink -f "$program")")"
for package in "$build/browser/chromium" "$build/browser/firefox/manifest.json"; do
  if ! grep -qF "$package" <<<"$output"; then
    echo "FAIL: the output does not say where $package is" >&2
    failed=1
  fi
done
if [[ -e "$build/browser/quorvin-companion-firefox.xpi" ]] && ! grep -qF "$build/browser/quorvin-companion-firefox.xpi" <<<"$output"; then
  echo "FAIL: the output does not say where the .xpi is" >&2
  failed=1
fi
if [[ -e "$home/share/app.quorvin.desktop" ]]; then
  echo "FAIL: the setup step opened the store" >&2
  failed=1
fi
exit "$failed"
