#!/usr/bin/env bash
# The package on a fresh minimal Debian 12 (debootstrap --variant=minbase) in
# a chroot, as a school's technician installs it: with and without
# Recommends, on a system where udev is installed but not running. After
# each install: the group pidlab, the limits file, a quiet postinst, the
# programs start and find their libraries; after `apt purge pidlab` (once
# after `apt remove pidlab`) and `apt autoremove` the system holds the
# packages it held before.
# With --source SRC it then follows the README's first lines as root on that
# system, where there is no sudo: apt-get install git make, a clone of SRC,
# make deps.
# usage: check_fresh_system.sh PACKAGE.deb [--source SRC]   (as root; make deb-check)
# BASE_DIR (default build/deb-check/bookworm) keeps the bootstrapped system
# between runs; MIRROR is the Debian mirror debootstrap uses.
set -uo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: a fresh system in a chroot needs root (run: make deb-check)"
  exit 0
fi
if ! command -v debootstrap >/dev/null; then
  echo "SKIPPED: debootstrap is not installed (make deb-check installs it)"
  exit 0
fi

deb=$(realpath "$1")
shift
source_dir=
if [ "${1:-}" = --source ]; then
  source_dir=$(realpath "$2")
fi
base=${BASE_DIR:-build/deb-check/bookworm}
mirror=${MIRROR:-http://deb.debian.org/debian}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if [ ! -x "$base/usr/bin/apt-get" ]; then
  echo "== debootstrap --variant=minbase bookworm into $base"
  mkdir -p "$(dirname "$base")"
  rm -rf "$base"
  debootstrap --variant=minbase bookworm "$base" "$mirror" >"$base.log" 2>&1 ||
    { echo "debootstrap failed (see $base.log)" >&2; exit 1; }
fi

root=$(mktemp -d /var/tmp/pidlab-fresh.XXXXXX)
cleanup() {
  umount "$root/proc" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
cp -a "$base/." "$root/"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/"
pkg=/tmp/$(basename "$deb")

# A command in the fresh system, as root with a clean environment and no
# display.
in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
installed() { in_root dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}' | sort; }

echo "== udev installed, not running"
in_root apt-get update -qq >/dev/null || fail "apt-get update in the fresh system"
in_root apt-get install -y -qq --no-install-recommends udev >/dev/null 2>&1 || fail "cannot install udev"
[ -S "$root/run/udev/control" ] && fail "udev runs in the chroot: the quiet postinst is not checked"
before=$(installed)

check_installed() {  # the case's name
  local case=$1
  in_root getent group pidlab >/dev/null || fail "$case: no group pidlab"
  local gid
  gid=$(in_root getent group pidlab | cut -d: -f3)
  [ -n "$gid" ] && [ "$gid" -lt 1000 ] || fail "$case: group pidlab is not a system group (gid $gid)"
  grep -q "^@pidlab - rtprio" "$root/etc/security/limits.d/pidlab.conf" 2>/dev/null ||
    fail "$case: no real-time line for @pidlab in /etc/security/limits.d/pidlab.conf"
  local said
  said=$(in_root /var/lib/dpkg/info/pidlab.postinst configure 2>&1) || fail "$case: postinst configure exits with $?"
  [ -z "$said" ] || fail "$case: postinst says '$said' where udev does not run"
  for p in pidlab-sim pidlab-k8055 pidlab-vm167; do
    local missing
    missing=$(in_root ldd "/usr/bin/$p" | grep "not found")
    [ -z "$missing" ] || fail "$case: $p misses libraries: $missing"
    in_root "$p" --version | grep -q "[0-9]\.[0-9]" || fail "$case: $p --version"
  done
  local lines
  lines=$(in_root pidlab-sim --ticks 300 --at 100 ref=2 | wc -l)
  [ "${lines:-0}" -ge 300 ] || fail "$case: pidlab-sim --ticks 300 wrote $lines lines"
  in_root pidlab-k8055 >"$root/tmp/window.out" 2>&1
  local rc=$?
  [ $rc -eq 1 ] && grep -qi "display" "$root/tmp/window.out" ||
    fail "$case: pidlab-k8055 without a display: exit $rc, '$(cat "$root/tmp/window.out")'"
}

purge_and_compare() {  # the case's name, then "remove" to remove before the purge
  local case=$1
  if [ "${2:-}" = remove ]; then
    in_root apt remove -y pidlab >"$root/tmp/remove.log" 2>&1 || fail "$case: apt remove pidlab: $(tail -3 "$root/tmp/remove.log")"
    [ -e "$root/etc/security/limits.d/pidlab.conf" ] || fail "$case: apt remove takes the limits file"
    ls "$root"/usr/bin/pidlab-* >/dev/null 2>&1 && fail "$case: programs stay after apt remove"
  fi
  in_root apt purge -y pidlab >"$root/tmp/purge.log" 2>&1 || fail "$case: apt purge pidlab: $(tail -3 "$root/tmp/purge.log")"
  in_root apt autoremove -y >"$root/tmp/autoremove.log" 2>&1 || fail "$case: apt autoremove: $(tail -3 "$root/tmp/autoremove.log")"
  local state
  state=$(in_root dpkg-query -W -f='${db:Status-Abbrev}' pidlab 2>/dev/null)
  [ -z "$state" ] || [ "${state:0:1}" = u ] || [ "${state:0:2}" = pn ] || fail "$case: pidlab left in state '$state' after the purge"
  [ -e "$root/etc/security/limits.d/pidlab.conf" ] && fail "$case: the limits file stays after the purge"
  ls "$root"/usr/bin/pidlab-* >/dev/null 2>&1 && fail "$case: programs stay after the purge"
  local extra
  extra=$(comm -3 <(echo "$before") <(installed) | tr -s ' \t\n' ' ')
  [ -z "${extra// /}" ] || fail "$case: after purge and autoremove the installed packages differ: $extra"
}

for case in no-recommends recommends; do
  opts=()
  [ $case = no-recommends ] && opts=(--no-install-recommends)
  echo "== apt install ${opts[*]} $pkg"
  if in_root apt install -y "${opts[@]}" "$pkg" >"$root/tmp/install.log" 2>&1; then
    # What the package's own configure step says: the lines after "Setting
    # up pidlab" up to the next package's step.
    noise=$(awk '/^Setting up pidlab /{on=1; next} /^(Setting up|Processing triggers) /{on=0} on' "$root/tmp/install.log")
    [ -z "$noise" ] || fail "$case: the package's configure step says: $noise"
    echo "   $(grep -oE "[0-9]+ newly installed" "$root/tmp/install.log") ($case)"
    check_installed $case
    # Without Recommends the package is removed first and purged after.
    purge_and_compare $case "$([ $case = no-recommends ] && echo remove)"
  else
    fail "$case: apt install: $(tail -5 "$root/tmp/install.log")"
  fi
done

if [ -n "$source_dir" ]; then
  echo "== the README's first lines as root without sudo"
  in_root sh -c 'command -v sudo' >/dev/null && fail "the fresh system has sudo: the check means nothing"
  git clone -q --bare "$source_dir" "$root/tmp/pidlab.git" || fail "cannot clone $source_dir"
  if in_root sh -c 'cd /root && apt-get install -y git make && git clone /tmp/pidlab.git pidlab && cd pidlab && make deps' \
    >"$root/tmp/readme.log" 2>&1; then
    again=$(in_root sh -c 'cd /root/pidlab && make deps' 2>&1)
    [ -z "$again" ] || fail "make deps a second time says: $again"
  else
    fail "the README's first lines as root: $(tail -5 "$root/tmp/readme.log")"
  fi
fi

[ $failures -eq 0 ] && echo "fresh Debian 12: the package with and without Recommends, group, limits file, quiet postinst, programs start, clean purge"
[ $failures -eq 0 ] && [ -n "$source_dir" ] && echo "fresh Debian 12: the README's first lines as root, without sudo"
exit $((failures > 0))
