#!/usr/bin/env bash
# The activity monitor's CPU time per hour on each desktop backend while the
# window in front changes every 2 s, the backends interleaved round by round
# in one run (goal: at most 1 CPU-second per hour). Each measurement is
# bench/switch_latency.sh --cpu: a private session of the backend, two
# windows, the monitor the program runs, the switching done by another
# process so that only the monitor's own CPU is counted.
#
#   bench/monitor_cpu.sh [--rounds N] [--seconds S] [BUILD_DIR] [BACKEND...]
#
# Defaults: 3 rounds of 180 s, build-release, backends x11 and sway. Prints
# every measurement as it comes, then min and median per backend.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
rounds=3 seconds=180
while (($#)); do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    *) break ;;
  esac
done
build="${1:-build-release}"
shift || true
backends=("$@")
((${#backends[@]})) || backends=(x11 sway)

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
echo "# $(date -u +%FT%TZ) $(nproc) CPUs, $rounds rounds of ${seconds} s, backends: ${backends[*]}"
for ((round = 1; round <= rounds; round++)); do
  for backend in "${backends[@]}"; do
    line="$("$here/bench/switch_latency.sh" --cpu "$seconds" "$backend" "$build" 2>/dev/null | grep '^backend=' || true)"
    if [[ -z "$line" ]]; then
      echo "round $round $backend: no measurement (run bench/switch_latency.sh --cpu $seconds $backend $build to see why)"
      continue
    fi
    echo "round $round $backend: $line"
    per_hour="$(sed -n 's/.*cpu_s_per_hour=\([0-9.]*\).*/\1/p' <<<"$line")"
    echo "$backend $per_hour" >>"$results"
  done
done

echo
echo "| backend | rounds | min CPU s/hour | median CPU s/hour |"
echo "|---|---|---|---|"
for backend in "${backends[@]}"; do
  mapfile -t values < <(awk -v b="$backend" '$1 == b { print $2 }' "$results" | sort -g)
  n=${#values[@]}
  ((n)) || { echo "| $backend | 0 | – | – |"; continue; }
  if ((n % 2)); then median="${values[n / 2]}"
  else median="$(awk -v a="${values[n / 2 - 1]}" -v b="${values[n / 2]}" 'BEGIN { printf "%.3f", (a + b) / 2 }')"; fi
  echo "| $backend | $n | ${values[0]} | $median |"
done
