#!/usr/bin/env bash
# Every option and every setting name that `pidlab-sim --help` lists must have
# an entry of its own in the manual page: a tagged paragraph (.TP) whose tag
# names it. Fails with the names that have none.
# usage: check_sim_manpage.sh PIDLAB_SIM MANPAGE
set -euo pipefail
sim=$1
page=$2

help=$("$sim" --help)

# Options: words that begin with one or two dashes and a letter, where the
# help writes them (after a blank, "[" or ",").
options=$(grep -oE '(^|[[:space:][,])--?[A-Za-z][A-Za-z0-9-]*' <<<"$help" |
          sed -E 's/^[[:space:][,]*//' | sort -u)

# Settings: the names on the "reals", "integers", "flags" and "commands" lines
# and their continuation lines, without the remarks in parentheses and the
# "=1" of the commands.
settings=$(awk '
  /^  (reals|integers|flags|commands) / { in_list = 1; sub(/^  [a-z]+ /, ""); print; next }
  in_list && /^           +[^ ]/ { print; next }
  { in_list = 0 }' <<<"$help" |
  sed -E 's/\([^)]*\)//g; s/=[^[:space:]]*//g' | tr -s '[:space:]' '\n' | grep -v '^$' | sort -u)

# Tags of the page: the line after each .TP, with troff escapes and quotes
# taken out, split into words.
tags=$(awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$page" |
       sed -E 's/^\.[A-Z]+[[:space:]]*//; s/\\-/-/g; s/\\f[BIRP]//g; s/"//g; s/[,=]/ /g' |
       tr -s '[:space:]' '\n' | grep -v '^$' | sort -u)

missing=()
for name in $options $settings; do
  grep -qxF -- "$name" <<<"$tags" || missing+=("$name")
done

echo "options in --help: $(echo $options)"
echo "settings in --help: $(echo $settings)"
if [ ${#missing[@]} -gt 0 ]; then
  for name in "${missing[@]}"; do
    echo "pidlab-sim --help lists '$name' but $page has no .TP entry for it" >&2
  done
  exit 1
fi
