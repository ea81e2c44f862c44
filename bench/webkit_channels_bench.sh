#!/usr/bin/env bash
# What each way of passing messages between a program and its WebKitGTK page leaves behind
# in the web process and the UI process (bench/webkit_channels.cpp): a bare window,
# none of Quorvin's code, N messages per mode, RSS before, during and after. It is why
# PageEventSink calls one fixed function with arguments rather than evaluating a script per
# event, and holds its own reference to those arguments.
#
#   [CHANNELS_RUNS=3] bench/webkit_channels_bench.sh [N=100000] [MODE...]
#
# The fading modes (fade, fade-watched) send one message every 100 ms, so they are run by name
# with a smaller N: `bench/webkit_channels_bench.sh 3000 fade fade-watched` takes half an hour
# over three rounds. They are why the bar's animation grid reads an element's computed style
# before it asks for its animations.
#
# Every mode, the floor ("none") among them, runs once per round, in an order that rotates
# each round, so drift and other work on the machine fall on all of them alike.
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
runs="${CHANNELS_RUNS:-3}"
echo "webkit_channels_bench: $count messages per mode, $runs rounds; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 0; round < runs; round++)); do
  echo "== round $((round + 1)); load: $(cut -d' ' -f1-3 /proc/loadavg)"
  for ((i = 0; i < ${#modes[@]}; i++)); do
    mode="${modes[(i + round) % ${#modes[@]}]}"
    "$here/scripts/with-xvfb" -- "$out/webkit_channels" "$mode" "$count"
  done
done
