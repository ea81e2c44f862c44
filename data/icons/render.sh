#!/usr/bin/env bash
# Renders the hicolor PNGs from the hand-drawn SVG. The PNGs are committed so a
# build needs no SVG renderer; run this after changing the SVG
# (rsvg-convert is in Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/hicolor"
for size in 48 128 256; do
  mkdir -p "${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" scalable/apps/app.quorvin.desktop.svg \
    -o "${size}x${size}/apps/app.quorvin.desktop.png"
done
