#!/usr/bin/env bash
# A window program without a display says so and exits with 1: none named in
# the environment, and one named that is not there.
# usage: check_no_display.sh PROGRAM
set -uo pipefail
program=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

check() {
  local what=$1
  shift
  local err code
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" "$program" 2>&1 >/dev/null)
  code=$?
  [ "$code" -eq 1 ] || fail "$what: exit status $code, not 1 ($err)"
  grep -q "no display" <<<"$err" || fail "$what: says '$err', not 'no display'"
  if grep -q "Reinstalling" <<<"$err"; then fail "$what: still the toolkit's advice to reinstall"; fi
}

check "no display named"
check "a display that is not there" DISPLAY=:97 XDG_RUNTIME_DIR=/nonexistent
check "a Wayland display that is not there" WAYLAND_DISPLAY=nowhere-0 XDG_RUNTIME_DIR=/nonexistent QT_QPA_PLATFORM=wayland
[ $failures -eq 0 ] && echo "no display: said, exit 1"
exit $((failures > 0))
