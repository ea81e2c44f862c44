# The round loop of the benchmarks that interleave desktop backends round by
# round in one run (bench/monitor_cpu.sh, bench/switch_latency_rounds.sh), so
# that a change of load over the run touches every backend alike. Sourced,
# not run; the caller has set -euo pipefail.

# rounds_args OPTION DEFAULT ARGS...
# Reads [--rounds N] [--OPTION V] [BUILD_DIR] [BACKEND...] into rounds (3),
# the variable named OPTION (DEFAULT), build (build-release) and backends
# (x11 sway).
rounds_args() {
  local option="$1"
  printf -v "$option" '%s' "$2"
  shift 2
  rounds=3
  while (($#)); do
    case "$1" in
      --rounds) rounds="$2"; shift 2 ;;
      "--$option") printf -v "$option" '%s' "$2"; shift 2 ;;
      *) break ;;
    esac
  done
  build="${1:-build-release}"
  shift || true
  backends=("$@")
  ((${#backends[@]})) || backends=(x11 sway)
}

# rounds_run DESCRIPTION MEASURE
# Prints the run's header line, then calls MEASURE ROUND BACKEND for every
# backend in every round. MEASURE prints its line and appends its figures,
# the backend first, as one line to "$results", a file removed at exit.
rounds_run() {
  local description="$1" measure="$2" round backend
  results="$(mktemp)"
  trap 'rm -f "$results"' EXIT
  echo "# $(date -u +%FT%TZ) $(nproc) CPUs, $description, backends: ${backends[*]}"
  for ((round = 1; round <= rounds; round++)); do
    for backend in "${backends[@]}"; do
      "$measure" "$round" "$backend"
    done
  done
}

# rounds_count BACKEND: how many measurements of BACKEND "$results" holds.
rounds_count() {
  awk -v b="$1" '$1 == b' "$results" | wc -l
}

# rounds_min_median BACKEND COLUMN FORMAT
# "min median" of one column of BACKEND's lines in "$results" ("– –" when it
# has none); the median of an even count is the mean of the middle two,
# printed with the printf FORMAT.
rounds_min_median() {
  local v n
  mapfile -t v < <(awk -v b="$1" -v c="$2" '$1 == b { print $c }' "$results" | sort -g)
  n=${#v[@]}
  ((n)) || { echo "– –"; return; }
  if ((n % 2)); then echo "${v[0]} ${v[n / 2]}"
  else echo "${v[0]} $(awk -v a="${v[n / 2 - 1]}" -v b="${v[n / 2]}" -v f="$3" 'BEGIN { printf f, (a + b) / 2 }')"; fi
}
