#!/usr/bin/env bash
# Whole-process benchmarks of the desktop program (see bench/shell_bench.py):
# start to first frame and PSS beside WebKitGTK's MiniBrowser on the same page,
# the page-to-native command round trip beside an empty command, idle CPU.
#
#   bench/shell_bench.sh [--build DIR] [--runs N] [--idle-seconds S] [--idle-runs N]
#                        [--baseline CHECKOUT] [--baseline-build DIR] [--with-acceleration-default]
#                        [--tray-host] [--json FILE]
#
# Builds a Release variant of the program in DIR (default build-bench-shell)
# with the benchmark-only command "__bench_noop" and a copy of the UI bundle
# that carries bench/shell_bench_page.js; the normal build has neither. The UI
# bundle is built afresh into out/bench-shell (ui/dist is left alone).
#
# --baseline CHECKOUT builds another checkout of the program (a git worktree of
# an earlier commit, say) the same way, with this checkout's bench page, in
# --baseline-build DIR (default CHECKOUT/build-bench-shell), and measures it
# beside this one, interleaved. The checkout needs its ui/node_modules.
# --with-acceleration-default also measures this checkout built with WebKit's
# default compositing policy (QUORVIN_WEBKIT_ACCELERATION=default).
# --tray-host runs everything on a private session bus where a scripted tray
# (the desktop tests' StatusNotifier watcher) is present.
#
# The builds run under nice -n 19, so a machine shared with other work stays
# responsive; the measuring runs at normal priority.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-bench-shell"
runs=5
idle=60
idle_runs=1
baseline=""
baseline_build=""
accel_default=0
tray=0
json=""
while (($#)); do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --idle-seconds) idle="$2"; shift 2 ;;
    --idle-runs) idle_runs="$2"; shift 2 ;;
    --baseline) baseline="$(realpath "$2")"; shift 2 ;;
    --baseline-build) baseline_build="$(realpath -m "$2")"; shift 2 ;;
    --with-acceleration-default) accel_default=1; shift ;;
    --tray-host) tray=1; shift ;;
    --json) json="$(realpath -m "$2")"; shift 2 ;;
    *) echo "shell_bench: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [[ -n "$baseline" && -z "$baseline_build" ]]; then
  baseline_build="$baseline/build-bench-shell"
fi

# The UI bundle of a checkout, with the bench script in a classic script before
# the page's module, so its first-frame callback is registered before anything
# else runs.
bench_page() {
  local source="$1" out="$2"
  rm -rf "$out"
  mkdir -p "$out"
  (cd "$source/ui" && nice -n 19 npx vite build --outDir "$out/dist" --emptyOutDir >/dev/null)
  cp -r "$out/dist" "$out/page"
  cp "$here/bench/shell_bench_page.js" "$out/page/bench.js"
  python3 - "$out/page/index.html" <<'PY'
import sys
path = sys.argv[1]
html = open(path).read()
if '<script type="module"' not in html:
    sys.exit("shell_bench: the bundle's index.html has no module script")
html = html.replace('<script type="module"', '<script src="./bench.js"></script>\n    <script type="module"', 1)
open(path, "w").write(html)
PY
}

# Configures and builds the program of a checkout; extra arguments go to cmake.
build_program() {
  local source="$1" dir="$2" page="$3"
  shift 3
  cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQUORVIN_BENCH_COMMANDS=ON -DQUORVIN_UI_DIST="$page" \
    -DQUORVIN_BUILD_TESTS=OFF -DQUORVIN_BUILD_BENCH=OFF "$@" >/dev/null
  nice -n 19 cmake --build "$dir" -j"$(nproc)" --target quorvin >/dev/null
}

out="$here/out/bench-shell"
bench_page "$here" "$out/current"
page="$out/current/page"
programs=()
if ((accel_default)); then
  # One build folder: the variants differ in one file, so switching rebuilds
  # that file and relinks; each binary is kept under its variant's name.
  build_program "$here" "$build" "$page" -DQUORVIN_WEBKIT_ACCELERATION=default
  cp "$build/quorvin" "$build/quorvin-acceleration-default"
  build_program "$here" "$build" "$page" -UQUORVIN_WEBKIT_ACCELERATION
  programs+=(--quorvin "current, compositing default=$build/quorvin-acceleration-default")
else
  # The product's own policy, whatever an earlier run left in the cache.
  build_program "$here" "$build" "$page" -UQUORVIN_WEBKIT_ACCELERATION
fi
programs+=(--quorvin "current=$build/quorvin")
if [[ -n "$baseline" ]]; then
  bench_page "$baseline" "$out/baseline"
  build_program "$baseline" "$baseline_build" "$out/baseline/page"
  programs+=(--quorvin "baseline $(git -C "$baseline" rev-parse --short HEAD 2>/dev/null || basename "$baseline")=$baseline_build/quorvin")
fi

python=python3
wrap=()
extra=()
if ((tray)); then
  # The scripted tray needs PyGObject, which only the system's Python has.
  python=/usr/bin/python3
  wrap=(dbus-run-session --)
  extra+=(--tray-host)
fi
if [[ -n "$json" ]]; then
  extra+=(--json "$json")
fi
echo "== desktop program start-up and memory (load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
exec "${wrap[@]}" "$here/scripts/with-xvfb" --compositor --background "#2f4858" -- \
  "$python" "$here/bench/shell_bench.py" "${programs[@]}" --page-dir "$page" --runs "$runs" \
  --idle-seconds "$idle" --idle-runs "$idle_runs" "${extra[@]}"
