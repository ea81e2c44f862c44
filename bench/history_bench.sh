#!/usr/bin/env bash
# The history panel on the real program, with five years of sessions beside an empty store
# and one month (see bench/history_bench.ts for what is measured and how).
#
#   bench/history_bench.sh [--quorvin PATH] [--testbridge PATH] [--rounds N] [--years N]
#                          [--json PATH] [--screenshot PATH] [--reuse DIR]
#
# The program must be built with -DQUORVIN_TEST_AUTOMATION=ON (make's build is). The page
# measured is the one in ui/src now: it is built into a temporary folder (never ui/dist,
# which the build embeds) and laid over the program's embedded bundle with GLib's
# G_RESOURCE_OVERLAYS, so a change to the page is measured without rebuilding the program.
# Also prints the gzip size of the history chunk and of the main bundle. Not part of
# `make test`: it takes a few minutes and only reports. --reuse DIR keeps the seeded data
# directories in DIR and starts from them next time (for repeated runs while working on
# the page); without it every run seeds fresh ones.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
quorvin="$here/build/quorvin"
testbridge="$here/build/tools/testbridge/quorvin-testbridge"
pass=()
while (($#)); do
  case "$1" in
    --quorvin) quorvin="$(realpath "$2")"; shift 2 ;;
    --testbridge) testbridge="$(realpath "$2")"; shift 2 ;;
    --rounds | --years | --json | --screenshot | --reuse) pass+=("$1" "$2"); shift 2 ;;
    *) echo "history_bench: unknown argument $1" >&2; exit 2 ;;
  esac
done
for binary in "$quorvin" "$testbridge"; do
  [[ -x "$binary" ]] || { echo "history_bench: $binary is not built" >&2; exit 2; }
done

dist="$(mktemp -d "${TMPDIR:-/tmp}/history-bench-dist.XXXXXX")"
trap 'rm -rf "$dist"' EXIT
(cd "$here/ui" && npx vite build --outDir "$dist" --emptyOutDir --logLevel warn)

echo "Bundle (gzip -9 bytes; what the page loads at start and what the history panel adds):"
for file in "$dist"/assets/*; do
  printf '  %-40s %8d raw %8d gzip\n' "$(basename "$file")" "$(stat -c %s "$file")" "$(gzip -9 -c "$file" | wc -c)"
done

export QUORVIN_BINARY="$quorvin" QUORVIN_TESTBRIDGE="$testbridge" QUORVIN_UI_DIST="$dist"
export G_RESOURCE_OVERLAYS="/app/quorvin/ui=$dist"
cd "$here/bench"
"$here/scripts/with-xvfb" --compositor -- node --import ./history_bench.loader.mjs ./history_bench.ts "${pass[@]}"
