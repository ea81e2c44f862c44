#!/usr/bin/env bash
# Installs a built .deb into a fresh Debian 12 root and starts the installed
# program there on a virtual display: proof that the package's declared
# dependencies are enough on a system that has none of them yet.
#
#   sudo scripts/check-deb-fresh-root.sh build/package-build/quorvin_0.1.0_amd64.deb [ROOT]
#
# Needs root, debootstrap and the Debian mirror (it downloads a minimal system
# and about 250 MB of dependencies), so it is not part of `make test`, whose
# package test installs the .deb on the machine it runs on instead. ROOT
# (default: a new temporary folder) is kept for another run when given.
#
# WebKit's web-process sandbox (bubblewrap) cannot start inside a plain chroot,
# which is not a mount-namespace root; the program is therefore started there
# with WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1. Everything else is as
# installed.
set -euo pipefail
deb="$(realpath "$1")"
root="${2:-}"
if [[ -z "$root" ]]; then
  root="$(mktemp -d /tmp/quorvin-fresh-root.XXXXXX)"
fi
if [[ ! -x "$root/usr/bin/apt-get" ]]; then
  command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
fi
mounted=()
bind() {
  mount "$@"
  mounted=("${@: -1}" "${mounted[@]}")
}
cleanup() {
  # Whatever the check started inside the root ends with it.
  for proc in /proc/[0-9]*; do
    [[ "$(readlink "$proc/root" 2>/dev/null)" == "$root" ]] && kill "${proc#/proc/}" 2>/dev/null || true
  done
  sleep 1
  for target in "${mounted[@]}"; do umount "$target" 2>/dev/null || umount -l "$target" || true; done
}
trap cleanup EXIT
bind -t proc proc "$root/proc"
bind --bind /dev "$root/dev"
bind -t tmpfs tmpfs "$root/dev/shm"
bind --bind /sys "$root/sys"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/quorvin.deb"

chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/quorvin.deb xvfb xauth >/dev/null
echo "installed: $(chroot "$root" dpkg-query -W -f='${Package} ${Version} ${Status}' quorvin)"

status=0
chroot "$root" env HOME=/root XDG_RUNTIME_DIR=/tmp/quorvin-runtime WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 sh -c '
  rm -rf /root/.local/share/app.quorvin.desktop
  mkdir -p -m 700 /tmp/quorvin-runtime
  timeout 45 xvfb-run -a -s "-screen 0 1280x800x24" quorvin > /tmp/quorvin.out 2>&1
  echo "the program ran until stopped (exit $?)"
  cat /tmp/quorvin.out' | tee "$root/tmp/check.log"
for line in "Quorvin initialized successfully" "[App] Badge system initialized"; do
  if grep -qF "$line" "$root/tmp/check.log"; then
    echo "ok: \"$line\""
  else
    echo "FAIL: \"$line\" never appeared" >&2
    status=1
  fi
done
exit "$status"
