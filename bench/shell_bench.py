#!/usr/bin/env python3
"""Whole-process benchmarks of the desktop program, beside WebKitGTK's MiniBrowser.

Run through bench/shell_bench.sh, which builds the benchmark variant of the
program and starts this on a virtual display. Measures, on the same page (a copy
of the UI bundle with bench/shell_bench_page.js added):
  - process start to the page's first frame (exec to the first
    requestAnimationFrame callback, from the epoch time the page logs), and
    the CPU time the program's own process used by then;
  - PSS of all the program's processes (smaps_rollup of the program and every
    descendant: network process, sandbox, web process);
  - the round trip of 1000 sequential commands from page JavaScript (timed in
    blocks of 100, as the engine coarsens its clock to a millisecond),
    "get_workday_date" beside the empty "__bench_noop";
  - the CPU the idle bar uses over a minute.
Several builds of the program can be measured in one run (--quorvin NAME=PATH,
repeated; e.g. a build of an earlier commit beside the current one), each on
its own data directory. Starts are interleaved, the order rotating each round,
so drift and other work on the machine hit every program alike; the 1-minute
load average is kept with every sample. Beside PSS the USS (private pages) and
RSS are kept: PSS divides shared library pages among every process mapping
them, other WebKit programs on the machine included, and USS does not; and
the PSS and USS of the program's own process alone, where its native code and
libraries live, apart from the engine's web and network processes.
With --tray-host a scripted StatusNotifier watcher (the desktop tests' own)
owns the tray name on the session bus, so a program with a tray icon exports
it as it would on a desktop with a tray; run under dbus-run-session.
"""

import argparse
import json
import os
import re
import shutil
import sys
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

    def memory_mb(self):
        """PSS, USS and RSS of the program and all its descendants, in MB, and
        PSS and USS of its own process alone (the UI process: window, bridge,
        core and desktop integration, without the engine's helper processes)."""
        result = {}
        for prefix, pids in (("", self.pids()), ("main_", [self.process.pid])):
            totals = {"Pss": 0, "Rss": 0, "Private_Clean": 0, "Private_Dirty": 0}
            for pid in pids:
                try:
                    with open(f"/proc/{pid}/smaps_rollup") as f:
                        for line in f:
                            key, _, rest = line.partition(":")
                            if key in totals:
                                totals[key] += int(rest.split()[0])
                except OSError:
                    pass
            result[prefix + "pss_mb"] = totals["Pss"] / 1024.0
            result[prefix + "uss_mb"] = (totals["Private_Clean"] + totals["Private_Dirty"]) / 1024.0
            if not prefix:
                result["rss_mb"] = totals["Rss"] / 1024.0
        return result

    def cpu_ticks(self, pids=None):
        total = 0
        for pid in self.pids() if pids is None else pids:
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


TRAY_SHOWN = re.compile(r"\[Shell\] Tray icon shown by the desktop's tray")


def load_1min():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def start_and_measure(argv, env, settle, watch_tray=False):
    run = Run(argv, env)
    try:
        match = run.wait_for(FIRST_FRAME)
        if match is None:
            raise RuntimeError(f"{argv[0]} showed no first frame:\n" + "\n".join(run.lines[-20:]))
        # CPU time the program's own process spent up to the first frame: less
        # at the mercy of other work on the machine than the wall time.
        main_cpu_ms = run.cpu_ticks([run.process.pid]) * 1000.0 / CLOCK_TICKS
        sample = {"first_frame_ms": int(match.group(1)) - run.started_ms, "load_1min": load_1min(),
                  "main_cpu_ms_to_first_frame": main_cpu_ms}
        time.sleep(settle)  # let start-up work finish before reading memory
        sample.update(run.memory_mb())
        if watch_tray:
            sample["tray_shown"] = run.wait_for(TRAY_SHOWN, timeout=0) is not None
        return sample
    finally:
        run.stop()


def summary(values):
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "n": len(values)}


def rotated(names, round_index):
    """The programs in an order that moves one place each round."""
    shift = round_index % len(names)
    return names[shift:] + names[:shift]


class TrayHost:
    """The desktop tests' scripted StatusNotifier watcher, served from a thread
    of its own so the measuring loop need not pump it."""

    def __init__(self):
        if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            sys.exit("shell_bench: --tray-host needs a session bus (run under dbus-run-session)")
        here = os.path.dirname(os.path.abspath(__file__))
        sys.path.insert(0, os.path.join(here, "..", "tests", "desktop", "citizen"))
        from citizen_test import StatusNotifierWatcher  # needs PyGObject (python3-gi)
        from gi.repository import GLib
        self.watcher = StatusNotifierWatcher()
        self.loop = GLib.MainLoop()
        threading.Thread(target=self.loop.run, daemon=True).start()
        deadline = time.monotonic() + 10
        while self.watcher.owned is None and time.monotonic() < deadline:
            time.sleep(0.05)
        if not self.watcher.owned:
            sys.exit("shell_bench: the scripted tray could not own org.kde.StatusNotifierWatcher")

    def stop(self):
        self.loop.quit()


def round_trip_and_idle(binary, env, idle_seconds):
    """The command round trip and the idle CPU, in one run of the program on its bare bar."""
    run = Run([binary], env)
    try:
        match = run.wait_for(ROUND_TRIP, timeout=120)
        if match is None:
            error = run.wait_for(ROUND_TRIP_ERROR, timeout=1)
            raise RuntimeError("no round-trip result: " + (error.group(1) if error else "\n".join(run.lines[-20:])))
        result = {"round_trip": json.loads(match.group(1))}
        time.sleep(2)  # the bench calls are done; let the page go quiet
        before, t0, load0 = run.cpu_ticks(), time.monotonic(), load_1min()
        time.sleep(idle_seconds)
        after, t1 = run.cpu_ticks(), time.monotonic()
        result["idle_cpu_percent"] = 100.0 * (after - before) / CLOCK_TICKS / (t1 - t0)
        result["idle_seconds"] = t1 - t0
        result["load_1min"] = max(load0, load_1min())
        return result
    finally:
        run.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quorvin", action="append", required=True, metavar="[NAME=]PATH",
                        help="a build of the program; repeat to measure several builds side by side")
    parser.add_argument("--page-dir", required=True, help="the bench copy of the UI bundle, for MiniBrowser")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle-seconds", type=int, default=60)
    parser.add_argument("--idle-runs", type=int, default=1, help="runs of the round trip and idle CPU per build")
    parser.add_argument("--settle", type=float, default=3.0)
    parser.add_argument("--tray-host", action="store_true", help="serve a scripted tray on the session bus")
    parser.add_argument("--json", help="write every sample and the summary here")
    args = parser.parse_args()

    builds = {}
    for item in args.quorvin:
        name, _, path = item.rpartition("=")
        builds[name or "quorvin"] = path
    if len(builds) != len(args.quorvin):
        sys.exit("shell_bench: every --quorvin needs a name of its own")

    tray = TrayHost() if args.tray_host else None
    homes = {name: tempfile.mkdtemp(prefix="quorvin-bench-") for name in builds}
    results = {"load_1min_at_start": load_1min(), "tray_host": bool(tray), "samples": {}, "summary": {}}
    try:
        # A first start creates and migrates the database; measured starts open
        # an existing one, as every start but the first does.
        for name, binary in builds.items():
            start_and_measure([binary], quorvin_env(homes[name]), 0.5)
            seed_calibration(homes[name])
        page = "file://" + os.path.abspath(os.path.join(args.page_dir, "index.html"))
        minibrowser = [MINIBROWSER, "--enable-write-console-messages-to-stdout=true",
                       "--allow-file-access-from-file-urls=true", "--allow-universal-access-from-file-urls=true"]
        first_home = next(iter(homes.values()))
        programs = {name: ([binary], homes[name], True) for name, binary in builds.items()}
        programs["MiniBrowser"] = (minibrowser + [page], first_home, False)
        programs["MiniBrowser --enable-sandbox"] = (minibrowser + ["--enable-sandbox", page], first_home, False)
        for argv, home, _ in programs.values():  # warm the page cache and GStreamer's registry
            start_and_measure(argv, quorvin_env(home), 0.5)
        samples = {name: [] for name in programs}
        for round_index in range(args.runs):
            for name in rotated(list(programs), round_index):  # interleaved, so drift hits all alike
                argv, home, ours = programs[name]
                samples[name].append(start_and_measure(argv, quorvin_env(home), args.settle, tray is not None and ours))
        results["samples"] = samples

        print(f"\nfigure (over {args.runs} interleaved starts)  program                         min   median      max  n"
              "   load 1-min min/median/max", flush=True)
        for key, label in (("first_frame_ms", "start to first frame ms"),
                           ("main_cpu_ms_to_first_frame", "CPU of the UI process to it ms"),
                           ("pss_mb", "PSS MB"), ("uss_mb", "USS MB"),
                           ("rss_mb", "RSS MB"), ("main_pss_mb", "PSS of the UI process alone MB"),
                           ("main_uss_mb", "USS of the UI process alone MB")):
            for name, runs in samples.items():
                s = summary([r[key] for r in runs])
                loads = summary([r["load_1min"] for r in runs])
                results["summary"].setdefault(key, {})[name] = s
                print(f"{label:36s} {name:28s} {s['min']:8.1f} {s['median']:8.1f} {s['max']:8.1f} {s['n']:2d}   "
                      f"{loads['min']:.2f}/{loads['median']:.2f}/{loads['max']:.2f}", flush=True)
        if tray:
            for name in builds:
                shown = sum(1 for r in samples[name] if r.get("tray_shown"))
                print(f"tray icon shown by the scripted tray: {name}: {shown} of {len(samples[name])} starts", flush=True)

        idle = {name: [] for name in builds} if args.idle_runs > 0 else {}
        for round_index in range(args.idle_runs):
            for name in rotated(list(builds), round_index):
                idle[name].append(round_trip_and_idle(builds[name], quorvin_env(homes[name]), args.idle_seconds))
        results["idle"] = idle
        print(flush=True)
        for name, runs in idle.items():
            for cmd in ("__bench_noop", "get_workday_date"):
                per_call = summary([r["round_trip"][cmd]["medianBlockMeanMs"] for r in runs])
                results["summary"].setdefault("round_trip_ms_" + cmd, {})[name] = per_call
                print(f"round trip {cmd:18s} {name:14s}: per call, median of 10 blocks of 100: "
                      f"min {per_call['min']:.3f} ms, median {per_call['median']:.3f} ms over {per_call['n']} runs",
                      flush=True)
            ratios = [r["round_trip"]["get_workday_date"]["medianBlockMeanMs"] / r["round_trip"]["__bench_noop"]["medianBlockMeanMs"]
                      for r in runs]
            print(f"round trip ratio get_workday_date / __bench_noop {name:14s}: median {statistics.median(ratios):.2f}",
                  flush=True)
            cpu = summary([r["idle_cpu_percent"] for r in runs])
            loads = summary([r["load_1min"] for r in runs])
            results["summary"].setdefault("idle_cpu_percent", {})[name] = cpu
            print(f"idle bar CPU over {args.idle_seconds} s {name:14s}: min {cpu['min']:.2f} %, median "
                  f"{cpu['median']:.2f} %, max {cpu['max']:.2f} % of one core (all processes) over {cpu['n']} runs;"
                  f" load 1-min max {loads['max']:.2f}", flush=True)
    finally:
        if tray:
            tray.stop()
        for home in homes.values():
            shutil.rmtree(home, ignore_errors=True)
    print("JSON " + json.dumps(results["summary"]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
