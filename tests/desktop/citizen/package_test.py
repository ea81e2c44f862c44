#!/usr/bin/env python3
"""The .deb: built with CPack, its contents and declared dependencies read back.

    python3 package_test.py --build BUILD_DIR --with-xvfb scripts/with-xvfb

Builds the package (cmake --build BUILD_DIR --target package), then checks with
dpkg-deb its control fields and file list, and that every shared library the
program needs at run time (ldd) comes from a package the .deb depends on.

Where it may change the system it runs on (root, apt-get present, and CI set or
QUORVIN_TEST_APT_INSTALL=1) it also installs the .deb with apt-get, starts the
installed program on a virtual display, and removes the package again. Without
that permission the install step is reported as skipped, not passed.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

APP_ID = "app.quorvin.desktop"
FILES = {
    "./usr/bin/quorvin",
    f"./usr/share/applications/{APP_ID}.desktop",
    f"./usr/share/metainfo/{APP_ID}.metainfo.xml",
    f"./usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    f"./usr/share/icons/hicolor/48x48/apps/{APP_ID}.png",
    f"./usr/share/icons/hicolor/128x128/apps/{APP_ID}.png",
    f"./usr/share/icons/hicolor/256x256/apps/{APP_ID}.png",
}
# Libraries the program links directly, each of which must be declared.
DIRECT = ["libwebkit2gtk-4.1.so", "libgtk-3.so", "libsqlite3.so", "libayatana-appindicator3.so",
          "libkeybinder-3.0.so", "libX11.so"]

failures = []


def check(condition, message):
    print(f"[{'ok  ' if condition else 'FAIL'}] {message}", flush=True)
    if not condition:
        failures.append(message)
    return condition


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, check=False, **kwargs)


def field(control, name):
    match = re.search(rf"^ ?{name}: (.*)$", control, re.MULTILINE)
    return match.group(1).strip() if match else ""


def depends_packages(depends):
    """Package names of a Depends field (alternatives included)."""
    names = set()
    for clause in depends.split(","):
        for alternative in clause.split("|"):
            alternative = alternative.strip()
            if alternative:
                names.add(re.split(r"[ (:]", alternative, maxsplit=1)[0])
    return names


def owning_package(path):
    out = run("dpkg-query", "-S", path).stdout
    if not out:
        # /lib and /usr/lib are one folder on merged-/usr systems; dpkg knows one name.
        alt = path.replace("/usr/lib/", "/lib/", 1) if path.startswith("/usr/lib/") else path.replace("/lib/", "/usr/lib/", 1)
        out = run("dpkg-query", "-S", alt).stdout
    return out.split(":", 1)[0].strip() if out else None


def package_build_dir(build):
    """Where to build the package: the build itself, unless it accepts WebDriver
    automation (make test builds so), which must never be packaged; then a
    build of its own beside it, from the same sources and UI bundle."""
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        cache = f.read()
    if not re.search(r"^QUORVIN_TEST_AUTOMATION:BOOL=(ON|TRUE|1|YES)$", cache, re.MULTILINE | re.IGNORECASE):
        return build
    source = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", cache, re.MULTILINE).group(1)
    ui = re.search(r"^QUORVIN_UI_DIST:PATH=(.*)$", cache, re.MULTILINE)
    target = os.path.join(build, "package-build")
    print(f"the build accepts automation; packaging from a separate build in {target}", flush=True)
    configure = ["cmake", "-S", source, "-B", target, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                 "-DQUORVIN_TEST_AUTOMATION=OFF", "-DQUORVIN_BUILD_TESTS=OFF", "-DQUORVIN_BUILD_BENCH=OFF"]
    if ui:
        configure.append(f"-DQUORVIN_UI_DIST={ui.group(1)}")
    result = run(*configure)
    if result.returncode != 0:
        print(result.stdout[-4000:], result.stderr[-4000:])
        sys.exit("cannot configure the package build")
    return target


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--with-xvfb", required=True)
    args = parser.parse_args()
    for tool in ("dpkg-deb", "dpkg-shlibdeps", "dpkg-query"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: the .deb can only be built and read where the Debian package tools are")

    build = package_build_dir(args.build)
    for old in glob.glob(os.path.join(build, "quorvin_*.deb")):
        os.remove(old)
    result = run("cmake", "--build", build, "--target", "package", "-j", str(os.cpu_count() or 2))
    if not check(result.returncode == 0, "cmake --build --target package succeeds"):
        print(result.stdout[-4000:], result.stderr[-4000:])
        sys.exit(1)
    debs = glob.glob(os.path.join(build, "quorvin_*.deb"))
    if not check(len(debs) == 1, f"one package is built ({[os.path.basename(d) for d in debs]})"):
        sys.exit(1)
    deb = debs[0]
    arch = run("dpkg", "--print-architecture").stdout.strip()
    check(os.path.basename(deb) == f"quorvin_0.1.0_{arch}.deb", f"it is named quorvin_0.1.0_{arch}.deb")

    control = run("dpkg-deb", "-I", deb).stdout
    check(field(control, "Package") == "quorvin", "Package: quorvin")
    check(field(control, "Version") == "0.1.0", "Version: 0.1.0")
    check(field(control, "Architecture") == arch, f"Architecture: {arch}")
    check(field(control, "Section") == "utils", "Section: utils")
    check("librsvg2-common" in field(control, "Recommends"), "Recommends the SVG loader for the scalable icon")
    depends = field(control, "Depends")
    print(f"Depends: {depends}")
    declared = depends_packages(depends)

    listing = run("dpkg-deb", "-c", deb).stdout
    files = {line.split()[-1] for line in listing.splitlines() if not line.startswith("d")}
    print("files:\n  " + "\n  ".join(sorted(files)))
    check(FILES <= files, f"the package holds the program, its entry, metainfo and icons "
                          f"(missing {sorted(FILES - files)})")
    test_only = sorted(f for f in files if "test" in os.path.basename(f))
    check(not test_only, f"no test program is packaged ({test_only})")
    check(all(f.startswith(("./usr/bin/quorvin", "./usr/share/", "./usr/libexec/quorvin/")) for f in files),
          "everything lives under /usr: the command, its data and private helpers")

    root = tempfile.mkdtemp(prefix="quorvin-deb-")
    try:
        run("dpkg-deb", "-x", deb, root)
        binary = os.path.join(root, "usr/bin/quorvin")
        check(os.access(binary, os.X_OK), "the packaged program is executable")
        file_info = run("file", binary).stdout
        check("not stripped" not in file_info, "the packaged program is stripped")
        check(run("desktop-file-validate", os.path.join(root, f"usr/share/applications/{APP_ID}.desktop")).returncode == 0,
              "the packaged desktop entry validates")
        check(run("appstreamcli", "validate-tree", "--no-net", root).returncode == 0,
              "the packaged tree passes appstreamcli validate-tree")

        # Every library the program loads belongs to a package the .deb declares,
        # directly or (for the libraries those bring) through their own dependencies.
        needed = run("objdump", "-p", binary).stdout
        direct = re.findall(r"NEEDED\s+(\S+)", needed)
        for lib in DIRECT:
            check(any(n.startswith(lib) for n in direct), f"the program links {lib}")
        ldd = run("ldd", binary).stdout
        missing = []
        for name, path in re.findall(r"^\s*(\S+) => (\S+)", ldd, re.MULTILINE):
            if name not in direct:
                continue
            package = owning_package(os.path.realpath(path)) or owning_package(path)
            if package is None or package.split(":")[0] not in declared:
                missing.append(f"{name} ({package})")
        check(not missing, f"each directly linked library's package is in Depends (not declared: {missing})")
    finally:
        shutil.rmtree(root, ignore_errors=True)

    allowed = os.geteuid() == 0 and shutil.which("apt-get") and (
        os.environ.get("CI") or os.environ.get("QUORVIN_TEST_APT_INSTALL") == "1")
    if not allowed:
        print("[skip] apt-get install ./quorvin_*.deb: needs root and CI or QUORVIN_TEST_APT_INSTALL=1; "
              "the install was NOT tried", flush=True)
    elif run("dpkg-query", "-W", "-f=${Status}", "quorvin").stdout.startswith("install ok"):
        print("[skip] a quorvin package is already installed here; not replacing it", flush=True)
    else:
        install_and_start(deb, args.with_xvfb)

    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)
    print("package checks passed")


def install_and_start(deb, with_xvfb):
    apt_env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    result = run("apt-get", "install", "-y", "--no-install-recommends", os.path.abspath(deb), env=apt_env)
    if not check(result.returncode == 0, "apt-get install ./quorvin_*.deb installs it"):
        print(result.stdout[-4000:], result.stderr[-4000:])
        return
    try:
        check(run("dpkg-query", "-W", "-f=${Status}", "quorvin").stdout == "install ok installed",
              "dpkg lists quorvin as installed")
        check(os.path.isfile(f"/usr/share/applications/{APP_ID}.desktop"), "its desktop entry is in place")
        home = tempfile.mkdtemp(prefix="quorvin-deb-home-")
        try:
            # The installed program, on a virtual display, with a scratch home.
            script = ("/usr/bin/quorvin > \"$HOME/out.log\" 2>&1 & pid=$!; "
                      "for i in $(seq 1 600); do grep -q 'Quorvin initialized successfully' \"$HOME/out.log\" && break; "
                      "sleep 0.1; done; kill $pid; wait $pid; cat \"$HOME/out.log\"")
            env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CONFIG_HOME=os.path.join(home, "config"), NO_AT_BRIDGE="1")
            # A private start: no session bus, so no running Quorvin elsewhere is asked instead.
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            started = run(with_xvfb, "--", "bash", "-c", script, env=env)
            if not check("Quorvin initialized successfully" in started.stdout,
                         "the installed /usr/bin/quorvin starts and opens its database"):
                print(started.stdout[-3000:], started.stderr[-3000:])
        finally:
            shutil.rmtree(home, ignore_errors=True)
    finally:
        removed = run("apt-get", "remove", "-y", "--purge", "quorvin", env=apt_env)
        check(removed.returncode == 0, "the package is removed again")


if __name__ == "__main__":
    main()
