#!/usr/bin/env bash
# Window switch -> monitor event latency (p50/p95 over 200 switches) on one
# desktop backend, or, with --cpu, the monitor's CPU time while the windows
# switch every 2 s. Each backend runs in a private session of its own, with
# two terminal windows as the user's applications and their desktop entries
# in a temporary XDG_DATA_DIRS, so the names the monitor reports are the
# entries' names, as in use.
#
#   bench/switch_latency.sh [--cpu SECONDS] [--switches N] BACKEND [BUILD_DIR]
#
# BACKEND is one of: x11 (Xvfb + openbox, xdotool switches), sway (headless
# sway, swaymsg switches), kwin (headless KWin, one-shot KWin scripts switch),
# gnome (headless GNOME Shell with Quorvin's extension, its Activate switches).
# BUILD_DIR is a release build (default
# build-release; `make run` builds one the same way). Another backend is one
# more case below: a session wrapper, two windows, two switch commands.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

if [[ "${1:-}" == --inside ]]; then
  # --inside BACKEND BINARY MODE-ARGS...: runs in the backend's session.
  backend="$2" binary="$3"
  shift 3
  work="$(mktemp -d "${TMPDIR:-/tmp}/switch-latency.XXXXXX")"
  pids=()
  cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
  }
  trap cleanup EXIT
  mkdir -p "$work/share/applications" "$work/data"
  export XDG_DATA_DIRS="$work/share:/usr/local/share:/usr/share" XDG_DATA_HOME="$work/data"
  entry() { # id name window-class
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec=sleep infinity\nStartupWMClass=%s\nTerminal=false\n' \
      "$2" "$3" >"$work/share/applications/$1.desktop"
  }
  entry qvbench-editor "Bench Editor" QvBenchEditor
  entry qvbench-game "Bench Game" QvBenchGame
  deadline=$((SECONDS + 30))
  case "$backend" in
    x11)
      for class in QvBenchEditor QvBenchGame; do
        xterm -class "$class" -title "$class" -geometry 60x10 -e sleep infinity &
        pids+=($!)
      done
      ids=()
      for class in QvBenchEditor QvBenchGame; do
        id=""
        until id="$(xdotool search --class "$class" 2>/dev/null | head -n1)" && [[ -n "$id" ]]; do
          ((SECONDS < deadline)) || { echo "no $class window" >&2; exit 1; }
          sleep 0.1
        done
        ids+=("$id")
      done
      switch_a="xdotool windowactivate ${ids[0]}"
      switch_b="xdotool windowactivate ${ids[1]}"
      ;;
    sway)
      for class in QvBenchEditor QvBenchGame; do
        foot --log-level=warning --app-id="$class" --title="$class" sh -c 'exec sleep 3000' &
        pids+=($!)
      done
      for class in QvBenchEditor QvBenchGame; do
        until swaymsg -t get_tree | grep -q "\"app_id\": \"$class\""; do
          ((SECONDS < deadline)) || { echo "no $class window" >&2; exit 1; }
          sleep 0.1
        done
      done
      switch_a="swaymsg -q '[app_id=\"QvBenchEditor\"] focus'"
      switch_b="swaymsg -q '[app_id=\"QvBenchGame\"] focus'"
      ;;
    kwin)
      # GTK windows (foot crashes on KWin's virtual output); a switch is a
      # one-shot KWin script loaded and started over the session bus, the
      # way any program can activate a window there.
      client="$(dirname "$binary")/quorvin_kwin_test_client"
      [[ -x "$client" ]] || { echo "switch_latency: $client is not built" >&2; exit 1; }
      for class in QvBenchEditor QvBenchGame; do
        "$client" --app-id "$class" --title "$class" >"$work/$class.shown" &
        pids+=($!)
      done
      for class in QvBenchEditor QvBenchGame; do
        until grep -q shown "$work/$class.shown" 2>/dev/null; do
          ((SECONDS < deadline)) || { echo "no $class window" >&2; exit 1; }
          sleep 0.1
        done
        cat >"$work/$class.js" <<JS
var list = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (var i = 0; i < list.length; i++) {
  if (String(list[i].resourceClass).toLowerCase() === "${class,,}") {
    if (workspace.windowList) workspace.activeWindow = list[i]; else workspace.activeClient = list[i];
  }
}
JS
      done
      kwin_call() { echo "dbus-send --session --print-reply=literal --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.$*"; }
      kwin_switch() {
        echo "$(kwin_call unloadScript string:qvbench-switch) >/dev/null; $(kwin_call loadScript string:"$work/$1.js" string:qvbench-switch) >/dev/null && $(kwin_call start) >/dev/null"
      }
      switch_a="$(kwin_switch QvBenchEditor)"
      switch_b="$(kwin_switch QvBenchGame)"
      ;;
    gnome)
      # Quorvin's own installer puts the extension in place, then the shell
      # starts (GNOME loads extensions at start, as at a log-in). GTK windows;
      # a switch is the extension's Activate, called over the session bus.
      client="$(dirname "$binary")/quorvin_gnome_test_window"
      [[ -x "$client" ]] || { echo "switch_latency: $client is not built" >&2; exit 1; }
      "$(dirname "$binary")/quorvin" --install-gnome-extension >/dev/null
      "$QUORVIN_GNOME_START" &
      pids+=($!)
      shell_call() { # method args... -> the reply
        dbus-send --session --print-reply=literal --dest=org.gnome.Shell /app/quorvin/ShellWatch \
          "app.quorvin.ShellWatch1.$@" 2>/dev/null
      }
      until shell_call GetFocus >/dev/null; do
        ((SECONDS < deadline)) || { echo "GNOME Shell did not load the extension" >&2; exit 1; }
        sleep 0.1
      done
      export WAYLAND_DISPLAY="$QUORVIN_GNOME_WAYLAND_DISPLAY"
      # The windows read their stdin until it closes: this script holds it.
      mkfifo "$work/hold"
      exec 3<>"$work/hold"
      handles=()
      for class in QvBenchEditor QvBenchGame; do
        GDK_BACKEND=wayland "$client" --app-id "$class" --title "$class" <&3 >"$work/$class.shown" &
        pids+=($!)
        handle=""
        until handle="$(shell_call ListWindows | tr -s ' \n' ' ' | grep -o "uint64 [0-9]* $class " | awk '{print $2}')" \
            && [[ -n "$handle" ]]; do
          ((SECONDS < deadline)) || { echo "no $class window" >&2; exit 1; }
          sleep 0.1
        done
        handles+=("$handle")
      done
      switch_a="dbus-send --session --print-reply --dest=org.gnome.Shell /app/quorvin/ShellWatch app.quorvin.ShellWatch1.Activate uint64:${handles[0]} >/dev/null"
      switch_b="dbus-send --session --print-reply --dest=org.gnome.Shell /app/quorvin/ShellWatch app.quorvin.ShellWatch1.Activate uint64:${handles[1]} >/dev/null"
      ;;
    *) echo "switch_latency: unknown backend $backend" >&2; exit 2 ;;
  esac
  "$binary" "$@" "Bench Editor" "$switch_a" "Bench Game" "$switch_b"
  exit $?
fi

mode=(latency)
while (($#)); do
  case "$1" in
    --cpu) mode=(cpu --seconds "$2"); shift 2 ;;
    --switches) mode+=(--switches "$2"); shift 2 ;;
    *) break ;;
  esac
done
backend="${1:?usage: switch_latency.sh [--cpu SECONDS] [--switches N] BACKEND [BUILD_DIR]}"
build="$(cd "${2:-build-release}" && pwd)"
binary="$build/switch_latency_bench"
[[ -x "$binary" ]] || { echo "switch_latency: $binary is not built" >&2; exit 2; }
case "$backend" in
  x11) exec "$here/scripts/with-xvfb" -- bash "$here/bench/switch_latency.sh" --inside x11 "$binary" "${mode[@]}" ;;
  sway) exec "$here/scripts/with-sway" -- bash "$here/bench/switch_latency.sh" --inside sway "$binary" "${mode[@]}" ;;
  kwin) exec "$here/scripts/with-kwin" -- bash "$here/bench/switch_latency.sh" --inside kwin "$binary" "${mode[@]}" ;;
  gnome) exec "$here/scripts/with-gnome" -- bash "$here/bench/switch_latency.sh" --inside gnome "$binary" "${mode[@]}" ;;
  *) echo "switch_latency: unknown backend $backend (x11, sway, kwin, gnome)" >&2; exit 2 ;;
esac
