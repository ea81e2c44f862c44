#!/usr/bin/env bash
# The registry fuzz run: libFuzzer over CommandRegistry::invoke with AddressSanitizer and
# UndefinedBehaviorSanitizer, over a real temporary database (fuzz/registry_fuzz.cpp).
#
#   bench/fuzz.sh                      10,000,000 executions
#   FUZZ_RUNS=20000 bench/fuzz.sh      a short check that the build and the run work
#   FUZZ_MAX_TIME=4500 bench/fuzz.sh   also stop after that many seconds (whichever comes first)
#   FUZZ_FORK=1 bench/fuzz.sh          fuzz in child processes and go on after a finding
#
# Configures build-fuzz with clang (its own folder; never the main build), builds only
# registry_fuzz under nice on one job, writes the seed inputs into out/fuzz/corpus (kept
# between runs, so a later run starts from what earlier runs found), runs the fuzzer under
# nice and logs to out/fuzz/<timestamp>.log. Prints executions, exec/s, wall time, the final
# cov/ft figures, the corpus size and any crash, leak, timeout or UBSan report; a crash input
# is minimised beside itself (<file>.min). Exits non-zero when the fuzzer found something.
# Not part of `make test`: the full run takes about an hour.
#
# By default everything runs in one process and the first finding ends the run, as libFuzzer
# does. FUZZ_FORK=1 (libFuzzer's -fork=1 -ignore_crashes=1) runs the fuzzing in a series of
# child processes instead: a child ends at its finding, which is kept in the artifacts folder,
# and the next child carries on from the merged corpus, so a rare report does not cut the run
# short. The figures are then the parent's (executions summed over the children).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-fuzz"
out="$here/out/fuzz"
corpus="$out/corpus"
runs="${FUZZ_RUNS:-10000000}"
max_time="${FUZZ_MAX_TIME:-0}"
stamp="$(date -u +%Y%m%dT%H%M%SZ)"
log="$out/$stamp.log"
artifacts="$out/artifacts/$stamp"
mkdir -p "$corpus" "$artifacts"

echo "== build ($build)"
nice -n 19 cmake -S "$here" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVIN_BUILD_FUZZ=ON -DQUORVIN_BUILD_SHELL=OFF -DQUORVIN_BUILD_BENCH=OFF -DQUORVIN_BUILD_TESTS=ON \
  >"$out/$stamp.configure.log" 2>&1 || { cat "$out/$stamp.configure.log" >&2; exit 2; }
nice -n 19 cmake --build "$build" --target registry_fuzz -j1
fuzzer="$build/registry_fuzz"

# Seeds. The first byte of an input picks a command by its index in the registry; a byte past
# the table (0xff here) makes the text up to the first newline the command name instead, which
# keeps these files meaningful when commands are added. The rest is the argument JSON.
seed() {  # seed FILE COMMAND JSON
  printf '\xff%s\n%s' "$2" "$3" >"$corpus/seed-$1"
}
session='{"session":{"sessionId":"s-1","startedAt":"2025-03-01T09:00:00.000Z","endedAt":"2025-03-01T09:50:00.000Z",'
session+='"plannedDurationMinutes":50,"actualDurationMinutes":50,"mode":"Legend","intention":"Écrire — 集中 🚀 \"q\" \\ b",'
session+='"victoryLevel":"Good","flowEfficiency":72.5,"longestStreakMinutes":31,"distractionAttempts":2,"interventionsUsed":1,'
session+='"endReason":"mission_complete","endSubReason":"finished early",'
session+='"timelineBlocks":[{"start":0,"end":20,"state":"working"},{"start":20,"end":45,"state":"flow"},{"start":45,"end":50,"state":"distracted"}],'
session+='"distractionEvents":[{"timestamp":1200000,"type":"social_media"}],"interventionEvents":[{"timestamp":2700500,"type":"delay_gate"}],'
session+='"whitelistedApps":[{"appName":"Terminal","purpose":null}],"whitelistedTabs":[{"url":"docs.rs","title":"","purpose":"ref"}]}}'
seed save-session save_session "$session"
seed save-session-started save_session '{"session":{"sessionId":"s-2","startedAt":"2025-03-02T09:00:00.000Z","endedAt":null,"plannedDurationMinutes":25,"actualDurationMinutes":null,"mode":"Flow","intention":null,"victoryLevel":null,"flowEfficiency":null,"longestStreakMinutes":0,"distractionAttempts":0,"interventionsUsed":0,"endReason":null,"endSubReason":null,"timelineBlocks":[],"distractionEvents":[],"interventionEvents":[],"whitelistedApps":[],"whitelistedTabs":[]}}'
seed get-session get_session '{"sessionId":"s-1"}'
seed get-all-sessions get_all_sessions '{"startDate":"2025-03-01T00:00:00.000Z","endDate":null}'
seed save-user save_user '{"email":"a@b.c","firstName":"Ana","operatorName":"Op","defaultMode":"Flow"}'
seed save-calibration save_calibration '{"data":{"date":"2025-03-01","calibrationScore":71.5,"sleepHours":7.5,"sleepQuality":4,"emotionalResidue":2,"emotionalState":"calm","distractions":["phone","noise"],"timestamp":1740830400000}}'
seed save-reflection save_reflection '{"reflection":{"sessionId":"s-1","whatWentWell":"kept going","frictionNotes":null,"closingEnergy":3,"skipped":false,"createdAt":"2025-03-01T09:51:00.000Z"}}'
seed save-recovery save_recovery_data '{"data":{"sessionId":"s-2","startedAt":"2025-03-02T09:00:00.000Z","plannedDurationMinutes":25,"mode":"Flow","intention":"draft","elapsedSeconds":600,"bandwidthAtPause":82.5,"whitelistedApps":["Terminal"],"whitelistedTabs":["docs.rs"]}}'
seed add-item add_parking_lot_item '{"text":"call the bank"}'
seed update-item update_parking_lot_item '{"id":"p-1","updates":{"text":"call","status":"COMPLETED","itemStatus":"in-progress","category":"reminder","tags":["x"],"action":"keep","sessionId":"s-1","resolvedAt":null}}'
seed telemetry-stats save_telemetry_stats '{"sessionId":"s-1","stats":{"appSwitches":4,"nonWhitelistedSwitches":1,"tabSwitches":2,"nonWhitelistedDomains":1,"timeInWhitelisted":2400000,"timeInNonWhitelisted":60000,"appUsage":{"Terminal":2400000},"domainVisits":{"news.example":1}}}'
seed evaluate-badges evaluate_badges_for_session '{"stats":{"sessionId":"s-1","mode":"Legend","durationMinutes":50,"finalBandwidth":88,"distractionCount":2,"delayGatesShown":1,"delayGatesReturned":1,"blocksShown":0,"extensionsSurvived":0,"totalPenalties":5.5,"totalBonuses":10,"completed":true,"quitEarly":false}}'
seed streak get_streak '{"streakType":"daily"}'
seed recent-badges get_recent_unlocked_badges '{"limit":3}'
seed monitor start_telemetry_monitor '{"sessionId":"s-1","whitelistedApps":["Terminal"],"whitelistedDomains":["docs.rs"]}'
seed resize resize_window '{"width":420,"height":64.5}'
seed on-top set_always_on_top '{"onTop":true}'
seed reset reset_all_data '{}'
# Nesting just inside the bridges' depth limit reaches the handlers as real JSON; far past it
# the text is refused by the depth check and passed on as a string.
deep() { printf '%*s' "$1" '' | tr ' ' '['; printf '%*s' "$1" '' | tr ' ' ']'; }
seed deep-array-inside save_session "{\"session\":$(deep 255)}"
seed deep-array-past save_session "{\"session\":$(deep 50000)}"
seed long-string add_parking_lot_item "{\"text\":\"$(head -c 102400 /dev/zero | tr '\0' 'a')\"}"

# The harness keeps its database in a fresh /tmp/quorvin-fuzz-* folder; remove the ones this
# run creates (and only those) when it ends.
harness_dirs() { find /tmp -maxdepth 1 -name 'quorvin-fuzz-*' -user "$(id -u)" 2>/dev/null | sort; }
before="$(mktemp)"
harness_dirs >"$before"
trap 'comm -13 "$before" <(harness_dirs) | xargs -r rm -rf; rm -f "$before"' EXIT

args=(-runs="$runs" -max_len=204800 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix="$artifacts/" -close_fd_mask=1)
((max_time > 0)) && args+=(-max_total_time="$max_time")
fork="${FUZZ_FORK:-0}"
((fork > 0)) && args+=(-fork=1 -ignore_crashes=1)
# A UBSan report is only a message unless it halts; halting makes libFuzzer keep the input.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

echo "== fuzz: $fuzzer ${args[*]} $corpus"
echo "   log: $log"
echo "   load: $(uptime)"
start="$(date +%s.%N)"
set +e
# stdout is closed inside the fuzzer (-close_fd_mask=1): the monitor commands log each start
# and stop there, millions of lines over a full run. libFuzzer and the sanitizers write to stderr.
nice -n 19 "$fuzzer" "${args[@]}" "$corpus" >"$log" 2>&1
status=$?
set -e
end="$(date +%s.%N)"

stat_of() { sed -n "s/^stat::$1: *//p" "$log" | tail -1; }
wall="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')"
if ((fork > 0)); then
  # The parent's progress lines: "#<executions>: cov: .. ft: .. corp: .. exec/s .. oom/timeout/crash: ..".
  final="$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)"
  executed="$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$final")"
else
  executed="$(stat_of number_of_executed_units)"
  final="$(grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -1 || true)"
fi
echo "== result (exit status $status)"
echo "   load after: $(uptime)"
echo "   executions: ${executed:-?}"
if ((fork > 0)); then rate="$(sed -nE 's/.* exec\/s:? ([0-9]+).*/\1/p' <<<"$final")"; else rate="$(stat_of average_exec_per_sec)"; fi
echo "   exec/s:     ${rate:-?} (libFuzzer's average); $(awk -v n="${executed:-0}" -v w="$wall" 'BEGIN { printf "%.0f", (w > 0 ? n / w : 0) }') over the wall time"
echo "   wall time:  ${wall} s"
if ((fork > 0)); then echo "   peak RSS:   (the fork parent does not report it)"; else echo "   peak RSS:   $(stat_of peak_rss_mb) MB"; fi
echo "   final:      ${final:-?}"
echo "   corpus:     $(find "$corpus" -type f | wc -l) files, $(du -sb "$corpus" | cut -f1) bytes in $corpus"

found=0
minimised=0
for file in "$artifacts"/*; do
  [[ -f "$file" && "$file" != *.min ]] || continue
  found=1
  echo "   FOUND:      $file ($(stat -c %s "$file") bytes)"
  # The first few only: a fork run may keep many findings of one cause.
  ((minimised < 5)) || continue
  minimised=$((minimised + 1))
  nice -n 19 "$fuzzer" -minimize_crash=1 -runs=20000 -max_len=204800 -timeout=10 -close_fd_mask=1 \
    -exact_artifact_path="$file.min" "$file" >"$file.minimize.log" 2>&1 || true
  if [[ -f "$file.min" ]]; then
    echo "   minimised:  $file.min ($(stat -c %s "$file.min") bytes)"
  elif grep -q 'did not crash' "$file.minimize.log"; then
    echo "   not minimised: the input alone does not reproduce it (state left by earlier inputs, or a race)"
  fi
done
# In fork mode the children's reports stay in their own logs; the parent's log keeps the counts.
if grep -qE 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|SUMMARY: ' "$log"; then
  found=1
  echo "   sanitizer or libFuzzer report in the log:"
  grep -E 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|SUMMARY: ' "$log" | head -5 | sed 's/^/     /'
fi
((found == 0)) && echo "   no crash, leak, timeout or sanitizer report"
((status == 0 && found == 0))
