#!/usr/bin/env bash
# Does the page keep memory over a long session? Drives the page in Chromium against the
# test bridge through calibration and back-to-back 90-minute sessions (Zen, then Flow with
# every delay gate answered) with an app switch every 5 s of page time, the page's clock
# and the core's advanced together (no waiting for time to pass). Every HEAP_SOAK_EVERY
# switches the page's garbage is collected through the DevTools protocol and the JS heap
# and DOM counters are read; two heap snapshots are compared by constructor. Figures go to
# out/heap_soak/<time>-<mode>-<driver>.{csv,txt}. Nothing is asserted. Not part of `make test`.
#
#   [HEAP_SOAK_SWITCHES=4320] [HEAP_SOAK_EVERY=120] [HEAP_SOAK_WARM=240] \
#   [HEAP_SOAK_MODES=zen,flow] [HEAP_SOAK_DRIVER=replay|probe] [HEAP_SOAK_SESSION_MINUTES=90] \
#   [QUORVIN_TESTBRIDGE=build/tools/testbridge/quorvin-testbridge] [QUORVIN_UI_DIST=ui/dist] \
#   bench/heap_soak.sh
#
# HEAP_SOAK_DRIVER=replay (the default) sends the core's own events for the first two
# switches again through the bridge, as fast as the page takes them (4320 switches, six
# hours of page time, take minutes); probe lets the core's monitor see every switch,
# one per two seconds of real time. Build the bundle (cd ui && npx vite build) and the
# bridge (make) first.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QUORVIN_TESTBRIDGE="$(realpath "${QUORVIN_TESTBRIDGE:-$here/build/tools/testbridge/quorvin-testbridge}")"
export QUORVIN_UI_DIST="$(realpath "${QUORVIN_UI_DIST:-$here/ui/dist}")"
[[ -x "$QUORVIN_TESTBRIDGE" ]] || { echo "heap soak: $QUORVIN_TESTBRIDGE is not built" >&2; exit 2; }
[[ -f "$QUORVIN_UI_DIST/index.html" ]] || { echo "heap soak: no bundle in $QUORVIN_UI_DIST" >&2; exit 2; }

cd "$here/ui"
npx tsc -p ../bench/heap_soak
echo "heap soak: bridge $QUORVIN_TESTBRIDGE, bundle $QUORVIN_UI_DIST; load: $(uptime)"
status=0
nice -n "${HEAP_SOAK_NICE:-10}" npx playwright test -c ../bench/heap_soak/playwright.config.ts || status=$?
echo "heap soak: done; load: $(uptime)"
exit "$status"
