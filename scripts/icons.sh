#!/usr/bin/env bash
# Renders the icon's PNG sizes from its SVG into the hicolor theme layout under
# data/icons. Run after changing the SVG and commit the PNGs with it; the build
# installs the committed files and needs no SVG renderer.
# Needs rsvg-convert (librsvg2-bin) and optipng.
set -euo pipefail
cd "$(dirname "$0")/../data/icons/hicolor"

svg=scalable/apps/pidlab.svg
for size in 16 22 24 32 48 64 128 256; do
  out="${size}x${size}/apps/pidlab.png"
  mkdir -p "$(dirname "$out")"
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$out"
  optipng -quiet -o5 -strip all "$out"
done
