#!/usr/bin/env bash
# The built package sets up a lab machine: the limits file in /etc as a
# conffile (and nothing else in /etc that is not), granting the group pidlab
# real-time priority, the executable postinst that makes the group, the udev
# rule.
# usage: check_deb.sh PACKAGE.deb   (run by make deb)
set -uo pipefail
deb=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
control=$(mktemp -d)
trap 'rm -rf "$control"' EXIT
dpkg-deb -e "$deb" "$control" || fail "dpkg-deb cannot read $deb"
files=$(dpkg-deb -c "$deb")
for f in ./etc/security/limits.d/pidlab.conf ./usr/lib/udev/rules.d/60-pidlab-boards.rules \
         ./usr/share/doc/pidlab/guide.html ./usr/bin/pidlab-k8055 ./usr/bin/pidlab-vm167 ./usr/bin/pidlab-sim; do
  grep -q " $f\$" <<<"$files" || fail "$f is not in the package"
done
grep -qx "/etc/security/limits.d/pidlab.conf" "$control/conffiles" 2>/dev/null || fail "the limits file is not a conffile"
# Every file in /etc is the administrator's: a conffile, or dpkg overwrites
# an edited one at the next upgrade.
for f in $(awk '$NF ~ /^\.\/etc\/.*[^\/]$/ {print substr($NF, 2)}' <<<"$files"); do
  grep -qx "$f" "$control/conffiles" 2>/dev/null || fail "$f is in /etc but not a conffile"
done
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./etc/security/limits.d/pidlab.conf 2>/dev/null |
  grep -q "^@pidlab - rtprio [0-9]" || fail "the packaged limits file grants the group pidlab no rtprio"
grep -q "groupadd --system pidlab" "$control/postinst" 2>/dev/null || fail "the postinst makes no group pidlab"
[ -x "$control/postinst" ] || fail "the postinst is not executable"
[ $failures -eq 0 ] && echo "package: limits file (conffile), group pidlab, udev rule, programs and guide"
exit $((failures > 0))
