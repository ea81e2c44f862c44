#!/usr/bin/env bash
# What each way of passing messages between a program and its WebKitGTK page leaves behind
# in the web process and the UI process (bench/webkit_channels.cpp): a bare window,
# none of Quorvin's code, N messages per mode, RSS before, during and after. It is why
# PageEventSink calls one fixed function with arguments rather than evaluating a script per
# event, and holds its own reference to those arguments.
#
#   bench/webkit_channels_bench.sh [N=100000] [MODE...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${1:-100000}"
shift || true
modes=("$@")
((${#modes[@]})) || modes=(none eval call call-floating post-reply post)
out="$here/build-bench-channels"
mkdir -p "$out"
# shellcheck disable=SC2046 # pkg-config's flags are words
g++ -std=c++17 -O2 -Wall -Wextra -o "$out/webkit_channels" "$here/bench/webkit_channels.cpp" \
  $(pkg-config --cflags --libs webkit2gtk-4.1)
echo "webkit_channels_bench: $count messages per mode; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for mode in "${modes[@]}"; do
  "$here/scripts/with-xvfb" -- "$out/webkit_channels" "$mode" "$count"
done
