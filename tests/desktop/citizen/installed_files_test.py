#!/usr/bin/env python3
"""What `cmake --install` puts on the system, read back the way a desktop does.

Installs the build into a scratch root (DESTDIR, prefix /usr) and checks:
that the program's own files are there and no test program is; the desktop entry with desktop-file-validate; the AppStream
metainfo with appstreamcli validate and validate-tree (which also checks that
the entry, the launchable and the icon agree); the icons at their sizes; and
that the entry's Icon and StartupWMClass name what the program uses.
"""

import argparse
import configparser
import os
import shutil
import struct
import subprocess
import sys
import tempfile

APP_ID = "app.quorvin.desktop"
EXPECTED = {
    "usr/bin/quorvin",
    f"usr/share/applications/{APP_ID}.desktop",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    f"usr/share/icons/hicolor/48x48/apps/{APP_ID}.png",
    f"usr/share/icons/hicolor/128x128/apps/{APP_ID}.png",
    f"usr/share/icons/hicolor/256x256/apps/{APP_ID}.png",
}

failures = []


def check(condition, message):
    print(f"[{'ok  ' if condition else 'FAIL'}] {message}", flush=True)
    if not condition:
        failures.append(message)
    return condition


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, check=False, **kwargs)


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", header[16:24])


def installed_files(root):
    found = set()
    for folder, _, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    for tool in ("desktop-file-validate", "appstreamcli"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed (scripts/install-deps.sh installs it)")

    root = tempfile.mkdtemp(prefix="quorvin-install-")
    try:
        env = dict(os.environ, DESTDIR=root)
        result = run("cmake", "--install", args.build, "--prefix", "/usr", env=env)
        if not check(result.returncode == 0, "cmake --install succeeds"):
            print(result.stdout, result.stderr)
            return
        files = installed_files(root)
        check(EXPECTED <= files, f"the program, its entry, metainfo and icons are installed "
                                 f"(missing {sorted(EXPECTED - files)})")
        # Other areas install their own files (the browser companion); test
        # programs never go with them.
        test_only = sorted(f for f in files if "test" in os.path.basename(f))
        check(not test_only, f"no test program is installed ({test_only})")
        check(not any(f.startswith("usr/bin/") and f != "usr/bin/quorvin" for f in files),
              f"quorvin is the only command installed ({sorted(f for f in files if f.startswith('usr/bin/'))})")
        check(os.access(os.path.join(root, "usr/bin/quorvin"), os.X_OK), "the program is executable")

        entry = os.path.join(root, f"usr/share/applications/{APP_ID}.desktop")
        result = run("desktop-file-validate", entry)
        check(result.returncode == 0 and not result.stdout.strip(),
              f"desktop-file-validate accepts the entry {result.stdout.strip()}")
        parsed = configparser.ConfigParser(interpolation=None)
        parsed.optionxform = str
        parsed.read(entry)
        group = parsed["Desktop Entry"]
        check(group.get("Name") == "Quorvin", "Name=Quorvin")
        check(group.get("Categories") == "Utility;", "Categories=Utility;")
        check(group.get("Exec") == "quorvin", "Exec runs the installed program")
        check(group.get("Icon") == APP_ID, "the entry's icon is the installed icon's name")
        # GTK names the window's class after the program name the program sets
        # (g_set_prgname("quorvin")); the window test reads the real WM_CLASS.
        check(group.get("StartupWMClass") == "quorvin", "StartupWMClass=quorvin")

        metainfo = os.path.join(root, f"usr/share/metainfo/{APP_ID}.metainfo.xml")
        result = run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo)
        check(result.returncode == 0, f"appstreamcli validate accepts the metainfo\n{result.stdout}{result.stderr}")
        result = run("appstreamcli", "validate-tree", "--no-net", root)
        check(result.returncode == 0, f"appstreamcli validate-tree accepts the installed tree\n{result.stdout}{result.stderr}")

        for size in (48, 128, 256):
            path = os.path.join(root, f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png")
            check(png_size(path) == (size, size), f"the {size} px icon is {size} x {size} ({png_size(path)})")
        with open(os.path.join(root, f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg")) as f:
            svg = f.read()
        check("<svg" in svg and 'viewBox="0 0 128 128"' in svg, "the scalable icon is an SVG with its own view box")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)
    print("installed files check out")


if __name__ == "__main__":
    main()
