#!/usr/bin/env bash
# Proves the README's two commands on a fresh, stock Debian as an ordinary user:
# builds a minimal Debian root (debootstrap --variant=minbase with only git,
# make, sudo and ca-certificates), creates a user with sudo, clones this
# checkout's HEAD into its home, and runs `make run` (until its headless
# screenshot is saved) and then `make test` as that user.
#
#   sudo scripts/check-fresh-root.sh SUITE [ROOT]      SUITE: bookworm or trixie
#
# Results go to out/fresh-root/SUITE/: each command's log, the screenshot
# `make run` saved, and summary.txt with the times and the outcome. ROOT
# (default /var/tmp/quorvin-fresh-SUITE, made anew each run) is left in place
# for a look afterwards; FRESH_ROOT_KEEP=1 reuses an existing ROOT's base
# system instead of bootstrapping it again (the checkout and the user's home
# are always new).
#
# Needs root, debootstrap and the Debian mirror (MIRROR, default
# http://deb.debian.org/debian); the user's commands download about 1.5 GB of
# packages. The root is entered in a mount and PID namespace of its own with
# pivot_root rather than chroot: WebKit's web-process sandbox (bubblewrap)
# cannot create its user namespaces inside a chroot. The root trusts the same
# certificate authorities as this machine, so that apt and npm reach the
# archives exactly as they do here.
set -euo pipefail

suite="${1:-}"
case "$suite" in
  bookworm | trixie) ;;
  *) echo "usage: sudo $0 bookworm|trixie [ROOT]" >&2; exit 2 ;;
esac
[[ $(id -u) -eq 0 ]] || { echo "check-fresh-root: needs root (debootstrap, namespaces)" >&2; exit 2; }

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
root="$(realpath -m "${2:-/var/tmp/quorvin-fresh-$suite}")"
mirror="${MIRROR:-http://deb.debian.org/debian}"
out="$here/out/fresh-root/$suite"
user=tester
uid=1000
run_timeout="${FRESH_ROOT_RUN_TIMEOUT:-3600}"
test_timeout="${FRESH_ROOT_TEST_TIMEOUT:-5400}"

rm -rf "$out"
mkdir -p "$out"
log() { echo "check-fresh-root[$suite]: $*" | tee -a "$out/summary.txt"; }

started=$(date +%s)
if [[ "${FRESH_ROOT_KEEP:-0}" == 1 && -x "$root/usr/bin/apt-get" ]]; then
  log "reusing the base system in $root"
else
  command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap
  rm -rf "$root"
  log "bootstrapping a minimal $suite into $root"
  debootstrap --variant=minbase --include=git,make,sudo,ca-certificates "$suite" "$root" "$mirror" \
    >"$out/debootstrap.log" 2>&1 || { log "FAIL: debootstrap (see $out/debootstrap.log)"; exit 1; }
fi

# The archive areas a stock installation has: the release, its updates and its
# security updates (which carry the current WebKitGTK).
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb ${SECURITY_MIRROR:-http://deb.debian.org/debian-security} $suite-security main
EOF

# The same certificate authorities as this machine: each certificate of its
# bundle as a local authority, which the root's own bundle then includes.
rm -rf "$root/usr/local/share/ca-certificates/host"
mkdir -p "$root/usr/local/share/ca-certificates/host"
awk -v dir="$root/usr/local/share/ca-certificates/host" '
  /-----BEGIN CERTIFICATE-----/ { n++; file = sprintf("%s/host-%04d.crt", dir, n) }
  file { print > file }
  /-----END CERTIFICATE-----/ { close(file); file = "" }' /etc/ssl/certs/ca-certificates.crt
chroot "$root" update-ca-certificates >/dev/null 2>&1
cp /etc/resolv.conf "$root/etc/resolv.conf"
echo "quorvin-fresh-$suite" >"$root/etc/hostname"
grep -q "quorvin-fresh-$suite" "$root/etc/hosts" 2>/dev/null ||
  echo "127.0.1.1 quorvin-fresh-$suite" >>"$root/etc/hosts"

# An ordinary user, as the installer makes one: bash, /etc/skel's start-up
# files, in the sudo group. sudo asks no password, so that the commands can run
# unattended; they use it for apt-get only.
chroot "$root" userdel -r "$user" >/dev/null 2>&1 || true
chroot "$root" useradd --create-home --uid "$uid" --shell /bin/bash --groups sudo "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
chmod 0440 "$root/etc/sudoers.d/$user"

# A clean clone of what is committed here.
git clone --quiet --no-local "$here" "$root/home/$user/quorvin"
chroot "$root" chown -R "$user:$user" "/home/$user/quorvin"
commit="$(git -C "$here" rev-parse --short HEAD)"
log "cloned $commit into /home/$user/quorvin"

# What the user's session would have from a desktop log-in: a runtime folder,
# and (only if this machine sets it for Node) the same extra authorities.
exports="export XDG_RUNTIME_DIR=/run/user/$uid;"
[[ -n "${NODE_EXTRA_CA_CERTS:-}" ]] && exports+=" export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt;"

cat >"$root/usr/local/sbin/quorvin-fresh-session" <<EOF
#!/bin/bash
# Runs inside the root's namespaces: the user's two commands, each logged.
set -u
mkdir -p -m 0700 /run/user/$uid && chown $user:$user /run/user/$uid
# A login shell, as a terminal on the desktop would start: ~/.profile and all.
as_user() { runuser -l $user -c "$exports cd ~/quorvin && \$1"; }
status=0
start=\$(date +%s)
# make run stays with the program until stopped: wait for its screenshot, then stop it.
as_user 'exec make run' >/results/make-run.log 2>&1 &
runner=\$!
result="timed out after ${run_timeout}s"
for ((i = 0; i < $run_timeout; i++)); do
  if grep -q "run-desktop: screenshot of the virtual display saved to" /results/make-run.log; then result=pass; break; fi
  kill -0 \$runner 2>/dev/null || { result="ended before its screenshot"; break; }
  sleep 1
done
pkill -TERM -u $user -f 'scripts/run-desktop' 2>/dev/null
for ((i = 0; i < 30; i++)); do kill -0 \$runner 2>/dev/null || break; sleep 1; done
kill -KILL \$runner 2>/dev/null
cp /home/$user/quorvin/out/quorvin-screenshot.png /results/make-run-screenshot.png 2>/dev/null
echo "make run: \$result (\$((\$(date +%s) - start)) s)" >>/results/summary.txt
[[ \$result == pass ]] || status=1
start=\$(date +%s)
as_user 'timeout $test_timeout make test' >/results/make-test.log 2>&1
code=\$?
echo "make test: \$( ((code == 0)) && echo pass || echo "FAIL (exit \$code)") (\$((\$(date +%s) - start)) s)" >>/results/summary.txt
((code == 0)) || status=1
exit \$status
EOF
chmod 0755 "$root/usr/local/sbin/quorvin-fresh-session"
mkdir -p "$root/results"

log "running the README's two commands as $user (make run, then make test)"
set +e
unshare --mount --pid --fork --propagation private bash -euc '
  root="$1" results="$2"
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount --rbind /sys "$root/sys"
  mount -t tmpfs -o mode=0755 tmpfs "$root/run"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  mount --bind "$results" "$root/results"
  cd "$root"
  mkdir -p .old-root
  pivot_root . .old-root
  cd /
  umount -l /.old-root
  rmdir /.old-root
  exec /usr/local/sbin/quorvin-fresh-session
' _ "$root" "$out"
status=$?
set -e
log "finished in $(($(date +%s) - started)) s: $([[ $status == 0 ]] && echo pass || echo FAIL)"
cat "$out/summary.txt"
exit "$status"
