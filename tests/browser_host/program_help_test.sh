#!/usr/bin/env bash
# `--help` of the program and of the browser host, with no display at all:
# each prints its usage and ends with status 0; neither opens a display.
set -euo pipefail
failed=0
for program in "$@"; do
  name="$(basename "$program")"
  status=0
  output="$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help 2>&1 </dev/null)" || status=$?
  echo "$output"
  if [[ "$status" -ne 0 ]]; then
    echo "FAIL: $name --help ended with status $status" >&2
    failed=1
  fi
  if ! grep -q "^Usage: $name" <<<"$output"; then
    echo "FAIL: $name --help printed no usage" >&2
    failed=1
  fi
  if grep -qi "display" <<<"$output" && grep -qi "cannot open" <<<"$output"; then
    echo "FAIL: $name --help tried to open the display" >&2
    failed=1
  fi
done
exit "$failed"
