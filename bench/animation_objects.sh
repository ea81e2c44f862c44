#!/usr/bin/env bash
# How many animation objects does the page take into its hands, through calibration and setup
# and with each delay gate? WebKitGTK keeps every one it hands the page, with the element it
# animates, for as long as the window lives; bench/animation_objects/animation_objects.spec.ts
# counts them in Chromium against the test bridge. Figures go to
# out/animation_objects/<time>.txt. Nothing is asserted. Not part of `make test`.
#
#   [ANIMATION_OBJECTS_GATES=6] [ANIMATION_OBJECTS_SETTLE_MS=1500] \
#   [QUORVIN_TESTBRIDGE=build/tools/testbridge/quorvin-testbridge] [QUORVIN_UI_DIST=ui/dist] \
#   bench/animation_objects.sh
#
# Build the bundle (cd ui && npx vite build) and the bridge (make) first.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QUORVIN_TESTBRIDGE="$(realpath "${QUORVIN_TESTBRIDGE:-$here/build/tools/testbridge/quorvin-testbridge}")"
export QUORVIN_UI_DIST="$(realpath "${QUORVIN_UI_DIST:-$here/ui/dist}")"
[[ -x "$QUORVIN_TESTBRIDGE" ]] || { echo "animation objects: $QUORVIN_TESTBRIDGE is not built" >&2; exit 2; }
[[ -f "$QUORVIN_UI_DIST/index.html" ]] || { echo "animation objects: no bundle in $QUORVIN_UI_DIST" >&2; exit 2; }

cd "$here/ui"
npx tsc -p ../bench/animation_objects
npx playwright test -c ../bench/animation_objects/playwright.config.ts
