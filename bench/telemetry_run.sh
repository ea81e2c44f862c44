#!/usr/bin/env bash
# Runs the activity monitor's benchmarks from a build directory: the scan on
# its own, the probe and the monitor's CPU cost on a private Xvfb display.
#   bench/telemetry_run.sh [BUILD_DIR]   (QUORVIN_BENCH_SECONDS sets the CPU span)
set -euo pipefail
build="${1:-build}"
here="$(cd "$(dirname "$0")/.." && pwd)"
"$build/telemetry_apps_scan_bench"
"$here/scripts/with-xvfb" -- "$build/telemetry_probe_bench"
"$here/scripts/with-xvfb" -- "$build/telemetry_monitor_cpu_bench"
