#!/usr/bin/env bash
# Renders each manual page with man-db and groff's warnings on; any warning
# (a bad macro, a line that does not fit, an unknown escape) fails.
# usage: check_manpages.sh PAGE...
set -euo pipefail
status=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || {
    echo "$page: man failed" >&2
    status=1
  }
  if [ -n "$warnings" ]; then
    echo "$page:" >&2
    echo "$warnings" >&2
    status=1
  fi
done
exit $status
