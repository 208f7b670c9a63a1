#!/usr/bin/env bash
# The package's maintainer script on a lab machine, with the system's tools
# replaced by recorders: it makes the group pidlab once, lists the limits
# file as a conffile, and stays quiet where udev is installed but not
# running (an image build, a chroot), as on a machine without udev.
# usage: check_postinst.sh DATA_DIR
set -uo pipefail
data=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# udevadm as it answers when its daemon is not running.
cat >"$work/bin/udevadm" <<'EOS'
#!/bin/sh
echo "udevadm $*" >>"$LOG"
echo "Failed to send reload request: No such file or directory" >&2
exit 1
EOS
cat >"$work/bin/groupadd" <<'EOS'
#!/bin/sh
echo "groupadd $*" >>"$LOG"
EOS
# getent knows the groups in $GROUPS_KNOWN only.
cat >"$work/bin/getent" <<'EOS'
#!/bin/sh
[ "$1" = group ] && echo " $GROUPS_KNOWN " | grep -q " $2 "
EOS
chmod +x "$work/bin/"*

run() {  # GROUPS_KNOWN, then the postinst's arguments; prints what it said
  local known=$1
  shift
  : >"$work/log"
  LOG=$work/log GROUPS_KNOWN=$known PATH="$work/bin:$PATH" sh "$data/postinst" "$@" 2>&1
}

said=$(run "plugdev" configure) || fail "postinst configure exits with $?"
[ -z "$said" ] || fail "postinst is not quiet where udev does not run: '$said'"
grep -qx "groupadd --system pidlab" "$work/log" || fail "postinst does not make the group pidlab: $(cat "$work/log")"
if [ ! -S /run/udev/control ] && grep -q udevadm "$work/log"; then
  fail "postinst calls udevadm where udev does not run"
fi

said=$(run "plugdev pidlab" configure) || fail "postinst configure on an upgrade exits with $?"
[ -z "$said" ] || fail "postinst on an upgrade says '$said'"
if grep -q groupadd "$work/log"; then fail "postinst makes the group pidlab again"; fi

said=$(run "" abort-upgrade) || fail "postinst abort-upgrade exits with $?"
if grep -q groupadd "$work/log"; then fail "postinst abort-upgrade makes a group"; fi

grep -qx "/etc/security/limits.d/pidlab.conf" "$data/conffiles" || fail "the limits file is not a conffile"
sh -n "$data/postinst" || fail "postinst is not valid sh"

[ $failures -eq 0 ] && echo "postinst: group made once, quiet without udev"
exit $((failures > 0))
