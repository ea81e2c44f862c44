#!/usr/bin/env bash
# An hour-long session on the real program (bench/soak/soak.spec.ts): a window switch every
# 5 s, quorvin's and its WebKit processes' memory and CPU time sampled every minute into
# out/soak/<time>.csv, and a summary printed. SOAK_MODE=gates (the default) runs a Flow
# session and answers its delay gates through WebDriver; SOAK_MODE=zen runs a Zen session
# and, once it has started, only switches windows (no WebDriver until the last sample);
# SOAK_MODE=clicks runs a Flow session whose gates are answered with pointer clicks
# (xdotool), the program's output telling when one shows.
#
#   [QUORVIN_BINARY=build/quorvin] [SOAK_MODE=gates|zen|clicks|day] [SOAK_IDLE_MINUTES=35] [SOAK_MINUTES=60] [SOAK_SWITCH_MS=5000]
#   [SOAK_NICE=10] [JSC_logGC=1] bench/soak.sh
#
# SOAK_SWITCH_MS switches faster (it must divide a minute): memory that grows with each switch
# then grows that much faster, memory that grows with the hour does not.
#
# The summary gives each process's memory floors beside the straight-line fit: the least
# RSS per 10 minutes and the RSS right after each fall, with their trend. JSC_logGC=1 makes
# the web process print every collection of the page's JavaScript heap; its size after the
# full collections goes to out/soak/<time>.jsc.csv and into the summary. An older CSV is
# summarised again with
#   node --import ./bench/history_bench.loader.mjs bench/soak/resummarise.ts out/soak/<time>.csv
#
# The program must be built with -DQUORVIN_TEST_AUTOMATION=ON (make's build is). It runs on
# a private virtual display with a window manager and a compositor, as `make desktop-tests`
# does, under nice so that it leaves the machine's other work alone (CPU time is counted
# per process, so niceness does not change the figures). Not part of `make test`.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="${QUORVIN_BINARY:-$here/build/quorvin}"
[[ -x "$binary" ]] || { echo "soak: $binary is not built" >&2; exit 2; }
export QUORVIN_BINARY="$(realpath "$binary")"
export SOAK_MINUTES="${SOAK_MINUTES:-60}"
export SOAK_MODE="${SOAK_MODE:-gates}"
case "$SOAK_MODE" in gates | zen | clicks | day) ;; *) echo "soak: SOAK_MODE is gates, zen, clicks or day, not $SOAK_MODE" >&2; exit 2 ;; esac

cd "$here/ui"
npx tsc -p ../bench/soak
echo "soak: $QUORVIN_BINARY, $SOAK_MODE, for $SOAK_MINUTES min; load: $(uptime)"
status=0
nice -n "${SOAK_NICE:-10}" "$here/scripts/with-xvfb" --compositor --background '#3a6ea5' -- \
  npx playwright test -c ../bench/soak/playwright.config.ts || status=$?
echo "soak: done; load: $(uptime)"
exit "$status"
