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
rounds=3 switches=200
while (($#)); do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --switches) switches="$2"; shift 2 ;;
    *) break ;;
  esac
done
build="${1:-build-release}"
shift || true
backends=("$@")
((${#backends[@]})) || backends=(x11 sway)

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
echo "# $(date -u +%FT%TZ) $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg), $rounds rounds of $switches switches, backends: ${backends[*]}"
for ((round = 1; round <= rounds; round++)); do
  for backend in "${backends[@]}"; do
    out="$("$here/bench/switch_latency.sh" --switches "$switches" "$backend" "$build" 2>/dev/null | grep -E '^(backend|from_|load)' || true)"
    if ! grep -q '^from_return_ms' <<<"$out"; then
      echo "round $round $backend: no measurement (run bench/switch_latency.sh $backend $build to see why)"
      continue
    fi
    echo "round $round $backend: $(tr '\n' ' ' <<<"$out")"
    ret="$(grep '^from_return_ms' <<<"$out")" start="$(grep '^from_command_start_ms' <<<"$out")"
    field() { sed -n "s/.*$1=\\(-\\?[0-9.]*\\).*/\\1/p" <<<"$2"; }
    echo "$backend $(field p50 "$ret") $(field p95 "$ret") $(field p95 "$start") $(field missed "$(grep '^backend' <<<"$out")")" >>"$results"
  done
done

stat() { # backend column -> "min median"
  mapfile -t v < <(awk -v b="$1" -v c="$2" '$1 == b { print $c }' "$results" | sort -g)
  local n=${#v[@]}
  ((n)) || { echo "– –"; return; }
  if ((n % 2)); then echo "${v[0]} ${v[n / 2]}"
  else echo "${v[0]} $(awk -v a="${v[n / 2 - 1]}" -v b="${v[n / 2]}" 'BEGIN { printf "%.1f", (a + b) / 2 }')"; fi
}
echo
echo "| backend | rounds | p50 from return, min / median (ms) | p95 from return, min / median (ms) | p95 from command start, min / median (ms) | missed |"
echo "|---|---|---|---|---|---|"
for backend in "${backends[@]}"; do
  n="$(awk -v b="$backend" '$1 == b' "$results" | wc -l)"
  missed="$(awk -v b="$backend" '$1 == b { s += $5 } END { print s + 0 }' "$results")"
  read -r a b <<<"$(stat "$backend" 2)"; read -r c d <<<"$(stat "$backend" 3)"; read -r e f <<<"$(stat "$backend" 4)"
  echo "| $backend | $n | $a / $b | $c / $d | $e / $f | $missed |"
done
