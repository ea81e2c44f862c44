#!/usr/bin/env python3
"""Whole-program cost of the real screens, beside WebKitGTK's MiniBrowser.

Run through bench/screens_bench.sh, which builds the program once per WebKit
acceleration policy (each with a copy of the UI bundle carrying
bench/screens_bench_page.js) and starts this on a virtual display with a
compositor. Every figure covers all of a program's processes: the program and
each descendant (network process, sandbox, web process), read from /proc.

One run of a program, on a fresh user (home, data, runtime folders):
  - PSS at start-up: a new workday, so the calibration panel opens by itself;
  - CPU of the idle bar over the measuring window;
  - CPU of a running Flow session (the bar ticking once a second; one
    application whitelisted, as a session needs a whitelist for anything to be
    outside it), then PSS;
  - each of those once more with the page's animations paused by its own rule
    for a hidden window, which separates the animations' cost from the rest;
  - CPU while a delay gate counts down: a real X11 window of a game is brought
    to the front and the gate opens. Its length depends on the offense number
    (10 s at the first, 30 s from the fourth; one distracting switch counts
    twice, the switch and the non-whitelisted application), so the figure
    covers the gate's own duration, normalised to % of one core;
  - PSS after every panel was opened once (calibration, setup, parking lot,
    reset, end-session prompt, delay gate), and again 30 s later.
Beside each PSS figure the USS (private pages) and RSS are kept: PSS divides
shared library pages among all processes mapping them, so other WebKit
programs running on the machine lower it, while USS does not depend on them.
A program may also be measured again with an environment variable set
(--env-variant), for engine switches that have no API. With --screenshots the
virtual screen is saved once per program and state (the first round only),
before the measuring window opens, to check what was measured by eye.
MiniBrowser shows a static page for the same window: its PSS and CPU are the
floor any WebKitGTK program pays. Runs are interleaved, the order rotating
each round, so drift and other work on the machine hit every program alike.
The CPU of the display server and compositor (not the program's own) is
recorded beside each CPU figure, as composited drawing moves work there.
"""

import argparse
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from array import array

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shell_bench import CLOCK_TICKS, MINIBROWSER, Run  # noqa: E402

GATE_DONE = re.compile(r"\[DelayGate\] Countdown complete")
DISPLAY_PROCESSES = ("Xvfb", "xcompmgr", "openbox")

HUD_CSS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui", "src", "screens", "hud", "hud.css")
FIRST_SCREEN = re.compile(r"\[Bench\] first-screen (\d+)")
FIRST_FRAME = re.compile(r"\[Bench\] first-frame (\d+)")
PAUSED = re.compile(r"\[App\] Ambient motion paused: (\w+)")
RESUMED = re.compile(r"\[App\] Ambient motion resumed")
TICK_MS = 200


def dots_page():
    """The floor: a page of the bar's size and colours with the bar's six dots twinkling as the
    bar's do (the shipped keyframes, periods of 2.0 to 3.0 s, delays on the 200 ms grid), no
    other script; it logs its first frame on the console."""
    css = open(HUD_CSS).read()
    keyframes = "\n".join(m.group(0) for m in re.finditer(r"@keyframes hud-twinkle-[^{]*\{(?:[^{}]*\{[^{}]*\})*[^{}]*\}", css))
    dots = []
    for i in range(6):
        period = round((2000 + 200 * i) / TICK_MS)
        delay = round(150 * i / TICK_MS)
        rise = period // 2
        angle = i * 2 * 3.141592653589793 / 6
        # On a circle of 20 px around the score, as the bar draws them.
        x, y = 20 * math.cos(angle), 20 * math.sin(angle)
        dots.append(f'<i style="left:{30 + x:.2f}px;top:{30 + y:.2f}px;animation:hud-twinkle-{rise}-{period - rise} '
                    f'{period * TICK_MS / 1000}s {delay * TICK_MS / 1000}s infinite"></i>')
    return f"""<!doctype html>
<html><head><meta charset="utf-8"><title>dots</title>
<style>body{{margin:0;background:#2f4858;font-family:sans-serif}}
.bar{{position:relative;margin:8px;width:304px;height:64px;border-radius:32px;background:rgba(24,24,27,.9);color:#e4e4e7;
display:flex;align-items:center;padding:0 16px 0 72px;box-sizing:border-box}}
i{{position:absolute;width:4px;height:4px;border-radius:2px;background:rgba(52,211,153,.6)}}
{keyframes}</style>
<script>requestAnimationFrame(() => console.log('[Bench] first-frame ' + Date.now()));</script></head>
<body><div class="bar">{''.join(dots)}Start your session</div></body></html>
"""


class Presence:
    """Someone at the desk: the pointer moves over the root window every few seconds (XTest
    input, which the X server counts; the bar sees no event), so the two minutes without input
    after which the program pauses its motion never run out, until stopped."""

    def __init__(self):
        self.present = threading.Event()
        self.present.set()
        self.step = 0
        threading.Thread(target=self._loop, daemon=True).start()

    def _loop(self):
        while True:
            if self.present.is_set():
                self.nudge()
            time.sleep(10)

    def nudge(self):
        self.step += 1
        subprocess.run(["xdotool", "mousemove", str(30 + self.step % 2), "700"], check=False, timeout=10)


def group_pss_kb(pids):
    """Memory the processes hold between them: each resident page once, however many of them
    map it (PSS divided among these processes only, so other programs sharing the libraries
    do not move it). Read from /proc/<pid>/pagemap, whose frame numbers need root."""
    frames = set()
    page_kb = os.sysconf("SC_PAGE_SIZE") // 1024
    for pid in pids:
        try:
            ranges = []
            with open(f"/proc/{pid}/smaps") as f:
                start = end = None
                for line in f:
                    head = line.split()[0]
                    if "-" in head and not head.endswith(":"):
                        lo, hi = head.split("-")
                        start, end = int(lo, 16), int(hi, 16)
                    elif head == "Rss:" and int(line.split()[1]) > 0:
                        ranges.append((start, end))
            with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
                for start, end in ranges:
                    pagemap.seek(start // (page_kb * 1024) * 8)
                    entries = array("Q")
                    entries.frombytes(pagemap.read((end - start) // (page_kb * 1024) * 8))
                    for entry in entries:
                        if entry >> 63 & 1:
                            frames.add(entry & ((1 << 55) - 1))
        except OSError:
            pass
    if frames == {0}:
        raise RuntimeError("group PSS needs root: /proc/<pid>/pagemap hides frame numbers from others")
    return len(frames) * page_kb


def display_pids():
    """Xvfb, the window manager and the compositor: children of scripts/with-xvfb, our parent."""
    parent, found = os.getppid(), []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        if comm in DISPLAY_PROCESSES and int(stat.rsplit(")", 1)[1].split()[1]) == parent:
            found.append(int(entry))
    return found


def ticks_of(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total


def ticks_by_name(pids):
    """CPU ticks per process name (program, WebKitWebProcess, WebKitNetworkProcess, ...)."""
    totals = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat.rsplit(")", 1)[1].split()
        totals[name] = totals.get(name, 0) + int(fields[11]) + int(fields[12])
    return totals


def load_average():
    return os.getloadavg()[0]


class Window:
    """A CPU measurement of the program and, beside it, of the display processes."""

    def __init__(self, run):
        self.run = run
        self.display = display_pids()
        self.by_name = ticks_by_name(run.pids())
        self.ticks, self.display_ticks, self.t0 = run.cpu_ticks(), ticks_of(self.display), time.monotonic()
        self.first_line = len(run.lines)

    def finish(self):
        seconds = time.monotonic() - self.t0
        own = 100.0 * (self.run.cpu_ticks() - self.ticks) / CLOCK_TICKS / seconds
        display = 100.0 * (ticks_of(self.display) - self.display_ticks) / CLOCK_TICKS / seconds
        by_name = {name: round(100.0 * (ticks - self.by_name.get(name, 0)) / CLOCK_TICKS / seconds, 2)
                   for name, ticks in ticks_by_name(self.run.pids()).items()}
        # The program's own process under one name whatever its binary is called, so the UI
        # processes of every program and of MiniBrowser share a row of the table.
        by_name["UI process"] = sum(value for name, value in by_name.items()
                                    if not name.startswith(("WebKit", "bwrap", "xdg-dbus")))
        return {"cpu_percent": own, "display_cpu_percent": display, "seconds": seconds, "load": load_average(),
                "by_process": by_name}

    def states_seen(self):
        """'[Bench] state' lines the page logged since the window opened: it must have held still."""
        return [line for line in self.run.lines[self.first_line:] if "[Bench] state" in line]


def wait_state(run, name, timeout):
    match = run.wait_for(re.compile(r"\[Bench\] (?:state (" + re.escape(name) + r")\b(.*)|error (.*))"), timeout)
    if match is None:
        raise RuntimeError(f"the page did not reach '{name}':\n" + "\n".join(run.lines[-30:]))
    if match.group(3) is not None:
        raise RuntimeError(f"the page failed before '{name}': {match.group(3)}\n" + "\n".join(run.lines[-30:]))
    return match.group(2).strip()


def memory(run, prefix, result):
    """PSS, and beside it USS (private pages) and RSS, of all the program's processes in MB.
    PSS shares each library page among every process mapping it, other programs' included,
    so other WebKit programs on the machine lower it; USS does not depend on them."""
    totals = {"Pss": 0, "Rss": 0, "Private_Clean": 0, "Private_Dirty": 0}
    for pid in run.pids():
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    key, _, rest = line.partition(":")
                    if key in totals:
                        totals[key] += int(rest.split()[0])
        except OSError:
            pass
    result[f"pss_{prefix}_mb"] = totals["Pss"] / 1024.0
    result[f"uss_{prefix}_mb"] = (totals["Private_Clean"] + totals["Private_Dirty"]) / 1024.0
    result[f"rss_{prefix}_mb"] = totals["Rss"] / 1024.0
    result[f"gpss_{prefix}_mb"] = group_pss_kb(run.pids()) / 1024.0
    by_process = {}
    for pid in run.pids():
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        by_process[name] = by_process.get(name, 0) + group_pss_kb([pid]) / 1024.0
    result[f"gpss_{prefix}_by_process_mb"] = by_process


def fresh_user(share_dir):
    home = tempfile.mkdtemp(prefix="quorvin-screens-bench-")
    for sub in ("home", "data", "config", "cache"):
        os.mkdir(os.path.join(home, sub))
    os.mkdir(os.path.join(home, "runtime"), 0o700)
    env = dict(os.environ)
    env.update(HOME=os.path.join(home, "home"), XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
               XDG_DATA_DIRS=":".join([share_dir, "/usr/local/share", "/usr/share"]))
    return home, env


def install_apps(share_dir):
    """Desktop entries the installed-apps scan lists and the monitor names windows by: the
    editor the session whitelists (without a whitelist nothing is outside it) and the game."""
    apps = os.path.join(share_dir, "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "code-editor.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Code Editor\nExec=xterm -class QuorvinBenchEditor\n"
                "StartupWMClass=QuorvinBenchEditor\nCategories=Development;\nTerminal=false\n")
    with open(os.path.join(apps, "steam.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Steam\nExec=xterm -class Steam -title Steam\n"
                "StartupWMClass=Steam\nCategories=Game;\nTerminal=false\n")


def open_game():
    """A real X11 window of class Steam, brought to the front as a taskbar click does."""
    game = subprocess.Popen(["xterm", "-class", "Steam", "-title", "Steam", "-geometry", "60x10", "-e", "sleep", "infinity"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--class", "^Steam$"], capture_output=True, text=True).stdout.split()
        if found:
            subprocess.run(["xdotool", "windowactivate", "--sync", found[0]], check=True, timeout=20)
            return game
        time.sleep(0.1)
    game.kill()
    raise RuntimeError("the game's window did not appear")


def close_game(game):
    game.terminate()
    try:
        game.wait(5)
    except subprocess.TimeoutExpired:
        game.kill()
        game.wait()


def screenshot(args, label, state):
    """The whole virtual screen, once per program and state, outside any measuring window."""
    if not args.screenshots:
        return
    path = os.path.join(args.screenshots, f"{label}-{state}.png".replace(" ", "_"))
    if not os.path.exists(path):
        subprocess.run(["import", "-window", "root", path], check=False, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_line(run, pattern, after, timeout):
    """The first line matching `pattern` among the run's lines from index `after` on."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for line in run.lines[after:]:
            match = pattern.search(line)
            if match:
                return match
        time.sleep(0.1)
    raise RuntimeError(f"no line matching {pattern.pattern}:\n" + "\n".join(run.lines[-20:]))


def measure_quorvin(binary, extra_env, share_dir, args, presence, label="quorvin"):
    home, env = fresh_user(share_dir)
    env.update(extra_env)
    presence.nudge()
    run = Run([binary], env)
    game = None
    result = {}
    try:
        wait_state(run, "calibration", 180)
        first = run.wait_for(FIRST_SCREEN, 30)
        result["first_screen_ms"] = int(first.group(1)) - run.started_ms if first else None
        time.sleep(args.settle)
        memory(run, "startup", result)
        screenshot(args, label, "calibration")

        states = ("idle", "session") if args.drawing_only else (
            "idle", "idle-still", "idle-blanked", "idle-idle", "session", "session-still", "session-blanked")
        for state in states:
            wait_state(run, state, 180)
            mark = len(run.lines)
            if state.endswith("-blanked"):
                # Nobody at the desk while the screen is dark: any input would end the screensaver.
                presence.present.clear()
                subprocess.run(["xset", "s", "activate"], check=True, timeout=10)
                result[state + "-reason"] = wait_line(run, PAUSED, mark, 10).group(1)
            elif state.endswith("-idle"):
                presence.present.clear()
                result[state + "-reason"] = wait_line(run, PAUSED, mark, args.idle_wait).group(1)
            time.sleep(args.settle)
            screenshot(args, label, state)
            window = Window(run)
            time.sleep(args.measure_seconds)
            result[state] = window.finish()
            if (state.endswith("-blanked") or state.endswith("-idle")) and any(
                    RESUMED.search(line) for line in run.lines[window.first_line:]):
                raise RuntimeError(f"the motion resumed while '{state}' was measured")
            if window.states_seen():
                raise RuntimeError(f"the page moved on while '{state}' was measured: {window.states_seen()}")
            if state.endswith("-blanked") or state.endswith("-idle"):
                mark = len(run.lines)
                subprocess.run(["xset", "s", "reset"], check=True, timeout=10)
                presence.present.set()
                presence.nudge()
                wait_line(run, RESUMED, mark, 10)
            if state == "idle":
                memory(run, "idle", result)
            if state == "session":
                memory(run, "session", result)

        wait_state(run, "await-gate", 180)
        game = open_game()
        shown = wait_state(run, "gate", 60)
        window = Window(run)
        if args.screenshots:
            # Inside the gate's window (it is measured until it counts out): taken a second
            # in, once, and the Xvfb work it causes is the display's, not the program's.
            time.sleep(1)
            screenshot(args, label, "gate")
        if run.wait_for(GATE_DONE, 90) is None:
            raise RuntimeError("the delay gate did not count down:\n" + "\n".join(run.lines[-30:]))
        result["gate"] = window.finish()
        result["gate"]["shown_seconds"] = int(shown) if shown.isdigit() else None
        close_game(game)
        game = None

        wait_state(run, "panels-done", 120)
        time.sleep(args.settle)
        memory(run, "panels", result)
        # Again once the engine has had time to collect what the closed panels left.
        time.sleep(args.late)
        memory(run, "panels_late", result)
        wait_state(run, "done", 60)
        return result
    finally:
        if game is not None:
            close_game(game)
        run.stop()
        if args.keep_output:
            with open(os.path.join(args.keep_output, f"quorvin-{os.path.basename(home)}.log"), "w") as f:
                f.write("\n".join(run.lines))
        shutil.rmtree(home, ignore_errors=True)


def measure_minibrowser(page, share_dir, args):
    home, env = fresh_user(share_dir)
    # The program's compositing setting ("never"); MiniBrowser has no switch for it but
    # WebKitGTK's environment variable.
    env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
    run = Run([MINIBROWSER, "--enable-sandbox", "--enable-write-console-messages-to-stdout=true", page], env)
    try:
        first = run.wait_for(FIRST_FRAME, 60)
        result = {"first_screen_ms": int(first.group(1)) - run.started_ms if first else None}
        # Then its web process settles.
        deadline = time.monotonic() + 60
        while len(run.pids()) < 3 and time.monotonic() < deadline:
            time.sleep(0.2)
        time.sleep(args.settle + 2)
        memory(run, "startup", result)
        window = Window(run)
        time.sleep(args.measure_seconds)
        result["idle"] = window.finish()
        return result
    finally:
        run.stop()
        shutil.rmtree(home, ignore_errors=True)


def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {"min": min(values), "median": statistics.median(values), "max": max(values), "n": len(values)}


def pick(result, path):
    value = result
    for key in path:
        if not isinstance(value, dict) or key not in value:
            return None
        value = value[key]
    return value


ROWS = [
    ("exec -> final first screen ms", ("first_screen_ms",), ("load_at_start",), None),
    ("idle bar CPU %", ("idle", "cpu_percent"), ("idle", "load"), ("idle", "display_cpu_percent")),
    ("idle bar, screensaver on", ("idle-blanked", "cpu_percent"), ("idle-blanked", "load"),
     ("idle-blanked", "display_cpu_percent")),
    ("idle bar, 2 min no input", ("idle-idle", "cpu_percent"), ("idle-idle", "load"),
     ("idle-idle", "display_cpu_percent")),
    ("session, screensaver on", ("session-blanked", "cpu_percent"), ("session-blanked", "load"),
     ("session-blanked", "display_cpu_percent")),
    ("running session CPU %", ("session", "cpu_percent"), ("session", "load"), ("session", "display_cpu_percent")),
    ("  idle bar: UI process", ("idle", "by_process", "UI process"), None, None),
    ("  idle bar: web process", ("idle", "by_process", "WebKitWebProces"), None, None),
    ("  idle bar: network process", ("idle", "by_process", "WebKitNetworkPr"), None, None),
    ("  session: UI process", ("session", "by_process", "UI process"), None, None),
    ("  session: web process", ("session", "by_process", "WebKitWebProces"), None, None),
    ("  session: network process", ("session", "by_process", "WebKitNetworkPr"), None, None),
    ("delay gate CPU %", ("gate", "cpu_percent"), ("gate", "load"), ("gate", "display_cpu_percent")),
    ("idle, animations paused", ("idle-still", "cpu_percent"), ("idle-still", "load"),
     ("idle-still", "display_cpu_percent")),
    ("session, animations paused", ("session-still", "cpu_percent"), ("session-still", "load"),
     ("session-still", "display_cpu_percent")),
    ("group PSS start-up MB", ("gpss_startup_mb",), None, None),
    ("group PSS idle bar MB", ("gpss_idle_mb",), None, None),
    ("group PSS session MB", ("gpss_session_mb",), None, None),
    ("group PSS every panel MB", ("gpss_panels_mb",), None, None),
    ("group PSS 30 s after the panels MB", ("gpss_panels_late_mb",), None, None),
    ("  web process, idle bar MB", ("gpss_idle_by_process_mb", "WebKitWebProces"), None, None),
    ("  web process, start-up MB", ("gpss_startup_by_process_mb", "WebKitWebProces"), None, None),
    ("PSS start-up MB", ("pss_startup_mb",), None, None),
    ("PSS session running MB", ("pss_session_mb",), None, None),
    ("PSS every panel opened MB", ("pss_panels_mb",), None, None),
    ("  the same 30 s later MB", ("pss_panels_late_mb",), None, None),
    ("USS start-up MB", ("uss_startup_mb",), None, None),
    ("USS session running MB", ("uss_session_mb",), None, None),
    ("USS every panel opened MB", ("uss_panels_mb",), None, None),
    ("RSS session running MB", ("rss_session_mb",), None, None),
]


def report(samples):
    print("\nfigure                        program                      min   median      max  n   load 1-min (min/median/max)"
          "   display+compositor CPU % median")
    table = {}
    for label, path, load_path, display_path in ROWS:
        for name, results in samples.items():
            s = summary([pick(r, path) for r in results])
            if s is None:
                continue
            loads = summary([pick(r, load_path) for r in results]) if load_path else None
            display = summary([pick(r, display_path) for r in results]) if display_path else None
            table.setdefault(label, {})[name] = {"figure": s, "load": loads, "display_cpu_percent": display}
            load_text = f"{loads['min']:.1f}/{loads['median']:.1f}/{loads['max']:.1f}" if loads else ""
            display_text = f"{display['median']:.2f}" if display else ""
            print(f"{label:29s} {name:24s} {s['min']:8.2f} {s['median']:8.2f} {s['max']:8.2f} {s['n']:2d}   "
                  f"{load_text:28s} {display_text}", flush=True)
    for name, results in samples.items():
        for label, key in (("group PSS every panel / start-up", "gpss_panels_mb"),
                           ("  the same 30 s later", "gpss_panels_late_mb")):
            ratios = [r[key] / r["gpss_startup_mb"] for r in results if key in r]
            if ratios:
                s = summary(ratios)
                table.setdefault(label.strip(), {})[name] = {"figure": s}
                print(f"{label:29s} {name:24s} {s['min']:8.3f} {s['median']:8.3f} {s['max']:8.3f} {s['n']:2d}",
                      flush=True)
    return table


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", action="append", required=True, metavar="NAME=PATH",
                        help="a build of quorvin to measure (repeat for each variant)")
    parser.add_argument("--env-variant", action="append", default=[], metavar="NAME=PROGRAM:VAR=VALUE",
                        help="one of the programs again with an environment variable set")
    parser.add_argument("--program-env", action="append", default=[], metavar="NAME=VAR=VALUE",
                        help="an environment variable for one --program (e.g. a page overlaid on an older build)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--measure-seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=3)
    parser.add_argument("--late", type=float, default=30, help="seconds before the second PSS after the panels")
    parser.add_argument("--idle-wait", type=float, default=135,
                        help="seconds the program may take to pause its motion once input stops")
    parser.add_argument("--drawing-only", action="store_true",
                        help="measure only the idle bar and the running session drawing (the page must be built "
                             "for it: bench/screens_bench.sh --drawing-only)")
    parser.add_argument("--keep-output", help="folder to keep each program run's output in")
    parser.add_argument("--json", help="write every sample and the summary here")
    parser.add_argument("--screenshots", help="folder to save one screenshot per program and state in")
    args = parser.parse_args()
    programs = {name: (path, {}) for name, path in (item.split("=", 1) for item in args.program)}
    for item in args.program_env:
        name, variable = item.split("=", 1)
        key, value = variable.split("=", 1)
        programs[name][1][key] = value
    for item in args.env_variant:
        name, rest = item.split("=", 1)
        base, variable = rest.split(":", 1)
        key, value = variable.split("=", 1)
        programs[name] = (programs[base][0], {key: value})

    share_dir = tempfile.mkdtemp(prefix="quorvin-screens-share-")
    install_apps(share_dir)
    page = os.path.join(share_dir, "dots.html")
    with open(page, "w") as f:
        f.write(dots_page())
    presence = Presence()
    page = "file://" + page
    names = [f"quorvin {name}" for name in programs] + ["MiniBrowser"]
    samples = {name: [] for name in names}

    def measure(name):
        if name == "MiniBrowser":
            return measure_minibrowser(page, share_dir, args)
        path, extra_env = programs[name.split(" ", 1)[1]]
        return measure_quorvin(path, extra_env, share_dir, args, presence, name)

    try:
        # Warm the page cache for every binary and the engine's caches: one start each, not counted.
        for path, extra_env in programs.values():
            home, env = fresh_user(share_dir)
            env.update(extra_env)
            run = Run([path], env)
            try:
                wait_state(run, "calibration", 180)
            finally:
                run.stop()
                shutil.rmtree(home, ignore_errors=True)
        for round_index in range(args.runs):
            order = names[round_index % len(names):] + names[:round_index % len(names)]
            for name in order:
                started = load_average()
                result = measure(name)
                result["load_at_start"] = started
                samples[name].append(result)
                print(f"round {round_index + 1} {name}: " + json.dumps(result), flush=True)
        table = report(samples)
    finally:
        shutil.rmtree(share_dir, ignore_errors=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"samples": samples, "summary": table}, f, indent=1)
    print("JSON " + json.dumps(table))


if __name__ == "__main__":
    main()
