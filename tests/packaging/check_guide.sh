#!/usr/bin/env bash
# The user guide's pictures: every one it shows is in docs/images, is a PNG,
# and stays under 150 KB (scripts/screenshots.sh reduces them to that).
# usage: check_guide.sh DOCS_DIR
set -euo pipefail
docs=$1
max_bytes=$((150 * 1024))
status=0
shown=$(grep -oE '\]\(images/[^)]+\)' "$docs/guide.md" | sed -E 's/^\]\(//; s/\)$//' | sort -u)
[ -n "$shown" ] || { echo "the guide shows no picture" >&2; exit 1; }
for image in $shown; do
  file=$docs/$image
  if [ ! -f "$file" ]; then
    echo "the guide shows $image, which is not in $docs" >&2; status=1; continue
  fi
  [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "$image is not a PNG" >&2; status=1; }
  size=$(stat -c %s "$file")
  [ "$size" -le "$max_bytes" ] || { echo "$image is $size bytes, over 150 KB" >&2; status=1; }
done
for file in "$docs"/images/*.png; do
  grep -qF "images/$(basename "$file")" "$docs/guide.md" || echo "note: $(basename "$file") is not shown in the guide"
done
exit $status
