#!/usr/bin/env bash
# Runs every benchmark against a build directory: the Google Benchmark
# programs of the core, the activity monitor's (on a private virtual display
# where they need one), the page's Vitest bench and the whole-program shell
# measurements.
#   bench/run-all.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-build}" && pwd)"

for program in core_bench records_bench badges_bench; do
  echo "== $program"
  "$build/$program"
done

echo "== activity monitor"
"$here/bench/telemetry_run.sh" "$build"

echo "== page"
(cd "$here/ui" && npx vitest bench --run)

echo "== desktop program"
"$here/bench/shell_bench.sh"

echo "== desktop program, real screens"
"$here/bench/screens_bench.sh"

# An hour on the real program; opt in with SOAK=1 (SOAK_MINUTES sets its length).
if [[ "${SOAK:-0}" == 1 ]]; then
  echo "== desktop program, soak"
  QUORVIN_BINARY="$build/quorvin" "$here/bench/soak.sh"
fi
