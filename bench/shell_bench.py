#!/usr/bin/env python3
"""Whole-process benchmarks of the desktop program, beside WebKitGTK's MiniBrowser.

Run through bench/shell_bench.sh, which builds the benchmark variant of the
program and starts this on a virtual display. Measures, on the same page (a copy
of the UI bundle with bench/shell_bench_page.js added):
  - process start to the page's first frame (exec to the first
    requestAnimationFrame callback, from the epoch time the page logs);
  - PSS of all the program's processes (smaps_rollup of the program and every
    descendant: network process, sandbox, web process);
  - the round trip of 1000 sequential commands from page JavaScript (timed in
    blocks of 100, as the engine coarsens its clock to a millisecond),
    "get_workday_date" beside the empty "__bench_noop";
  - the CPU the idle bar uses over a minute.
"""

import argparse
import json
import os
import re
import shutil
import sqlite3
import datetime
import statistics
import subprocess
import tempfile
import threading
import time

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
FIRST_FRAME = re.compile(r"\[Bench\] first-frame (\d+)")
ROUND_TRIP = re.compile(r"\[Bench\] roundtrip (\{.*\})")
ROUND_TRIP_ERROR = re.compile(r"\[Bench\] roundtrip-error (.*)")
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


class Run:
    """One started program with its merged output watched line by line."""

    def __init__(self, argv, env):
        self.lines = []
        self.cond = threading.Condition()
        self.started_ms = time.time() * 1000
        self.process = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        errors="replace")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.cond.notify_all()

    def wait_for(self, pattern, timeout=60):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for line in self.lines:
                    match = pattern.search(line)
                    if match:
                        return match
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self.process.poll() is not None:
                    return None
                self.cond.wait(remaining)

    def pids(self):
        children = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                except OSError:
                    continue
                children.setdefault(ppid, []).append(int(entry))
        found, queue = [self.process.pid], [self.process.pid]
        while queue:
            for child in children.get(queue.pop(), []):
                found.append(child)
                queue.append(child)
        return found

    def pss_kb(self):
        total = 0
        for pid in self.pids():
            try:
                with open(f"/proc/{pid}/smaps_rollup") as f:
                    for line in f:
                        if line.startswith("Pss:"):
                            total += int(line.split()[1])
            except OSError:
                pass
        return total

    def cpu_ticks(self):
        total = 0
        for pid in self.pids():
            try:
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                total += int(fields[11]) + int(fields[12])  # utime, stime
            except OSError:
                pass
        return total

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def quorvin_env(home):
    env = dict(os.environ)
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_CONFIG_HOME=os.path.join(home, "config"))
    return env


def seed_calibration(home):
    """Today's calibration, so the page stays the bare bar."""
    database = os.path.join(home, "data", "app.quorvin.desktop", "quorvin.db")
    date = (datetime.datetime.now() - datetime.timedelta(hours=5)).strftime("%Y-%m-%d")
    with sqlite3.connect(database) as db:
        db.execute("INSERT OR REPLACE INTO calibrations (date, calibration_score, sleep_hours, sleep_quality,"
                   " emotional_residue, emotional_state, distractions, timestamp)"
                   " VALUES (?1, 70, 7.5, 7, 3, 'calm', '[]', ?2)", (date, int(time.time() * 1000)))


def start_and_measure(argv, env, settle):
    run = Run(argv, env)
    try:
        match = run.wait_for(FIRST_FRAME)
        if match is None:
            raise RuntimeError(f"{argv[0]} showed no first frame:\n" + "\n".join(run.lines[-20:]))
        first_frame = int(match.group(1)) - run.started_ms
        time.sleep(settle)  # let start-up work finish before reading memory
        return first_frame, run.pss_kb() / 1024.0
    finally:
        run.stop()


def summary(values):
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "n": len(values)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quorvin", required=True)
    parser.add_argument("--page-dir", required=True, help="the bench copy of the UI bundle")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle-seconds", type=int, default=60)
    parser.add_argument("--settle", type=float, default=3.0)
    args = parser.parse_args()

    home = tempfile.mkdtemp(prefix="quorvin-bench-")
    results = {}
    try:
        # A first start creates and migrates the database; measured starts open
        # an existing one, as every start but the first does.
        start_and_measure([args.quorvin], quorvin_env(home), 0.5)
        seed_calibration(home)
        page = "file://" + os.path.abspath(os.path.join(args.page_dir, "index.html"))
        minibrowser = [MINIBROWSER, "--enable-write-console-messages-to-stdout=true",
                       "--allow-file-access-from-file-urls=true", "--allow-universal-access-from-file-urls=true"]
        programs = {
            "quorvin": [args.quorvin],
            "MiniBrowser": minibrowser + [page],
            "MiniBrowser --enable-sandbox": minibrowser + ["--enable-sandbox", page],
        }
        for argv in programs.values():  # warm the page cache and GStreamer's registry
            start_and_measure(argv, quorvin_env(home), 0.5)
        samples = {name: ([], []) for name in programs}
        for _ in range(args.runs):
            for name, argv in programs.items():  # interleaved, so drift hits all alike
                first_frame, pss = start_and_measure(argv, quorvin_env(home), args.settle)
                samples[name][0].append(first_frame)
                samples[name][1].append(pss)
        for name, (frames, pss) in samples.items():
            results[name] = {"first_frame_ms": summary(frames), "pss_mb": summary(pss)}
            print(f"{name:30s} start to first frame: median {statistics.median(frames):7.1f} ms "
                  f"(min {min(frames):.1f}, max {max(frames):.1f});  PSS: median {statistics.median(pss):6.1f} MB "
                  f"(min {min(pss):.1f}, max {max(pss):.1f})", flush=True)

        # Round trip and idle CPU, in one run of the program on its bare bar.
        run = Run([args.quorvin], quorvin_env(home))
        try:
            match = run.wait_for(ROUND_TRIP, timeout=120)
            if match is None:
                error = run.wait_for(ROUND_TRIP_ERROR, timeout=1)
                raise RuntimeError("no round-trip result: " + (error.group(1) if error else "\n".join(run.lines[-20:])))
            round_trip = json.loads(match.group(1))
            results["round_trip"] = round_trip
            noop = round_trip["__bench_noop"]["medianBlockMeanMs"]
            real = round_trip["get_workday_date"]["medianBlockMeanMs"]
            for cmd, r in round_trip.items():
                print(f"round trip {cmd:18s}: {r['calls']} sequential calls, per call: median of 10 blocks "
                      f"{r['medianBlockMeanMs']:.3f} ms, best block {r['minBlockMeanMs']:.3f} ms, "
                      f"total {r['totalMs']:.0f} ms", flush=True)
            print(f"round trip ratio get_workday_date / __bench_noop: {real / noop:.2f}", flush=True)

            time.sleep(2)  # the bench calls are done; let the page go quiet
            before, t0 = run.cpu_ticks(), time.monotonic()
            time.sleep(args.idle_seconds)
            after, t1 = run.cpu_ticks(), time.monotonic()
            cpu = 100.0 * (after - before) / CLOCK_TICKS / (t1 - t0)
            results["idle_cpu_percent"] = cpu
            print(f"idle bar CPU over {t1 - t0:.0f} s: {cpu:.2f} % of one core (all processes)", flush=True)
        finally:
            run.stop()
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print("JSON " + json.dumps(results))


if __name__ == "__main__":
    main()
