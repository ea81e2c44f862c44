#!/usr/bin/env bash
# Whole-process benchmarks of the desktop program (see bench/shell_bench.py):
# start to first frame and PSS beside WebKitGTK's MiniBrowser on the same page,
# the page-to-native command round trip beside an empty command, idle CPU.
#
#   bench/shell_bench.sh [--build DIR] [--runs N] [--idle-seconds S]
#
# Builds a Release variant of the program in DIR (default build-bench-shell)
# with the benchmark-only command "__bench_noop" and a copy of the UI bundle
# that carries bench/shell_bench_page.js; the normal build has neither.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-bench-shell"
runs=5
idle=60
while (($#)); do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --idle-seconds) idle="$2"; shift 2 ;;
    *) echo "shell_bench: unknown argument $1" >&2; exit 2 ;;
  esac
done

if [[ ! -f "$here/ui/dist/index.html" ]]; then
  (cd "$here/ui" && npx vite build)
fi
page="$here/out/bench-ui"
rm -rf "$page"
mkdir -p "$here/out"
cp -r "$here/ui/dist" "$page"
cp "$here/bench/shell_bench_page.js" "$page/bench.js"
# A classic script before the page's module, so its first-frame callback is
# registered before anything else runs.
python3 - "$page/index.html" <<'PY'
import sys
path = sys.argv[1]
html = open(path).read()
if '<script type="module"' not in html:
    sys.exit("shell_bench: the bundle's index.html has no module script")
html = html.replace('<script type="module"', '<script src="./bench.js"></script>\n    <script type="module"', 1)
open(path, "w").write(html)
PY

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVIN_BENCH_COMMANDS=ON -DQUORVIN_UI_DIST="$page" \
  -DQUORVIN_BUILD_TESTS=OFF -DQUORVIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target quorvin >/dev/null

exec "$here/scripts/with-xvfb" --compositor --background "#2f4858" -- \
  python3 "$here/bench/shell_bench.py" --quorvin "$build/quorvin" --page-dir "$page" --runs "$runs" --idle-seconds "$idle"
