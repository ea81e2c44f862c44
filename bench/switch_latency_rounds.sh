#!/usr/bin/env bash
# Switch -> event latency on several desktop backends in one run, the
# backends interleaved round by round (bench/switch_latency.sh does each
# measurement: 200 switches in a private session of the backend). Prints
# every round, then per backend the min and median over the rounds of p50
# and p95 (from the switch command's return) and of p95 from its start.
#
#   bench/switch_latency_rounds.sh [--rounds N] [--switches N] [BUILD_DIR] [BACKEND...]
#
# Defaults: 3 rounds, 200 switches, build-release, backends x11 and sway.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/bench/rounds_lib.sh"
rounds_args switches 200 "$@"

field() { sed -n "s/.*$1=\\(-\\?[0-9.]*\\).*/\\1/p" <<<"$2"; }
measure() { # round backend
  local out ret start
  out="$("$here/bench/switch_latency.sh" --switches "$switches" "$2" "$build" 2>/dev/null | grep -E '^(backend|from_|load)' || true)"
  if ! grep -q '^from_return_ms' <<<"$out"; then
    echo "round $1 $2: no measurement (run bench/switch_latency.sh $2 $build to see why)"
    return
  fi
  echo "round $1 $2: $(tr '\n' ' ' <<<"$out")"
  ret="$(grep '^from_return_ms' <<<"$out")" start="$(grep '^from_command_start_ms' <<<"$out")"
  echo "$2 $(field p50 "$ret") $(field p95 "$ret") $(field p95 "$start") $(field missed "$(grep '^backend' <<<"$out")")" >>"$results"
}
rounds_run "load $(cut -d' ' -f1-3 /proc/loadavg), $rounds rounds of $switches switches" measure

echo
echo "| backend | rounds | p50 from return, min / median (ms) | p95 from return, min / median (ms) | p95 from command start, min / median (ms) | missed |"
echo "|---|---|---|---|---|---|"
for backend in "${backends[@]}"; do
  missed="$(awk -v b="$backend" '$1 == b { s += $5 } END { print s + 0 }' "$results")"
  read -r a b <<<"$(rounds_min_median "$backend" 2 %.1f)"
  read -r c d <<<"$(rounds_min_median "$backend" 3 %.1f)"
  read -r e f <<<"$(rounds_min_median "$backend" 4 %.1f)"
  echo "| $backend | $(rounds_count "$backend") | $a / $b | $c / $d | $e / $f | $missed |"
done
