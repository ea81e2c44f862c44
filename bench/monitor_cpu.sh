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
source "$here/bench/rounds_lib.sh"
rounds_args seconds 180 "$@"

measure() { # round backend
  local line per_hour
  line="$("$here/bench/switch_latency.sh" --cpu "$seconds" "$2" "$build" 2>/dev/null | grep '^backend=' || true)"
  if [[ -z "$line" ]]; then
    echo "round $1 $2: no measurement (run bench/switch_latency.sh --cpu $seconds $2 $build to see why)"
    return
  fi
  echo "round $1 $2: $line"
  per_hour="$(sed -n 's/.*cpu_s_per_hour=\([0-9.]*\).*/\1/p' <<<"$line")"
  echo "$2 $per_hour" >>"$results"
}
rounds_run "$rounds rounds of ${seconds} s" measure

echo
echo "| backend | rounds | min CPU s/hour | median CPU s/hour |"
echo "|---|---|---|---|"
for backend in "${backends[@]}"; do
  read -r low median <<<"$(rounds_min_median "$backend" 2 %.3f)"
  echo "| $backend | $(rounds_count "$backend") | $low | $median |"
done
