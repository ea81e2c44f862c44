#!/usr/bin/env python3
"""The program as a desktop citizen, on a private X display and session bus.

    dbus-run-session -- scripts/with-xvfb --compositor -- \
        python3 citizen_test.py --scenario NAME --quorvin build/quorvin --testapp build/tests/quorvin-citizen-testapp

Scenarios:
  window           the window's class, application id and icon match the desktop
                   entry; a right-click on the bar opens the menu; "Hide bar" hides
                   it; "Start at Login" writes and removes the autostart entry.
  single_instance  a second launch exits 0 and shows the first window, through the
                   session bus and, without one, through the data-directory lock;
                   a killed program's lock does not block the next start.
  capture          Ctrl+Alt+P from another application focuses the parking lot's
                   input, Enter parks the thought and hands the focus back, and the
                   activity monitor sees no switch during the session.
  capture_page     the same key with the real page: its parking-lot panel opens,
                   takes the typed thought, closes, and the focus goes back.
  tray_quit        the tray icon registers with a StatusNotifier watcher; its menu
                   (read over D-Bus) greys "Start Session" unless idle; quitting
                   during a session asks first, keeps the recovery snapshot, and the
                   next start offers the resume prompt.

The test application is the real program showing a small page that plays the
controller's part of the shell protocol (tests/desktop/citizen/page).
"""

import argparse
import configparser
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
APP_ID = "app.quorvin.desktop"
STARTED = "Quorvin initialized successfully"
TIMEOUT = 60.0

failures = []


def check(condition, message):
    print(f"[{'ok  ' if condition else 'FAIL'}] {message}", flush=True)
    if not condition:
        failures.append(message)
    return condition


def run(*args, env=None):
    return subprocess.run(args, capture_output=True, text=True, check=False, env=env).stdout


def wait_until(predicate, timeout=TIMEOUT, interval=0.1, pump=None):
    """Polls until predicate() is truthy; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        if pump:
            pump()
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


def entry_value(key):
    parsed = configparser.ConfigParser(interpolation=None)
    parsed.optionxform = str
    parsed.read(os.path.join(SOURCE, "data", f"{APP_ID}.desktop"))
    return parsed["Desktop Entry"][key]


class Home:
    """A scratch home directory with the XDG folders the program uses."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="quorvin-citizen-")

    def env(self, extra=None):
        env = dict(os.environ)
        env.update(
            HOME=self.path,
            XDG_DATA_HOME=os.path.join(self.path, "data"),
            XDG_CONFIG_HOME=os.path.join(self.path, "config"),
            XDG_CACHE_HOME=os.path.join(self.path, "cache"),
            NO_AT_BRIDGE="1",
        )
        for key, value in (extra or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    @property
    def database(self):
        return os.path.join(self.path, "data", APP_ID, "quorvin.db")

    @property
    def lock_file(self):
        return os.path.join(self.path, "data", APP_ID, "quorvin.lock")

    @property
    def autostart_entry(self):
        return os.path.join(self.path, "config", "autostart", f"{APP_ID}.desktop")

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Program:
    """A running program with its output collected line by line."""

    def __init__(self, binary, home, extra_env=None, name="quorvin"):
        self.name = name
        self.lines = []
        self.cond = threading.Condition()
        self.process = subprocess.Popen([binary], env=home.env(extra_env), stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, errors="replace")
        self.reader = threading.Thread(target=self._collect, daemon=True)
        self.reader.start()

    def _collect(self):
        for line in self.process.stdout:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.cond.notify_all()

    def find(self, pattern):
        with self.cond:
            for line in self.lines:
                if (pattern in line) if isinstance(pattern, str) else pattern.search(line):
                    return line
        return None

    def count(self, pattern):
        with self.cond:
            return sum(1 for line in self.lines if (pattern in line if isinstance(pattern, str) else pattern.search(line)))

    def wait_line(self, pattern, timeout=TIMEOUT, pump=None):
        return wait_until(lambda: self.find(pattern), timeout=timeout, interval=0.05, pump=pump)

    def wait_exit(self, timeout=TIMEOUT, pump=None):
        code = wait_until(lambda: self.process.poll() is not None, timeout=timeout, pump=pump)
        if not code:
            return None
        self.reader.join(5)
        return self.process.returncode

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.reader.join(5)

    def dump(self):
        print(f"--- {self.name} (pid {self.process.pid}) output ---")
        with self.cond:
            print("\n".join(self.lines), flush=True)


# ---- X helpers -----------------------------------------------------------------------

def main_window(pid):
    """The program's bar: its visible top-level window of at least the bar's height."""
    for window in run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split():
        g = geometry(window)
        if g["height"] and g["height"] >= 80 and g["width"] >= 100:
            return window
    return None


def geometry(window_id):
    info = run("xwininfo", "-id", window_id)
    result = {}
    for key, pattern in {"x": r"Absolute upper-left X:\s+(-?\d+)", "y": r"Absolute upper-left Y:\s+(-?\d+)",
                         "width": r"Width:\s+(\d+)", "height": r"Height:\s+(\d+)"}.items():
        match = re.search(pattern, info)
        result[key] = int(match.group(1)) if match else None
    result["viewable"] = "IsViewable" in info
    return result


def viewable(window_id):
    return geometry(window_id)["viewable"]


def active_window():
    out = run("xdotool", "getactivewindow").strip()
    return int(out) if out.isdigit() else None


def right_click(window_id, x=60, y=40):
    g = geometry(window_id)
    run("xdotool", "mousemove", str(g["x"] + x), str(g["y"] + y))
    run("xdotool", "click", "3")


def menu_open():
    """A popup menu is mapped (an override-redirect window of the menu's size)."""
    for window in run("xdotool", "search", "--onlyvisible", "--classname", "^quorvin$").split():
        if "_NET_WM_WINDOW_TYPE_POPUP_MENU" in run("xprop", "-id", window, "_NET_WM_WINDOW_TYPE"):
            return window
    return None


def choose_in_bar_menu(window_id, keys):
    """Right-clicks the bar and picks an item with the keyboard."""
    right_click(window_id)
    if not check(wait_until(menu_open, timeout=15), "a right-click on the bar opens its menu"):
        return False
    for key in keys:
        run("xdotool", "key", key)
    run("xdotool", "key", "Return")
    return True


# ---- scenarios -----------------------------------------------------------------------

def scenario_window(args):
    home = Home()
    program = Program(args.quorvin, home)
    try:
        if not check(program.wait_line(STARTED), f'"{STARTED}"'):
            return
        window = wait_until(lambda: main_window(program.process.pid))
        if not check(window is not None, "the program maps its bar"):
            return
        wm_class = run("xprop", "-id", window, "WM_CLASS")
        match = re.search(r'= "([^"]*)", "([^"]*)"', wm_class)
        check(match is not None and match.group(1) == entry_value("StartupWMClass"),
              f"the window's class matches the entry's StartupWMClass ({wm_class.strip()})")
        app_id = run("xprop", "-id", window, "_GTK_APPLICATION_ID")
        check(f'"{APP_ID}"' in app_id, f"the window carries the application id, the entry's name ({app_id.strip()})")
        icon = run("xprop", "-id", window, "_NET_WM_ICON")
        sizes = set(re.findall(r"Icon \((\d+) x (\d+)\)", icon))
        check(bool(sizes & {("48", "48"), ("128", "128"), ("256", "256")}),
              f"the window has the program's icon (_NET_WM_ICON sizes {sorted(sizes)})")
        check(entry_value("Icon") == APP_ID, "the entry's icon is the one the window uses")
    finally:
        program.stop()
        if failures:
            program.dump()
        home.remove()

    # The bar's menu, on the program with the test page (which keeps the bar
    # at 320 x 80 with nothing editable under the pointer).
    home = Home()
    program = Program(args.testapp, home, name="test app")
    try:
        if not check(program.wait_line("[TestPage] ready") is not None, "the program starts"):
            return
        window = wait_until(lambda: main_window(program.process.pid))
        if not check(window is not None, "it maps its bar"):
            return
        # "Start at Login" is the item above "Quit Quorvin".
        check(not os.path.exists(home.autostart_entry), "start at login is off by default")
        if choose_in_bar_menu(window, ["Up", "Up"]):
            check(wait_until(lambda: os.path.exists(home.autostart_entry), timeout=15),
                  "\"Start at Login\" writes the autostart entry")
            exec_line = ""
            if os.path.exists(home.autostart_entry):
                exec_line = next((l for l in open(home.autostart_entry) if l.startswith("Exec=")), "")
            check(exec_line.strip() == "Exec=" + args.testapp,
                  f"the autostart entry starts this program ({exec_line.strip()})")
            result = subprocess.run(["desktop-file-validate", home.autostart_entry], capture_output=True, text=True)
            check(result.returncode == 0, f"the autostart entry is valid {result.stdout.strip()}")
        if choose_in_bar_menu(window, ["Up", "Up"]):
            check(wait_until(lambda: not os.path.exists(home.autostart_entry), timeout=15),
                  "choosing it again removes the entry")
        if choose_in_bar_menu(window, ["Down"]):
            check(wait_until(lambda: not viewable(window), timeout=15), "\"Hide bar\" hides the bar")
            check(program.process.poll() is None, "the program keeps running with its bar hidden")
    finally:
        program.stop()
        if failures:
            program.dump()
        home.remove()


def second_launch_shows(binary, home, first, window, extra_env=None, expected_message="already running"):
    """Hides the first program's bar, launches again, and checks the outcome."""
    before = geometry(window)
    if choose_in_bar_menu(window, ["Down"]):
        check(wait_until(lambda: not viewable(window), timeout=15), "the bar is hidden before the second launch")
    second = Program(binary, home, extra_env, name="second")
    code = second.wait_exit()
    check(code == 0, f"a second launch exits with status 0 (got {code})")
    check(second.find(expected_message) is not None, f"the second launch says \"{expected_message}\"")
    check(second.find(STARTED) is None, "the second launch never opens the database")
    check(first.wait_line("[Shell] Another launch: showing the bar", timeout=15) is not None,
          "the first program hears of it")
    check(wait_until(lambda: viewable(window), timeout=15), "the first program's bar is shown again")
    after = geometry(window)
    check((after["x"], after["y"]) == (before["x"], before["y"]),
          f"where it was ({before['x']}, {before['y']} -> {after['x']}, {after['y']})")
    stacking = run("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    ids = [int(v, 16) for v in re.findall(r"0x[0-9a-fA-F]+", stacking)]
    check(bool(ids) and ids[-1] == int(window), "and raised to the top of the stack")
    check(first.process.poll() is None, "the first program keeps running")
    if failures:
        second.dump()


def scenario_single_instance(args):
    # No session bus: the variable unset (as in CI). A bus that turned up
    # anyway would make the messages below differ, so the checks would fail
    # rather than pass for the wrong reason.
    no_bus = {"DBUS_SESSION_BUS_ADDRESS": None}
    programs = []
    homes = []

    def start(binary, home, extra=None, name="quorvin"):
        program = Program(binary, home, extra, name=name)
        programs.append(program)
        return program

    try:
        # The real program on the session bus (dbus-run-session provides one).
        home = Home()
        homes.append(home)
        first = start(args.quorvin, home, name="first")
        if not check(first.wait_line(STARTED), f'the first program starts ("{STARTED}")'):
            return
        window = wait_until(lambda: main_window(first.process.pid))
        second = start(args.quorvin, home, name="second")
        code = second.wait_exit()
        check(code == 0, f"on the bus, a second launch exits with status 0 (got {code})")
        check(second.find("Quorvin is already running; showing its bar") is not None,
              "it says Quorvin is already running")
        check(second.find(STARTED) is None, "it never opens the database")
        check(first.wait_line("[Shell] Another launch: showing the bar", timeout=15) is not None,
              "the first program hears of it over the session bus")
        check(window is not None and viewable(window), "the first program's bar is showing")
        first.stop()

        # A hidden bar comes back, on the bus and without one (the lock's
        # SIGUSR2); the test page keeps the bar small so its menu can hide it.
        for label, extra, message in (("on the bus", None, "Quorvin is already running; showing its bar"),
                                      ("without a bus", no_bus, None)):
            print(f"-- a hidden bar, {label}", flush=True)
            home = Home()
            homes.append(home)
            first = start(args.testapp, home, extra, name=f"first {label}")
            if not check(first.wait_line("[TestPage] ready") is not None, f"{label}: the first program starts"):
                return
            window = wait_until(lambda: main_window(first.process.pid))
            if not check(window is not None, "it maps its bar"):
                return
            with open(home.lock_file) as f:
                check(f.read().strip() == str(first.process.pid), "the lock file names the running program")
            second_launch_shows(args.testapp, home, first, window, extra,
                                message or f"already running (process {first.process.pid}); showing its bar")
            first.stop()

        # Without a bus, another data directory is another program.
        a, b = Home(), Home()
        homes += [a, b]
        one = start(args.quorvin, a, no_bus, name="data directory A")
        two = start(args.quorvin, b, no_bus, name="data directory B")
        check(one.wait_line(STARTED) is not None and two.wait_line(STARTED) is not None,
              "programs with different data directories run side by side")
        two.stop()

        # Killed outright: the lock file stays behind with a dead process id.
        one.process.send_signal(signal.SIGKILL)
        one.process.wait(10)
        with open(a.lock_file) as f:
            check(f.read().strip() == str(one.process.pid), "a killed program leaves its lock file behind")
        third = start(args.quorvin, a, no_bus, name="after the kill")
        check(third.wait_line(STARTED) is not None, "the next start is not blocked by the stale lock")
        check(third.find("already running") is None, "and does not think another program runs")
        with open(a.lock_file) as f:
            check(f.read().strip() == str(third.process.pid), "the lock now names the new program")
    finally:
        for program in programs:
            program.stop()
        if failures:
            for program in programs:
                program.dump()
        for home in homes:
            home.remove()


def scenario_capture(args):
    home = Home()
    apps = []
    program = None
    try:
        # The application the user works in.
        work = subprocess.Popen(["xterm", "-title", "work", "-geometry", "80x24+100+300"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        apps.append(work)
        work_window = wait_until(lambda: (run("xdotool", "search", "--onlyvisible", "--pid", str(work.pid)).split() or [None])[0])
        if not check(work_window is not None, "an xterm to work in"):
            return
        program = Program(args.testapp, home, name="test app")
        if not check(program.wait_line("[TestPage] ready") is not None, "the program starts and its page reports idle"):
            return
        if not check(program.find("[Shell] Capture key: Ctrl+Alt+P") is not None, "Ctrl+Alt+P is bound"):
            return
        bar = wait_until(lambda: main_window(program.process.pid))
        if not check(bar is not None, "the bar is mapped"):
            return

        # Start a session from the bar's menu ("Start Session", third item).
        if choose_in_bar_menu(bar, ["Down", "Down", "Down"]):
            check(program.wait_line("[TestPage] session started") is not None,
                  "\"Start Session\" reaches the page, which starts a session")
        run("xdotool", "windowactivate", "--sync", work_window)
        check(wait_until(lambda: active_window() == int(work_window), timeout=15), "the xterm has the focus")
        switched = re.compile(r"\[TestPage\] event telemetry:app-switch .*\"appName\":\"XTerm\"")
        check(program.wait_line(switched) is not None, "the activity monitor sees the switch to the xterm")
        switches_before = program.count("event telemetry:app-switch")

        run("xdotool", "key", "--clearmodifiers", "ctrl+alt+p")
        check(wait_until(lambda: active_window() == int(bar), timeout=15),
              "Ctrl+Alt+P from the xterm gives the bar the focus")
        check(program.wait_line("[TestPage] capture: input focused true") is not None,
              "the page was told and its input has the focus")
        check(program.wait_line("[Shell] Capture: the activity monitor still sees XTerm", timeout=30) is not None,
              "a monitor sample during the capture still reports the xterm")
        run("xdotool", "type", "--delay", "30", "call the dentist")
        run("xdotool", "key", "Return")
        check(program.wait_line("[TestPage] parked call the dentist") is not None, "Enter parks the typed thought")
        check(program.wait_line("[Shell] Capture done: focus handed back") is not None, "the shell hands the focus back")
        check(wait_until(lambda: active_window() == int(work_window), timeout=15),
              "the xterm has the focus again")
        with sqlite3.connect(home.database) as db:
            rows = db.execute("SELECT text, status FROM parking_lot_items").fetchall()
        check(rows == [("call the dentist", "OPEN")], f"the thought is stored in the parking lot ({rows})")

        # A real switch afterwards is still seen, and nothing came in between.
        other = subprocess.Popen(["xev", "-name", "elsewhere", "-geometry", "200x200+900+500"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        apps.append(other)
        other_window = wait_until(
            lambda: (run("xdotool", "search", "--onlyvisible", "--name", "^elsewhere$").split() or [None])[0])
        if check(other_window is not None, "another application's window"):
            run("xdotool", "windowactivate", "--sync", other_window)
        seen = wait_until(lambda: program.count("event telemetry:app-switch") > switches_before)
        check(seen, "a later switch to another application is reported")
        with program.cond:
            after = [l for l in program.lines if "event telemetry:app-switch" in l][switches_before:]
        names = [re.search(r'"appName":"([^"]*)"', l).group(1) for l in after]
        check(len(names) == 1 and names[0] not in ("XTerm",) and "quorvin" not in names[0].lower(),
              f"the capture counted as no switch: the only switch since is the later one ({names})")
    finally:
        if program:
            program.stop()
            if failures:
                program.dump()
        for app in apps:
            app.terminate()
            app.wait(10)
        home.remove()


def seed_calibration(database):
    """Today's calibration, so the real page starts on its idle bar."""
    import datetime
    workday = (datetime.datetime.now() - datetime.timedelta(hours=5)).strftime("%Y-%m-%d")
    with sqlite3.connect(database) as db:
        db.execute("INSERT INTO calibrations (date, calibration_score, sleep_hours, sleep_quality, emotional_residue,"
                   " emotional_state, distractions, timestamp) VALUES (?1, 70, 7.5, 7, 3, 'calm', '[]', ?2)",
                   (workday, int(time.time() * 1000)))


def scenario_capture_page(args):
    """The capture key with the real page: its parking-lot panel takes the thought."""
    home = Home()
    apps = []
    program = None
    try:
        first = Program(args.quorvin, home, name="first start")
        check(first.wait_line(STARTED) is not None, "a first start creates the database")
        first.stop()
        seed_calibration(home.database)

        work = subprocess.Popen(["xterm", "-title", "work", "-geometry", "80x24+100+300"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        apps.append(work)
        work_window = wait_until(lambda: (run("xdotool", "search", "--onlyvisible", "--pid", str(work.pid)).split() or [None])[0])
        program = Program(args.quorvin, home, name="quorvin")
        if not check(program.wait_line(STARTED) is not None and work_window is not None, "the program and an xterm run"):
            return
        # The page listens once its controller has mounted (it logs this then).
        check(program.wait_line("[App] Badge system initialized") is not None, "the page is up")
        bar = wait_until(lambda: main_window(program.process.pid))
        if not check(bar is not None, "the bar is mapped"):
            return
        wait_until(lambda: (geometry(bar)["width"], geometry(bar)["height"]) == (320, 80))
        run("xdotool", "windowactivate", "--sync", work_window)
        check(wait_until(lambda: active_window() == int(work_window), timeout=15), "the xterm has the focus")

        run("xdotool", "key", "--clearmodifiers", "ctrl+alt+p")
        check(wait_until(lambda: active_window() == int(bar), timeout=15), "Ctrl+Alt+P gives the bar the focus")
        check(wait_until(lambda: (geometry(bar)["width"], geometry(bar)["height"]) == (540, 640), timeout=20),
              f"the parking lot opens (540 x 640; window {geometry(bar)})")
        # The panel focuses its input when the key's request reaches it; typing
        # goes wherever the focus is, so the stored text proves where it was.
        run("xdotool", "type", "--delay", "40", "water the plants")
        run("xdotool", "key", "Return")
        stored = wait_until(lambda: sqlite3.connect(home.database).execute(
            "SELECT text FROM parking_lot_items").fetchall(), timeout=20)
        check(stored == [("water the plants",)], f"Enter parks the thought typed into the focused input ({stored})")
        check(program.wait_line("[Shell] Capture done: focus handed back", timeout=20) is not None,
              "the page ends the capture")
        check(wait_until(lambda: active_window() == int(work_window), timeout=15), "the xterm has the focus again")
        check(wait_until(lambda: (geometry(bar)["width"], geometry(bar)["height"]) == (320, 80), timeout=20),
              f"the bar is back to its own size ({geometry(bar)})")
    finally:
        if program:
            program.stop()
            if failures:
                program.dump()
        for app in apps:
            app.terminate()
            app.wait(10)
        home.remove()


class StatusNotifierWatcher:
    """A minimal tray: owns org.kde.StatusNotifierWatcher and records items."""

    XML = """<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
      <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
      <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
      <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
      <property name="ProtocolVersion" type="i" access="read"/>
      <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
      <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
      <signal name="StatusNotifierHostRegistered"/>
    </interface></node>"""

    def __init__(self):
        from gi.repository import Gio, GLib  # python3-gi
        self.Gio, self.GLib = Gio, GLib
        self.items = []
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        info = Gio.DBusNodeInfo.new_for_xml(self.XML).interfaces[0]
        self.bus.register_object("/StatusNotifierWatcher", info, self._call, self._get, None)
        self.owned = None
        Gio.bus_own_name_on_connection(self.bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                                       lambda *a: setattr(self, "owned", True), lambda *a: setattr(self, "owned", False))

    def pump(self):
        context = self.GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def _call(self, connection, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            item = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
            self.items.append(item)
            connection.emit_signal(None, path, interface, "StatusNotifierItemRegistered",
                                   self.GLib.Variant("(s)", (item[0] + item[1],)))
        invocation.return_value(None)

    def _get(self, connection, sender, path, interface, name):
        GLib = self.GLib
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [a + b for a, b in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def item_property(self, item, name):
        reply = self.bus.call_sync(item[0], item[1], "org.freedesktop.DBus.Properties", "Get",
                                   self.GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)),
                                   None, self.Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def menu(self, item):
        """[(id, label, enabled, toggle state or None)] of the item's menu, separators left out."""
        path = self.item_property(item, "Menu")
        reply = self.bus.call_sync(item[0], path, "com.canonical.dbusmenu", "GetLayout",
                                   self.GLib.Variant("(iias)", (0, -1, [])), None,
                                   self.Gio.DBusCallFlags.NONE, 5000, None)
        _, (_, _, children) = reply.unpack()
        entries = []
        for child_id, props, _ in children:
            if props.get("type") == "separator" or not props.get("visible", True):
                continue
            toggle = props.get("toggle-state") if props.get("toggle-type") else None
            entries.append((child_id, props.get("label", "").replace("_", ""), props.get("enabled", True), toggle))
        return entries

    def click(self, item, label):
        path = self.item_property(item, "Menu")
        for child_id, text, enabled, _ in self.menu(item):
            if text == label:
                self.bus.call_sync(item[0], path, "com.canonical.dbusmenu", "Event",
                                   self.GLib.Variant("(isvu)", (child_id, "clicked", self.GLib.Variant("i", 0), 0)),
                                   None, self.Gio.DBusCallFlags.NONE, 5000, None)
                return True
        return False


def dialog_window(title):
    ids = run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$").split()
    return ids[0] if ids else None


def scenario_tray_quit(args):
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        sys.exit("run under dbus-run-session")
    watcher = StatusNotifierWatcher()
    pump = watcher.pump
    wait_until(lambda: watcher.owned is not None, timeout=10, pump=pump)
    if not check(watcher.owned, "the test's tray owns org.kde.StatusNotifierWatcher"):
        return

    # Idle: quitting from the tray ends the program at once, without a question.
    home = Home()
    program = Program(args.testapp, home, name="idle")
    try:
        check(program.wait_line("[TestPage] ready", pump=pump) is not None, "the program starts")
        item = wait_until(lambda: watcher.items[-1] if watcher.items else None, pump=pump)
        if check(item is not None, "the program registers a tray icon"):
            check(program.wait_line("[Shell] Tray icon shown by the desktop's tray", pump=pump) is not None,
                  "it knows the tray shows it")
            check(watcher.click(item, "Quit Quorvin"), "the tray menu has \"Quit Quorvin\"")
            code = program.wait_exit(timeout=20, pump=pump)
            check(code == 0, f"quitting while idle ends the program at once with status 0 (got {code})")
            check(program.find("[Shell] Asking before quitting") is None, "without asking")
    finally:
        program.stop()
        if failures:
            program.dump()
        home.remove()

    home = Home()
    program = Program(args.testapp, home, name="session")
    resumed = None
    try:
        if not check(program.wait_line("[TestPage] ready", pump=pump) is not None, "the program starts again"):
            return
        known = len(watcher.items)
        item = wait_until(lambda: watcher.items[-1] if watcher.items else None, pump=pump)
        check(item[0].startswith(":"), f"the icon is served by the program ({item})")
        check(watcher.item_property(item, "Id") == APP_ID, "the icon's id is the application id")
        check(watcher.item_property(item, "Title") == "Quorvin", "its title is Quorvin")
        check(watcher.item_property(item, "IconName") == APP_ID, "its icon is the program's icon")
        theme = watcher.item_property(item, "IconThemePath")
        check(os.path.isfile(os.path.join(theme, "hicolor", "scalable", "apps", f"{APP_ID}.svg")),
              f"run from the build folder, the tray is told where the icon is ({theme})")

        def menu():
            return {label: (enabled, toggle) for _, label, enabled, toggle in watcher.menu(item)}

        labels = [label for _, label, _, _ in watcher.menu(item)]
        check(labels == ["Hide bar", "Parking Lot", "Start Session", "History",
                         "Silence notifications during sessions", "Start at Login", "Quit Quorvin"],
              f"the tray menu's items ({labels})")
        check(wait_until(lambda: menu()["Start Session"][0], timeout=15, pump=pump),
              "\"Start Session\" is offered while the page is idle")
        check(menu()["Start at Login"][1] == 0, "\"Start at Login\" is unchecked by default")

        bar = wait_until(lambda: main_window(program.process.pid), pump=pump)
        watcher.click(item, "Hide bar")
        check(wait_until(lambda: not viewable(bar), timeout=15, pump=pump), "\"Hide bar\" hides the bar")
        check(wait_until(lambda: "Show bar" in menu(), timeout=15, pump=pump), "the item now reads \"Show bar\"")
        watcher.click(item, "Show bar")
        check(wait_until(lambda: viewable(bar), timeout=15, pump=pump), "\"Show bar\" shows it again")

        watcher.click(item, "Start Session")
        check(program.wait_line("[TestPage] session started", pump=pump) is not None,
              "\"Start Session\" reaches the page, which starts a session")
        check(wait_until(lambda: not menu()["Start Session"][0], timeout=15, pump=pump),
              "\"Start Session\" is greyed while the session runs")

        watcher.click(item, "Quit Quorvin")
        dialog = wait_until(lambda: dialog_window("Quit Quorvin?"), timeout=20, pump=pump)
        if check(dialog is not None, "quitting during a session asks first (a dialog)"):
            run("xdotool", "windowactivate", "--sync", dialog)
            run("xdotool", "key", "Escape")
            check(program.wait_line("[Shell] Quit cancelled: the session goes on", pump=pump) is not None,
                  "declining keeps the program running")
            check(wait_until(lambda: dialog_window("Quit Quorvin?") is None, timeout=15, pump=pump),
                  "the question goes away")
            check(program.process.poll() is None, "the program is still running")

        watcher.click(item, "Quit Quorvin")
        dialog = wait_until(lambda: dialog_window("Quit Quorvin?"), timeout=20, pump=pump)
        if check(dialog is not None, "asked again"):
            run("xdotool", "windowactivate", "--sync", dialog)
            run("xdotool", "key", "alt+q")
            check(program.wait_line("[TestPage] snapshot saved for quit", pump=pump) is not None,
                  "confirming lets the page store a fresh recovery snapshot")
            code = program.wait_exit(timeout=30, pump=pump)
            check(code == 0, f"then the program ends with status 0 (got {code})")
        with sqlite3.connect(home.database) as db:
            rows = db.execute("SELECT session_id, elapsed_seconds FROM recovery_data").fetchall()
        check(rows == [("5b9f3f0e-2a4d-4f5e-9c1b-7d3e2a1f0c11", 42)], f"the recovery snapshot is kept ({rows})")

        # The next start of the real program finds it and opens the resume
        # prompt ("Session Interrupted"), whose window size is its own: 520 x 580.
        resumed = Program(args.quorvin, home, name="next start")
        window = wait_until(lambda: main_window(resumed.process.pid), pump=pump)
        prompt = wait_until(lambda: (lambda g: g if (g["width"], g["height"]) == (520, 580) else None)(geometry(window)),
                            timeout=60, pump=pump) if window else None
        check(prompt is not None,
              f"the next start opens the resume prompt (window {geometry(window) if window else None})")
    finally:
        program.stop()
        if resumed:
            resumed.stop()
        if failures:
            program.dump()
            if resumed:
                resumed.dump()
        home.remove()


def ensure_gi():
    """The scripted tray needs PyGObject (Debian python3-gi), which only the
    system's Python has; rerun under it when another Python runs this."""
    try:
        import gi  # noqa: F401
    except ImportError:
        system = "/usr/bin/python3"
        if os.path.realpath(sys.executable) != os.path.realpath(system) and os.path.exists(system):
            os.execv(system, [system] + sys.argv)
        sys.exit("PyGObject is missing: install python3-gi (scripts/install-deps.sh does)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", required=True,
                        choices=["window", "single_instance", "capture", "capture_page", "tray_quit"])
    parser.add_argument("--quorvin", required=True)
    parser.add_argument("--testapp", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("run under scripts/with-xvfb")
    args.quorvin = os.path.abspath(args.quorvin)
    args.testapp = os.path.abspath(args.testapp)
    if args.scenario == "tray_quit":
        ensure_gi()
    globals()["scenario_" + args.scenario](args)
    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        sys.exit(1)
    print(f"{args.scenario}: all checks passed")


if __name__ == "__main__":
    main()
