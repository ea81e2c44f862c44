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
# A window switch to the monitor's event on each desktop backend, interleaved.
"$here/bench/switch_latency_rounds.sh" "$build"
# The monitor's CPU while windows switch every 2 s, per backend: 3 rounds of
# 180 s on each, so about 20 minutes; opt in with MONITOR_CPU=1.
if [[ "${MONITOR_CPU:-0}" == 1 ]]; then
  "$here/bench/monitor_cpu.sh" "$build"
fi
