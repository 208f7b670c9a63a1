#!/usr/bin/env bash
# The built package sets up a lab machine: the limits file in /etc as a
# conffile, the postinst that makes the group pidlab, the udev rule.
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
grep -q "groupadd --system pidlab" "$control/postinst" 2>/dev/null || fail "the postinst makes no group pidlab"
[ $failures -eq 0 ] && echo "package: limits file (conffile), group pidlab, udev rule, programs and guide"
exit $((failures > 0))
