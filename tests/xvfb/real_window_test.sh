#!/usr/bin/env bash
# Starts the real program in a real X server (Xvfb, with a small window
# manager so that closing works as a user's close does), finds its window by
# title, checks its size, closes it and checks the exit status.
#
# Then it types a fixture's path into the file field as a user would, moves
# into the tree and presses Down, and does the same with the example
# project the README starts with, examples/sample.yrt, typed relative to the
# source folder as a user who ran `make run` there would. It keeps a
# screenshot of the window with the example loaded in ARTIFACT_DIR
# (sample.png; docs/window.png is one of these) and checks that the program
# still answers.
#
# Last it starts the program at scale 2 and checks that the whole window,
# frame included, is on the screen.
#
# Usage: real_window_test.sh YRTBROWSER ARTIFACT_DIR
set -euo pipefail

program=$1
artifacts=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$artifacts"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Xvfb picks a free display number and tells us which.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=":$(cat "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

openbox --sm-disable >"$work/wm.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

# Arguments are ignored, Qt's own options included: if "-platform" reached
# Qt, the program would not start at all.
(cd "$source_dir" && exec "$program" -platform no-such-platform -style fusion -reverse some-file.yrt) \
  >"$artifacts/program.log" 2>&1 &
app=$!

window=""
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --name '^YRT Browser$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$app" 2>/dev/null || fail "program ended early: $(cat "$artifacts/program.log")"
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled 'YRT Browser'"

title=$(xdotool getwindowname "$window")
[ "$title" = "YRT Browser" ] || fail "window title is '$title'"

geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "888x471" ] || fail "client area is $geometry, not 888x471"
echo "window $window '$title' $geometry"

# A fixture typed into the field loads; Tab moves to the tree, Down focuses
# "Globals", Down again its first entry, whose text the source view shows.
fixture="$work/sample project.yrt"
printf '<?xml version="1.0" encoding="utf-8"?>\r\n<project><globals><file><name>common.txt</name><source>aGVsbG8gZnJvbSBYdmZiDQo=</source></file></globals><files><file><name>notes.txt</name><source>Zmlyc3QgbGluZQ0Kc2Vjb25kIGxpbmUNCg==</source></file></files></project>' >"$fixture"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key --window "$window" ctrl+a
xdotool type --window "$window" --delay 5 "$fixture"
sleep 0.5
xdotool key --window "$window" Tab Down Down
sleep 0.5
xwd -silent -id "$window" >"$artifacts/window.xwd"

# The example project, as the README tells a newcomer to open it: back in
# the field, its path relative to the source folder; then Globals and its
# first entry, readme.txt, in the tree.
xdotool key --window "$window" shift+Tab ctrl+a
xdotool type --window "$window" --delay 5 "examples/sample.yrt"
sleep 0.5
xdotool key --window "$window" Tab Down Down
sleep 0.5
xwd -silent -id "$window" >"$artifacts/sample.xwd"
if command -v python3 >/dev/null; then
  for shot in window sample; do
    python3 "$(dirname "$0")/xwd_to_png.py" "$artifacts/$shot.xwd" "$artifacts/$shot.png" && rm "$artifacts/$shot.xwd"
  done
fi
# /proc/ typed into the field lists its entries as suggestions without opening
# any of them (reading /proc/kmsg as root would block the window for good): the
# window must still close when asked, below.
xdotool key --window "$window" shift+Tab ctrl+a
xdotool type --window "$window" --delay 20 "/proc/"
sleep 1
xdotool key --window "$window" Escape
kill -0 "$app" 2>/dev/null || fail "program ended after the keys: $(cat "$artifacts/program.log")"
# Still answering: the window manager can read its title again.
[ "$(xdotool getwindowname "$window")" = "YRT Browser" ] || fail "window no longer answers"
echo "screenshot in $artifacts"

# Close it as a user would: the window manager delivers WM_DELETE_WINDOW.
wmctrl -c "YRT Browser"
status=0
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "program still running after close"
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
echo "closed, exit status 0"

# At scale 2 the 1280x1024 screen is 640x512 logical pixels, too small for
# the designed 888x471 client area and a frame: the window takes what fits.
if ! command -v xwininfo >/dev/null || ! command -v xprop >/dev/null; then
  echo "skipped the check at scale 2: no xwininfo or xprop (x11-utils)"
  exit 0
fi
QT_SCALE_FACTOR=2 "$program" >"$artifacts/program-scale2.log" 2>&1 &
app=$!
window=""
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --name '^YRT Browser$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$app" 2>/dev/null || fail "program at scale 2 ended early: $(cat "$artifacts/program-scale2.log")"
  sleep 0.1
done
[ -n "$window" ] || fail "no window at scale 2"
# The frame comes with the window manager, a moment after the window.
extents=""
for _ in $(seq 50); do
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  [ -n "$extents" ] && break
  sleep 0.1
done
[ -n "$extents" ] || fail "the window manager gave no frame extents"
IFS=, read -r frame_left frame_right frame_top frame_bottom <<<"$extents"
info=$(xwininfo -id "$window")
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
width=$(sed -n 's/.*Width: *//p' <<<"$info")
height=$(sed -n 's/.*Height: *//p' <<<"$info")
left=$((x - frame_left)) top=$((y - frame_top))
right=$((x + width + frame_right)) bottom=$((y + height + frame_bottom))
echo "at scale 2: client ${width}x${height} at $x,$y; frame $left,$top to $right,$bottom"
if [ "$left" -lt 0 ] || [ "$top" -lt 0 ] || [ "$right" -gt 1280 ] || [ "$bottom" -gt 1024 ]; then
  fail "at scale 2 the frame $left,$top to $right,$bottom leaves the 1280x1024 screen"
fi
wmctrl -c "YRT Browser"
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "program at scale 2 still running after close"
echo "closed at scale 2"
