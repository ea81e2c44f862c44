#!/usr/bin/env python3
"""The command line without a session bus, on a private X display:

    scripts/with-xvfb --compositor -- python3 command_line_test.py --quorvin build/quorvin

- `quorvin park "..."` with nothing running starts the program, which parks the thought itself;
- status, park, --capture and show are answered by that program over its socket, with no bus;
- a plain second launch still ends at once (the data-directory lock);
- after a clean quit and after kill -9 (the socket file left behind) `status` says the program
  is not running, and the next command starts a new one.
"""

import argparse
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

APP_ID = "app.quorvin.desktop"
TIMEOUT = 60.0
failures = []


def check(condition, message):
    print(f"[{'ok  ' if condition else 'FAIL'}] {message}", flush=True)
    if not condition:
        failures.append(message)
    return condition


def wait_until(predicate, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.1)


class Program:
    """A process whose output is collected line by line."""

    def __init__(self, args, env):
        self.lines = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        errors="replace")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def saw(self, text):
        with self.lock:
            return any(text in line for line in self.lines)

    def count(self, text):
        with self.lock:
            return sum(1 for line in self.lines if line == text)

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.reader.join(5)

    def dump(self):
        with self.lock:
            print("\n".join(self.lines), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quorvin", required=True)
    args = parser.parse_args()

    home = tempfile.mkdtemp(prefix="quorvin-cli-")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               NO_AT_BRIDGE="1")
    # No session bus at all: the command line must not need one.
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    data = os.path.join(home, "data", APP_ID)
    socket_file = os.path.join(data, "quorvin.sock")

    def quorvin(*command):
        return subprocess.run([args.quorvin, *command], env=env, capture_output=True, text=True, timeout=60)

    def state():
        result = quorvin("status", "--json")
        return json.loads(result.stdout)["state"] if result.returncode == 0 else None

    def parked():
        db = sqlite3.connect(f"file:{os.path.join(data, 'quorvin.db')}?mode=ro", uri=True)
        try:
            return [row[0] for row in db.execute("SELECT text FROM parking_lot_items ORDER BY timestamp")]
        finally:
            db.close()

    programs = []
    try:
        # A status bar's follower started before any program: it says so, then follows the
        # program that starts, and says so again when that one quits.
        follower = Program([args.quorvin, "status", "--follow"], env)
        programs.append(follower)
        check(wait_until(lambda: follower.saw("Quorvin is not running")) is True,
              "status --follow with nothing running says so and keeps waiting")
        check(follower.process.poll() is None, "without ending")

        first = Program([args.quorvin, "park", "first thought"], env)
        programs.append(first)
        check(wait_until(lambda: first.saw("Quorvin initialized successfully")) is True,
              "`quorvin park` with nothing running starts the program")
        check(wait_until(lambda: first.saw("[Shell] Parked a thought from the command line")) is True,
              "which parks the thought itself")
        check(wait_until(lambda: state() == "not-calibrated") is True, "status --json reaches it without a bus")
        mode = os.stat(socket_file).st_mode & 0o777
        check(mode == 0o600, f"its socket is the user's alone ({oct(mode)})")

        result = quorvin("park", "second thought")
        check(result.returncode == 0 and result.stdout == "", f"a second park is answered ({result.returncode})")
        check(parked() == ["first thought", "second thought"], f"both thoughts are stored ({parked()})")
        result = quorvin("--capture")
        check(result.returncode == 0, "--capture is answered")
        check(wait_until(lambda: first.saw("[Shell] Capture: the parking lot takes the keyboard")) is True,
              "and the running program opens the capture")
        check(quorvin("show").returncode == 0, "show is answered")
        second = quorvin()
        check(second.returncode == 0 and "already running" in second.stdout,
              f"a plain second launch ends at once ({second.stdout.strip()})")

        check(wait_until(lambda: follower.saw("Calibrate today")) is True, "the follower picks the program up")
        first.stop()
        check(wait_until(lambda: follower.count("Quorvin is not running") == 2) is True,
              "and says when it has quit")
        result = quorvin("status")
        check(result.returncode == 0 and result.stdout == "Quorvin is not running\n",
              f"after a clean quit status says so ({result.stdout.strip()})")
        check(not os.path.exists(socket_file), "and the socket is gone")

        killed = Program([args.quorvin], env)
        programs.append(killed)
        check(wait_until(lambda: state() == "not-calibrated") is True, "a plain start answers too")
        killed.stop(signal.SIGKILL)
        check(os.path.exists(socket_file), "kill -9 leaves the socket file behind")
        result = quorvin("status", "--json")
        check(result.returncode == 0 and json.loads(result.stdout)["state"] == "not-running",
              f"which answers nobody: not running ({result.stdout.strip()})")

        third = Program([args.quorvin, "show"], env)
        programs.append(third)
        check(wait_until(lambda: state() == "not-calibrated") is True,
              "the next command starts a program that takes the socket over")
    finally:
        for program in programs:
            program.stop()
        if failures:
            for program in programs:
                print("--- program output ---")
                program.dump()
        shutil.rmtree(home, ignore_errors=True)
    print("FAILED" if failures else "PASSED", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
