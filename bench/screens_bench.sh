#!/usr/bin/env bash
# Whole-program cost of the real screens (see bench/screens_bench.py): CPU of
# the idle bar, a running session and a delay gate, PSS at start-up, with a
# session running and after every panel was opened, beside WebKitGTK's
# MiniBrowser on a static page; once per WebKit acceleration policy. Also
# reports the UI bundle's size, raw and gzip.
#
#   bench/screens_bench.sh [--build DIR] [--runs N] [--measure-seconds S] [--variants "default never"]
#                          [--json FILE] [--keep-output DIR] [--with-dmabuf-off]
#                          [--baseline-ui NAME=UI_DIR] [--baseline-program NAME=BINARY] [--screenshots DIR]
#                          [--env-variant NAME=VAR=VALUE]... [--out DIR] [--drawing-only]
#
# Builds the UI bundle into out/bench-screens (ui/dist is left alone), copies
# it with bench/screens_bench_page.js added, and builds the program
# embedding that copy in DIR (default build-bench-screens; built as `make run` builds, RelWithDebInfo
# without WebDriver automation) once per value of
# QUORVIN_WEBKIT_ACCELERATION; the normal build has no bench script. With
# --with-dmabuf-off the "never" build also runs with WebKit's DMA-BUF renderer
# switched off through its environment variable, for comparison.
#
# --env-variant measures the "never" program once more with one environment variable set
# (an engine or allocator switch that has no API), as NAME, in the same rounds;
# --with-dmabuf-off is one such variant.
#
# --baseline-ui measures another version of the page beside this one in the same
# interleaved rounds, without a second program: UI_DIR is the ui/ folder of
# another checkout (a git worktree of an older commit, with node_modules), its
# bundle is built and given the same bench script, and the "never" program runs
# it again as NAME through G_RESOURCE_OVERLAYS, which GLib reads before the
# embedded bundle. (The overlaid files are read from disk rather than mapped
# from the program, a difference of the bundle's size in PSS.)
#
# --baseline-program measures another build of the program (BINARY, built from
# another checkout as `make run` builds it) as NAME in the same rounds, for changes
# to the native side; it runs the --baseline-ui page if one is given, else this
# page, through the same overlay, so it needs no bench script of its own.
#
# --drawing-only measures only the idle bar and the running session drawing (no
# paused states, no two minutes without input): a round takes about two minutes
# instead of seven, for comparing versions of the drawing.
#
# --out is the working folder for the bundles (default out/bench-screens); give
# each concurrent run its own.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-bench-screens"
runs=3
measure=60
variants="default never"
json=""
keep=""
extra_env=()
baseline=""
baseline_program=""
shots=""
out="$here/out/bench-screens"
drawing_only=false
while (($#)); do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --measure-seconds) measure="$2"; shift 2 ;;
    --variants) variants="$2"; shift 2 ;;
    --json) json="$(realpath -m "$2")"; shift 2 ;;
    --with-dmabuf-off) extra_env+=("never+no-dmabuf=WEBKIT_DISABLE_DMABUF_RENDERER=1"); shift ;;
    --env-variant) extra_env+=("$2"); shift 2 ;;
    --keep-output) keep="$(realpath -m "$2")"; mkdir -p "$keep"; shift 2 ;;
    --baseline-ui) baseline="$2"; shift 2 ;;
    --baseline-program) baseline_program="$2"; shift 2 ;;
    --out) out="$(realpath -m "$2")"; shift 2 ;;
    --drawing-only) drawing_only=true; shift ;;
    --screenshots) shots="$(realpath -m "$2")"; mkdir -p "$shots"; shift 2 ;;
    *) echo "screens_bench: unknown argument $1" >&2; exit 2 ;;
  esac
done
mkdir -p "$build"
build="$(cd "$build" && pwd)"

dist="$out/dist"
page="$out/page"
rm -rf "$out"
mkdir -p "$out"
(cd "$here/ui" && npx vite build --outDir "$dist" --emptyOutDir >/dev/null)

echo "== UI bundle (as shipped)"
python3 - "$dist" <<'PY'
import gzip, os, sys
root = sys.argv[1]
totals = {}
for folder, _, files in os.walk(root):
    for name in files:
        data = open(os.path.join(folder, name), "rb").read()
        kind = os.path.splitext(name)[1].lstrip(".") or "other"
        raw, packed = totals.get(kind, (0, 0))
        totals[kind] = (raw + len(data), packed + len(gzip.compress(data, 9)))
for kind, (raw, packed) in sorted(totals.items()):
    print(f"  {kind:6s} {raw / 1024:8.1f} kB  gzip -9 {packed / 1024:7.1f} kB")
raw = sum(r for r, _ in totals.values())
packed = sum(p for _, p in totals.values())
print(f"  {'all':6s} {raw / 1024:8.1f} kB  gzip -9 {packed / 1024:7.1f} kB")
PY

# A built bundle with the bench script added: the hold times first (the page's
# content security policy allows no inline script), then the bench script, in a
# classic script before the page's module.
bench_page() {
  local from="$1" to="$2"
  cp -r "$from" "$to"
  {
    echo "window.__quorvinBench = { measureSeconds: $measure, idleSeconds: 130, drawingOnly: $drawing_only };"
    cat "$here/bench/screens_bench_page.js"
  } >"$to/bench.js"
  python3 - "$to/index.html" <<'PY'
import sys
path = sys.argv[1]
html = open(path).read()
if '<script type="module"' not in html:
    sys.exit("screens_bench: the bundle's index.html has no module script")
html = html.replace('<script type="module"', '<script src="./bench.js"></script>\n    <script type="module"', 1)
open(path, "w").write(html)
PY
}
bench_page "$dist" "$page"

baseline_name=""
if [[ -n "$baseline" ]]; then
  baseline_name="${baseline%%=*}"
  baseline_ui="$(realpath "${baseline#*=}")"
  [[ " $variants " == *" never "* ]] || { echo "screens_bench: --baseline-ui runs on the \"never\" program" >&2; exit 2; }
  (cd "$baseline_ui" && npx vite build --outDir "$out/baseline-dist" --emptyOutDir >/dev/null)
  bench_page "$out/baseline-dist" "$out/baseline-page"
  echo "== baseline page $baseline_name from $baseline_ui ($(git -C "$baseline_ui" rev-parse --short HEAD 2>/dev/null || echo '?'))"
fi

# One build folder; the variants differ in one file, so each reconfigure
# rebuilds that file and relinks, and the binary is kept under its variant's name.
programs=()
for variant in $variants; do
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIN_TEST_AUTOMATION=OFF -DQUORVIN_UI_DIST="$page" \
    -DQUORVIN_WEBKIT_ACCELERATION="$variant" -DQUORVIN_BUILD_TESTS=OFF -DQUORVIN_BUILD_BENCH=OFF >/dev/null
  # At most four jobs: the machine is shared with other builds.
  cmake --build "$build" -j4 --target quorvin >/dev/null
  cp "$build/quorvin" "$build/quorvin-$variant"
  programs+=(--program "$variant=$build/quorvin-$variant")
  if [[ "$variant" == never ]]; then
    for item in "${extra_env[@]}"; do
      [[ "$item" == *=*=* ]] || { echo "screens_bench: --env-variant wants NAME=VAR=VALUE, not $item" >&2; exit 2; }
      programs+=(--env-variant "${item%%=*}=never:${item#*=}")
    done
  fi
  if [[ "$variant" == never && -n "$baseline_name" ]]; then
    programs+=(--env-variant "$baseline_name=never:G_RESOURCE_OVERLAYS=/app/quorvin/ui=$out/baseline-page")
  fi
done
if [[ -n "$baseline_program" ]]; then
  [[ " $variants " == *" never "* ]] || { echo "screens_bench: --baseline-program runs beside the \"never\" program" >&2; exit 2; }
  overlay="$page"
  [[ -n "$baseline_name" ]] && overlay="$out/baseline-page"
  programs+=(--program "${baseline_program%%=*}=$(realpath "${baseline_program#*=}")")
  programs+=(--program-env "${baseline_program%%=*}=G_RESOURCE_OVERLAYS=/app/quorvin/ui=$overlay")
  echo "== baseline program ${baseline_program%%=*}: ${baseline_program#*=}, page $overlay"
fi

drawing_args=()
$drawing_only && drawing_args=(--drawing-only)

echo "== desktop program, real screens (load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
exec "$here/scripts/with-xvfb" --compositor --background "#2f4858" -- \
  python3 "$here/bench/screens_bench.py" "${programs[@]}" --runs "$runs" --measure-seconds "$measure" \
  ${json:+--json "$json"} ${keep:+--keep-output "$keep"} ${shots:+--screenshots "$shots"} \
  ${drawing_args[@]+"${drawing_args[@]}"}
