#!/usr/bin/env python3
"""Desktop smoke test: the real quorvin program on an X display.

Run on a private display with a window manager and a compositing manager:
    scripts/with-xvfb --compositor -- python3 tests/desktop/smoke_test.py --quorvin build/quorvin

Checks the window the window manager sees (no decorations, above others, not
in the taskbar, 320 x 80 at 1400, 80), start-up on stdout, the page's round
trip to native code (its console line), the web process running inside the
sandbox, a screenshot in which the bar is drawn and the corners are see-through,
and the fatal start-up error for a database file that is not SQLite.
"""

import argparse
import datetime
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

BACKGROUND = "#3a6ea5"  # the desktop colour (with-xvfb --background) the transparent corners must show
STARTED = "Quorvin initialized successfully"
# Lines the page logs only after a native command has answered it.
ROUND_TRIP = re.compile(r"^\[App\] (Workday date: \d{4}-\d{2}-\d{2}|Badge system initialized)$")
WINDOW = {"x": 1400, "y": 80, "width": 320, "height": 80}
# The window grows about the middle of its top edge, so the bar stays where it was.
CALIBRATION_PANEL = {"x": 1350, "y": 80, "width": 420, "height": 720}
TIMEOUT = 60.0

failures = []


def check(condition, message):
    status = "ok  " if condition else "FAIL"
    print(f"[{status}] {message}", flush=True)
    if not condition:
        failures.append(message)
    return condition


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=False).stdout


def wait_until(predicate, timeout=TIMEOUT, interval=0.1):
    """Polls until predicate() is truthy; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


class Program:
    """A running quorvin with its output collected line by line."""

    def __init__(self, binary, home):
        env = dict(os.environ)
        env.update(
            HOME=home,
            XDG_DATA_HOME=os.path.join(home, "data"),
            XDG_CONFIG_HOME=os.path.join(home, "config"),
            XDG_CACHE_HOME=os.path.join(home, "cache"),
        )
        self.stdout = []
        self.stderr = []
        self.process = subprocess.Popen(
            [binary], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace"
        )
        self._readers = [
            threading.Thread(target=self._collect, args=(self.process.stdout, self.stdout), daemon=True),
            threading.Thread(target=self._collect, args=(self.process.stderr, self.stderr), daemon=True),
        ]
        for reader in self._readers:
            reader.start()

    @staticmethod
    def _collect(stream, lines):
        for line in stream:
            lines.append(line.rstrip("\n"))

    def saw(self, pattern):
        if isinstance(pattern, str):
            return any(pattern in line for line in self.stdout)
        return any(pattern.search(line) for line in self.stdout)

    def wait_exit(self, timeout=TIMEOUT):
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        for reader in self._readers:
            reader.join(5)
        return code

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            if self.wait_exit(10) is None:
                self.process.kill()
                self.process.wait()

    def dump(self):
        print("--- quorvin stdout ---\n" + "\n".join(self.stdout))
        print("--- quorvin stderr ---\n" + "\n".join(self.stderr), flush=True)


def descendants(pid):
    """Commands of every process below pid."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                command = cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append((int(entry), command))
    found, queue = [], [pid]
    while queue:
        for child, command in children.get(queue.pop(), []):
            found.append(command)
            queue.append(child)
    return found


def main_window(pid):
    """The id of the program's visible top-level window, once it is mapped."""
    ids = run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split()
    return ids[0] if ids else None


def geometry(window_id):
    info = run("xwininfo", "-id", window_id)
    fields = {
        "x": r"Absolute upper-left X:\s+(-?\d+)",
        "y": r"Absolute upper-left Y:\s+(-?\d+)",
        "width": r"Width:\s+(\d+)",
        "height": r"Height:\s+(\d+)",
        "depth": r"Depth:\s+(\d+)",
    }
    result = {}
    for key, pattern in fields.items():
        match = re.search(pattern, info)
        result[key] = int(match.group(1)) if match else None
    return result


def pixel(image, x, y):
    return run("convert", image, "-format", f"%[pixel:p{{{x},{y}}}]", "info:").strip()


def channels(value):
    """(r, g, b) of an ImageMagick pixel text such as srgb(58,110,165) or srgba(...)."""
    inside = value[value.index("(") + 1:value.index(")")]
    return tuple(round(float(part.rstrip("%")) * (2.55 if part.endswith("%") else 1)) for part in inside.split(",")[:3])


def near(value, reference, tolerance):
    """Every colour channel within `tolerance` of the reference's."""
    return all(abs(a - b) <= tolerance for a, b in zip(channels(value), channels(reference)))


def colour(name):
    return run("convert", "xc:" + name, "-format", "%[pixel:p{0,0}]", "info:").strip()


def workday_date():
    """Today's workday date in local time: the day starts at 05:00."""
    return (datetime.datetime.now() - datetime.timedelta(hours=5)).strftime("%Y-%m-%d")


def seed_calibration(database):
    """Stores today's calibration so the page stays a bare bar on the next start."""
    with sqlite3.connect(database) as db:
        db.execute(
            "INSERT INTO calibrations (date, calibration_score, sleep_hours, sleep_quality, emotional_residue,"
            " emotional_state, distractions, timestamp) VALUES (?1, 70, 7.5, 7, 3, 'calm', '[]', ?2)",
            (workday_date(), int(time.time() * 1000)),
        )


def wait_for_window(program):
    window_id = wait_until(lambda: main_window(program.process.pid))
    check(window_id is not None, "the program maps a window")
    return window_id


def wait_for_geometry(window_id, expected, timeout=30):
    def matches():
        g = geometry(window_id)
        return g if all(g[k] == v for k, v in expected.items()) else None

    return wait_until(matches, timeout=timeout) or geometry(window_id)


def test_first_start(binary, home):
    """A fresh user: start-up, the window's properties, and the page driving native code."""
    program = Program(binary, home)
    try:
        check(wait_until(lambda: program.saw(STARTED)), f'"{STARTED}" on stdout')
        database = os.path.join(home, "data", "app.quorvin.desktop", "quorvin.db")
        check(os.path.isfile(database), "the database is created in the per-user data directory")
        check(wait_until(lambda: program.saw(ROUND_TRIP)),
              "the page logged the answer of a native command (its console line on stdout)")

        window_id = wait_for_window(program)
        if window_id is None:
            return
        # The window manager applies states asynchronously.
        wanted = ("_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR")
        state = wait_until(lambda: (lambda s: s if all(w in s for w in wanted) else None)(
            run("xprop", "-id", window_id, "_NET_WM_STATE")), timeout=30) or run(
                "xprop", "-id", window_id, "_NET_WM_STATE")
        check("_NET_WM_STATE_ABOVE" in state, "_NET_WM_STATE_ABOVE is set")
        check("_NET_WM_STATE_SKIP_TASKBAR" in state, "_NET_WM_STATE_SKIP_TASKBAR is set")
        check("_NET_WM_STATE_FOCUSED" not in state, "the window did not take focus when it appeared")
        focused = run("xdotool", "getwindowfocus").strip()
        check(focused != str(int(window_id)), "the keyboard focus is not on the new window")

        motif = run("xprop", "-id", window_id, "_MOTIF_WM_HINTS")
        values = [int(v, 16) for v in re.findall(r"0x[0-9a-fA-F]+", motif)]
        # flags, functions, decorations: the decorations flag (0x2) is set and there are none.
        check(len(values) >= 3 and values[0] & 0x2 and values[2] == 0, f"no decorations ({motif.strip()})")
        extents = run("xprop", "-id", window_id, "_NET_FRAME_EXTENTS")
        check("= 0, 0, 0, 0" in extents, f"the window manager draws no frame ({extents.strip()})")
        title = run("xprop", "-id", window_id, "WM_NAME").strip()
        check(re.fullmatch(r'WM_NAME\(\w+\) = "Quorvin"', title) is not None, f"the window is titled Quorvin ({title})")
        hints = run("xprop", "-id", window_id, "WM_NORMAL_HINTS")
        check("minimum size: 100 by 80" in hints and "maximum size: 800 by 900" in hints,
              "the size limits are 100 x 80 to 800 x 900")

        # No calibration yet: the page opens its calibration panel, 420 x 720,
        # through the resize command, under the bar where it first appeared.
        placed = wait_for_geometry(window_id, CALIBRATION_PANEL)
        check(all(placed[k] == v for k, v in CALIBRATION_PANEL.items()),
              f"the page's resize reached the window: 420 x 720 at 1350, 80 (got {placed})")
        check(placed["depth"] == 32, f"the window has an alpha channel (depth {placed['depth']})")

        processes = descendants(program.process.pid)
        check(any("WebKitWebProcess" in c for c in processes), "a web process runs")
        check(any(c.startswith("/usr/bin/bwrap") or c.startswith("bwrap") for c in processes),
              "the web process runs inside the bubblewrap sandbox")
        check(program.process.poll() is None, "the program is still running")
    finally:
        program.stop()
        if failures:
            program.dump()
    return os.path.join(home, "data", "app.quorvin.desktop", "quorvin.db")


def check_drag(window_id):
    """A press on the bar and a pointer move carry the window along (the page asks for the drag)."""
    start = (WINDOW["x"] + 12, WINDOW["y"] + 30)
    target = (start[0] - 400, start[1] + 200)
    expected = {"x": WINDOW["x"] - 400, "y": WINDOW["y"] + 200}
    run("xdotool", "mousemove", *map(str, start))
    run("xdotool", "mousedown", "1")
    try:
        # The drag begins once the page's request reached the window manager;
        # until then the pointer is nudged so the manager sees motion.
        step = [0]

        def moving():
            step[0] += 1
            run("xdotool", "mousemove", str(start[0] - 10 - step[0] % 2), str(start[1]))
            return geometry(window_id)["x"] != WINDOW["x"]

        if not check(wait_until(moving, timeout=30), "a press on the bar starts moving the window"):
            return
        run("xdotool", "mousemove", *map(str, target))
        placed = wait_for_geometry(window_id, expected, timeout=30)
        check(placed["x"] == expected["x"] and placed["y"] == expected["y"],
              f"the window follows the pointer to {expected['x']}, {expected['y']} (got {placed['x']}, {placed['y']})")
    finally:
        run("xdotool", "mouseup", "1")


def test_bar_drawn_transparent(binary, home, database, out_dir):
    """Calibrated today: the bare bar, 320 x 80 at 1400, 80, drawn with see-through corners."""
    seed_calibration(database)
    program = Program(binary, home)
    try:
        check(wait_until(lambda: program.saw(STARTED)), f'"{STARTED}" on the second start')
        window_id = wait_for_window(program)
        if window_id is None:
            return
        placed = wait_for_geometry(window_id, WINDOW)
        check(all(placed[k] == v for k, v in WINDOW.items()), f"320 x 80 at 1400, 80 (got {placed})")

        shot = os.path.join(out_dir, "desktop-smoke.png")
        background = colour(BACKGROUND)
        centre = (WINDOW["x"] + WINDOW["width"] // 2, WINDOW["y"] + 30)
        corners = [
            (WINDOW["x"] + 1, WINDOW["y"] + 1),
            (WINDOW["x"] + WINDOW["width"] - 2, WINDOW["y"] + 1),
            (WINDOW["x"] + 1, WINDOW["y"] + WINDOW["height"] - 2),
            (WINDOW["x"] + WINDOW["width"] - 2, WINDOW["y"] + WINDOW["height"] - 2),
        ]

        def drawn():
            subprocess.run(["import", "-window", "root", shot], check=False, capture_output=True)
            return os.path.isfile(shot) and pixel(shot, 10, 10) == background and pixel(shot, *centre) != background

        wait_until(drawn, timeout=60, interval=0.5)
        print(f"screenshot: {shot}")
        check(pixel(shot, 10, 10) == background, f"the desktop shows {BACKGROUND} ({pixel(shot, 10, 10)})")
        for point in (centre, (WINDOW["x"] + 12, WINDOW["y"] + 30)):
            check(pixel(shot, *point) != background, f"the bar is drawn at {point} ({pixel(shot, *point)})")
        # The bar's drop shadow reaches into the window's edges and tints them a
        # little; an opaque window would show black or the bar's own colour there.
        for corner in corners:
            check(near(pixel(shot, *corner), background, 24),
                  f"the corner {corner} shows the desktop through ({pixel(shot, *corner)} against {background})")

        check_drag(window_id)
        check(program.process.poll() is None, "the program is still running")
    finally:
        program.stop()
        if failures:
            program.dump()


def test_not_a_database(binary):
    home = tempfile.mkdtemp(prefix="quorvin-smoke-bad-")
    data_dir = os.path.join(home, "data", "app.quorvin.desktop")
    os.makedirs(data_dir)
    with open(os.path.join(data_dir, "quorvin.db"), "w") as f:
        f.write("This is not a SQLite database, only some text that fills a page. " * 100)
    program = Program(binary, home)
    try:
        code = program.wait_exit()
        check(code is not None and code != 0, f"a database that is not SQLite stops the program (exit {code})")
        fatal = re.compile(r'^Failed to initialize database: ".*file is not a database.*"$')
        check(any(fatal.search(line) for line in program.stderr),
              'stderr says Failed to initialize database: "...file is not a database..."')
        check(not program.saw(STARTED), f'"{STARTED}" is not printed')
    finally:
        program.stop()
        if failures:
            program.dump()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quorvin", required=True)
    parser.add_argument("--out", default=tempfile.gettempdir(), help="where to keep the screenshot")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("run under scripts/with-xvfb --compositor")
    os.makedirs(args.out, exist_ok=True)
    binary = os.path.abspath(args.quorvin)
    home = tempfile.mkdtemp(prefix="quorvin-smoke-")
    try:
        database = test_first_start(binary, home)
        if os.path.isfile(database):
            test_bar_drawn_transparent(binary, home, database, args.out)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    test_not_a_database(os.path.abspath(args.quorvin))
    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        sys.exit(1)
    print("all desktop checks passed")


if __name__ == "__main__":
    main()
