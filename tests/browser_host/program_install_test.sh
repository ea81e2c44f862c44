#!/usr/bin/env bash
# `quorvin --install-browser-companion` from the program itself: without a
# display or a store it writes one manifest per browser, each naming the host
# built beside the program and the extension allowed to start it.
set -euo pipefail
program="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

output="$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  XDG_DATA_HOME="$home/share" "$program" --install-browser-companion)"
echo "$output"

failed=0
host="$(dirname "$(readlink -f "$program")")/quorvin-browser-host"
for manifest in \
  "$home/.config/chromium/NativeMessagingHosts/app.quorvin.browser_host.json" \
  "$home/.config/google-chrome/NativeMessagingHosts/app.quorvin.browser_host.json" \
  "$home/.config/BraveSoftware/Brave-Browser/NativeMessagingHosts/app.quorvin.browser_host.json" \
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
done
if [[ -e "$home/share/app.quorvin.desktop" ]]; then
  echo "FAIL: the setup step opened the store" >&2
  failed=1
fi
exit "$failed"
