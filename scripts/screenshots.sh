#!/usr/bin/env bash
# Takes the user guide's pictures of the real window: starts pidlab-k8055 from
# a build folder on a private Xvfb display, drives it with mouse clicks and
# typing as a student would (xdotool), and writes PNGs to docs/images.
# Each picture is reduced to a palette until it is under 150 KB.
#
# usage: scripts/screenshots.sh [BUILD_DIR]   (default build/release)
# Needs: Xvfb, xdotool, import and convert (imagemagick), optipng.
#
# The window's controls have fixed places (the layout at 96 dpi), so the
# clicks below use the places of the layout, relative to the window.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
program=$build/app/pidlab-k8055
out=$root/docs/images
max_bytes=$((150 * 1024))

for tool in Xvfb xdotool import convert optipng; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (make screenshots installs it)" >&2; exit 2; }
done
[ -x "$program" ] || { echo "screenshots: no $program; build first (make release)" >&2; exit 2; }
mkdir -p "$out"

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private display; Xvfb names the free number it took.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screenshots: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")

# The same look on every machine: Qt's own style, 96 dpi, the point as decimal
# separator, no desktop theme and no settings of the person running this.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= QT_STYLE_OVERRIDE=Fusion
export QT_SCALE_FACTOR=1 QT_FONT_DPI=96 QT_AUTO_SCREEN_SCALE_FACTOR=0
export HOME=$work XDG_CONFIG_HOME=$work/config

"$program" >"$work/app.log" 2>&1 &
app_pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name 'PID-regulator' | head -1) || {
  echo "screenshots: the window did not appear" >&2
  cat "$work/app.log" >&2
  exit 1
}
sleep 1

# --- driving the window -----------------------------------------------------

click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.3; }
right_click() { xdotool mousemove --window "$win" "$1" "$2" click 3; sleep 0.5; }
# Types a value into the edit field whose centre is at x, y (red: typed, not
# yet applied).
type_into() {
  click "$1" "$2"
  xdotool key --window "$win" ctrl+a
  xdotool type --window "$win" --delay 40 "$3"
  sleep 0.3
}

# Writes the window (or one top-level window given by id), or a crop of it
# given as WxH+X+Y, to docs/images/NAME.png, small enough for the repository.
shoot() {
  local name=$1 crop=${2:-} id=${3:-$win}
  local file=$out/$name.png raw=$work/$name.png
  import -window "$id" "png:$raw"
  if [ -n "$crop" ]; then convert "$raw" -crop "$crop" +repage "png:$raw"; fi
  cp "$raw" "$file"
  optipng -quiet -o2 -strip all "$file"
  for colours in 256 128 64; do
    [ "$(stat -c %s "$file")" -le "$max_bytes" ] && break
    convert "$raw" -dither None -colors "$colours" "PNG8:$file"
    optipng -quiet -o2 -strip all "$file"
  done
  local size
  size=$(stat -c %s "$file")
  [ "$size" -le "$max_bytes" ] || { echo "screenshots: $name.png is $size bytes, over 150 KB" >&2; exit 1; }
  echo "docs/images/$name.png  $((size / 1024)) KB"
}

# Places (centres) of the controls used below, from the window's layout.
SIMU=(272 276)           # "Simu" check box
REF_EDIT=(84 50)         # reference field
REF_BUTTON=(32 52)       # "ref" button
K_EDIT=(84 178)          # K field
TSCALE_EDIT=(544 346)    # chart time scale field
TSCALE_BUTTON=(508 344)  # "Tscale" button
START_TEST=(708 172)     # "Start steptest"
STOP_TEST=(708 204)      # "Stop steptest"
MEMO=(630 190)           # the step-test box
CHART_CROP=722x201+16+368
ENTRY_CROP=240x200+0+158
TUNING_CROP=200x260+567+100

# 1. Straight after start-up, without a board: "Not ok!" at the top left.
shoot startup

# 2. The simulated process, a wider time scale, and a reference step to 2 V.
click "${SIMU[@]}"
type_into "${TSCALE_EDIT[@]}" 12
click "${TSCALE_BUTTON[@]}"
sleep 2
type_into "${REF_EDIT[@]}" 2
click "${REF_BUTTON[@]}"
sleep 22
shoot simulation

# 3. A typed, not yet applied value is red.
type_into "${K_EDIT[@]}" 1.5
shoot entry "$ENTRY_CROP"
xdotool key --window "$win" Escape
type_into "${K_EDIT[@]}" 2
xdotool key --window "$win" Return
sleep 1

# 4. A step test on the settled loop, its model and the proposed K, Ti, Td.
click "${START_TEST[@]}"
sleep 20
click "${STOP_TEST[@]}"
sleep 1
shoot steptest
shoot tuning "$TUNING_CROP"

# 5. The strip chart: the reference step, the loop's answer and the step test.
shoot chart "$CHART_CROP"

# 6. The dialogs behind the step-test box's pop-up menu (right click on the
# box): "Compare tuning rules…" (window "Tuning rules") and "Show step
# test…" (window "Step test"), the first and second item. Each opens a window
# of its own; the item is chosen with the keyboard.
# Closes a top-level window with Escape after giving it the keyboard (there is
# no window manager to do that); one that stays is unmapped, so that it does
# not cover the main window for the next clicks.
close_window() {
  local title=$1 id
  id=$(xdotool search --onlyvisible --name "$title" | head -1) || return 0
  [ -n "$id" ] || return 0
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool key Escape
  sleep 0.5
  if xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; then
    xdotool windowunmap "$id" 2>/dev/null || true
  fi
}

dialog_shot() {
  local name=$1 title=$2 downs=$3
  right_click "${MEMO[@]}"
  for _ in $(seq "$downs"); do xdotool key Down; done
  xdotool key Return
  local id
  if id=$(timeout 5 xdotool search --sync --onlyvisible --name "$title" | head -1) && [ -n "$id" ]; then
    sleep 1
    shoot "$name" "" "$id"
    close_window "$title"
  else
    xdotool key Escape
    echo "screenshots: no '$title' window; $name.png not taken" >&2
  fi
}
dialog_shot rules 'Tuning rules' 1
dialog_shot stepinfo 'Step test' 2

# 7. The relay experiment ("Relay experiment…", the third item of the box's
# pop-up) on the process with a dead time of 1 s, under PID control again:
# the dialog after the cycle has converged, with Ku, Pu and the proposals.
MANUAL=(520 20)      # "Manual" check box
TAU_EDIT=(392 338)   # tau field
TAU_BUTTON=(396 308) # "τ" button
click "${MANUAL[@]}"
type_into "${TAU_EDIT[@]}" 1
click "${TAU_BUTTON[@]}"
sleep 30
right_click "${MEMO[@]}"
for _ in 1 2 3; do xdotool key Down; done
xdotool key Return
if id=$(timeout 5 xdotool search --sync --onlyvisible --name 'Relay experiment' | head -1) && [ -n "$id" ]; then
  sleep 1
  # The focus starts in d; d, eps, u0 and "Measure first" keep their
  # defaults, Start is next after them. The relay first watches y for a
  # settled stretch (500 ticks when nothing tells the period), then cycles.
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool key Tab Tab Tab Tab space
  sleep 110
  shoot relay "" "$id"
  close_window 'Relay experiment'
else
  xdotool key Escape
  echo "screenshots: no 'Relay experiment' window; relay.png not taken" >&2
fi
