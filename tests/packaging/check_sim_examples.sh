#!/usr/bin/env bash
# Every pidlab-sim command the manual page and the user guide show runs as
# shown and judges what its text says: exit status 0, and a --stepinfo
# example finds a reference step (not a step test, not a window too short).
# The commands run in order in one scratch directory that holds the files
# they name: a parameter set lab3.txt and a class's step tests in steptests/.
# usage: check_sim_examples.sh PIDLAB_SIM MANPAGE GUIDE STEPTEST_FILE
set -euo pipefail
sim=$(realpath "$1")
page=$(realpath "$2")
guide=$(realpath "$3")
steptest=$(realpath "$4")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/steptests"
ln -s "$sim" "$work/bin/pidlab-sim"
printf 'K 1.5\nTi 3\ntau 0.25\n' > "$work/lab3.txt"
cp "$steptest" "$work/steptests/a.txt"
sed 's/\./,/g' "$steptest" > "$work/steptests/comma.txt"

# The manual page: each .EX ... .EE block is one script, troff's \- a dash.
# The guide: each indented line that starts a pidlab-sim command or loop.
examples=()
block=
while IFS= read -r line; do
  if [ "$line" = .EE ]; then
    examples+=("$block"); block=
  else
    block+="$line"$'\n'
  fi
done < <(sed -n '/^\.EX/,/^\.EE/{/^\.EX/d;p}' "$page" | sed 's/\\-/-/g')
while IFS= read -r line; do examples+=("$line"); done < <(
  grep -E '^    (pidlab-sim |for )' "$guide" | sed 's/^    //')
[ ${#examples[@]} -ge 8 ] || { echo "only ${#examples[@]} examples found" >&2; exit 1; }

status=0
for example in "${examples[@]}"; do
  if ! out=$(cd "$work" && PATH="$work/bin:$PATH" bash -e -o pipefail -c "$example" 2>&1); then
    echo "failed: $example" >&2; echo "$out" | tail -5 >&2; status=1; continue
  fi
  if [[ $example == *--stepinfo* ]] &&
     { ! grep -q '^step 1 at t = .*: ref ' <<<"$out" || grep -q 'window too short\|no reference' <<<"$out"; }; then
    echo "judges no reference step: $example" >&2; echo "$out" | head -5 >&2; status=1
  fi
  echo "ok: ${example%%$'\n'*}"
done
exit $status
