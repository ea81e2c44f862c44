#!/usr/bin/env bash
# The unit tests under ThreadSanitizer: configures a build folder of its own
# with -fsanitize=thread (no desktop program, no benchmarks), builds every unit
# test program at the lowest priority, runs them through ctest and prints how
# many ran and passed and how many data-race reports TSan wrote.
#
#   bench/tsan.sh [BUILD_DIR]          (default: build-tsan)
#
#   CXX=g++ CC=gcc     the compiler (default: clang when installed, else gcc)
#   TSAN_JOBS=1        parallel compile jobs; the tests run one at a time
#   TSAN_TESTS=regex   run only the tests whose names match (ctest -R)
#   TSAN_TIMEOUT=600   per-test timeout in seconds (instrumented code is slow)
#
# Left out, and why:
#  - tests labelled `desktop` (the X11 probe on Xvfb, the shell's GTK and
#    WebKit pieces, the browser journey): they need a display and drive large
#    uninstrumented libraries whose own threads TSan cannot see into, so a
#    report there would be about GTK/WebKit rather than about this code;
#  - browser_extension: Node's test runner on the extension's JavaScript, no
#    native code to instrument.
# Reports go to BUILD_DIR/tsan-reports/ (one file per process that raced);
# halt_on_error makes the first race fail its test.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-tsan}"
jobs="${TSAN_JOBS:-1}"
timeout="${TSAN_TIMEOUT:-600}"

if [[ -z "${CXX:-}" ]]; then
  if command -v clang++ >/dev/null; then
    export CC=clang CXX=clang++
  else
    export CC=gcc CXX=g++
  fi
fi
generator=()
if command -v ninja >/dev/null && [[ ! -f "$build/Makefile" ]]; then generator=(-G Ninja); fi

flags="-fsanitize=thread -fno-omit-frame-pointer -g"
echo "tsan: $CXX into $build; load: $(uptime)"
mkdir -p "$build"
nice -n 19 cmake -S "$here" -B "$build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DQUORVIN_BUILD_SHELL=OFF -DQUORVIN_BUILD_BENCH=OFF -DQUORVIN_BUILD_FUZZ=OFF -DQUORVIN_BUILD_TESTS=ON \
  >"$build/tsan-configure.log" 2>&1 || { cat "$build/tsan-configure.log"; exit 1; }

# Every unit test program the configuration defines, except the ones that
# need a display (their tests carry the desktop label).
if [[ -f "$build/build.ninja" ]]; then
  listing() { ninja -C "$build" -t targets all | sed -nE 's/^(quorvin_tests_[a-z_]+): .*/\1/p'; }
else
  listing() { cmake --build "$build" --target help | sed -nE 's/^\.\.\. (quorvin_tests_[a-z_]+)( .*)?$/\1/p'; }
fi
mapfile -t targets < <(listing | grep -v '_desktop$' | sort -u)
[[ ${#targets[@]} -gt 0 ]] || { echo "tsan: no test programs found" >&2; exit 1; }
echo "tsan: building ${targets[*]}"
started=$(date +%s)
nice -n 19 cmake --build "$build" -j"$jobs" --target "${targets[@]}"
echo "tsan: built in $(( $(date +%s) - started )) s"

reports="$build/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$reports/tsan"

ctest_args=(--test-dir "$build" -L unit -E '^browser_extension$' --timeout "$timeout" --output-on-failure)
if [[ -n "${TSAN_TESTS:-}" ]]; then ctest_args+=(-R "$TSAN_TESTS"); fi
started=$(date +%s)
status=0
nice -n 19 ctest "${ctest_args[@]}" >"$build/tsan-ctest.log" 2>&1 || status=$?
elapsed=$(( $(date +%s) - started ))

summary_line=$(grep -E 'tests passed, [0-9]+ tests? failed out of' "$build/tsan-ctest.log" || true)
race_reports=$(cat "$reports"/tsan.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
tail -n 40 "$build/tsan-ctest.log"
echo
echo "== ThreadSanitizer summary ($CXX, load: $(uptime | sed 's/.*load average: //'))"
echo "tests: ${summary_line:-ctest printed no summary (see $build/tsan-ctest.log)} in ${elapsed} s"
echo "TSan reports: $race_reports"
if [[ "$race_reports" != 0 ]]; then
  grep -h '^SUMMARY: ThreadSanitizer' "$reports"/tsan.* | sort | uniq -c
  echo "full reports: $reports/"
fi
# The hammer prints how many commands it ran and in how long.
grep -h '^\[hammer\]' "$build/Testing/Temporary/LastTest.log" 2>/dev/null || true
exit "$status"
