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
# Then it edits in the source view as a user does: Tab from the tree into it,
# typing, Shift+Left, a mouse drag, Ctrl+C and Ctrl+V; where python3 has
# tkinter, it asks the program for the clipboard and the primary selection as
# another program would. It loads a generated project with two lines of about
# a million characters each, one without a space and one of words, and in
# each presses Ctrl+End and types: the window must show the change within a
# few seconds.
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
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"

start_x_session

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

# A fixture typed into the field loads; Escape closes the list of
# suggestions if it has come up (it would take the Tab), Tab moves to the
# browse button and again to the tree, Down focuses "Globals", Down again its first entry, whose text the
# source view shows.
fixture="$work/sample project.yrt"
printf '<?xml version="1.0" encoding="utf-8"?>\r\n<project><globals><file><name>common.txt</name><source>aGVsbG8gZnJvbSBYdmZiDQo=</source></file></globals><files><file><name>notes.txt</name><source>Zmlyc3QgbGluZQ0Kc2Vjb25kIGxpbmUNCg==</source></file></files></project>' >"$fixture"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key --window "$window" ctrl+a
xdotool type --window "$window" --delay 5 "$fixture"
sleep 0.5
xdotool key --window "$window" Escape Tab Tab Down Down
sleep 0.5
xwd -silent -id "$window" >"$artifacts/window.xwd"

# The example project, as the README tells a newcomer to open it: back in
# the field, its path relative to the source folder; then Globals and its
# first entry, readme.txt, in the tree.
xdotool key --window "$window" shift+Tab shift+Tab ctrl+a
xdotool type --window "$window" --delay 5 "examples/sample.yrt"
sleep 0.5
xdotool key --window "$window" Escape Tab Tab Down Down
sleep 0.5
xwd -silent -id "$window" >"$artifacts/sample.xwd"
if command -v python3 >/dev/null; then
  for shot in window sample; do
    python3 "$(dirname "$0")/xwd_to_png.py" "$artifacts/$shot.xwd" "$artifacts/$shot.png" && rm "$artifacts/$shot.xwd"
  done
fi
# Whether the window shows a change within five seconds of the keys: the
# program's event loop is free to paint (a blink of the caret needs it too;
# the clipboard checks below show that the keys themselves were taken).
shot() { xwd -silent -id "$window" | md5sum; }
keys_answered() {
  local before
  before=$(shot)
  xdotool key --window "$window" "$@"
  for _ in $(seq 50); do
    [ "$(shot)" != "$before" ] && return 0
    sleep 0.1
  done
  return 1
}
# The text of a selection (CLIPBOARD or PRIMARY), asked of its owner as
# another program asks: an answer also shows that the program answers.
can_ask=false
if command -v python3 >/dev/null && python3 -c 'import tkinter' 2>/dev/null; then
  can_ask=true
fi
selection_of() {
  timeout 10 python3 - "$1" 2>/dev/null <<'PY'
import sys
import tkinter
root = tkinter.Tk()
root.withdraw()
print(root.selection_get(selection=sys.argv[1], type="UTF8_STRING"), end="")
PY
}

# Editing readme.txt: Tab from the tree into the source view, type at the
# start, take back "beta" with Shift+Left and copy it.
xdotool key --window "$window" Tab
sleep 0.3
xdotool type --window "$window" --delay 5 "alpha beta"
keys_answered shift+Left shift+Left shift+Left shift+Left ctrl+c ||
  fail "no answer to Shift+Left and Ctrl+C in the source view"
if $can_ask; then
  copied=$(selection_of CLIPBOARD)
  [ "$copied" = "beta" ] || fail "Ctrl+C after Shift+Left copied '$copied', not 'beta'"
  primary=$(selection_of PRIMARY)
  [ "$primary" = "beta" ] || fail "Shift+Left made '$primary' the primary selection, not 'beta'"
fi
# A drag along the first row, from the left margin (the view starts at x 205
# and y 49 of the client area; the row is about 15 pixels high), selects
# the row's start; Ctrl+C copies it and Ctrl+V pastes it at the end.
xdotool mousemove --window "$window" 209 60 mousedown 1 \
  mousemove --window "$window" 250 60 mousemove --window "$window" 300 61 mouseup 1
sleep 0.3
if $can_ask; then
  primary=$(selection_of PRIMARY)
  first_row="alpha betaWelcome to YRT Browser."
  if [ -z "$primary" ] || [[ "$first_row" != "$primary"* ]]; then
    fail "the drag made '$primary' the primary selection, not the start of '$first_row'"
  fi
fi
keys_answered ctrl+c ctrl+End ctrl+v || fail "no answer to Ctrl+C, Ctrl+End, Ctrl+V"
if $can_ask; then
  copied=$(selection_of CLIPBOARD)
  [ "$copied" = "$primary" ] || fail "Ctrl+C after the drag copied '$copied', not '$primary'"
fi
kill -0 "$app" 2>/dev/null || fail "program ended while editing: $(cat "$artifacts/program.log")"
echo "edited in the source view (selections checked: $can_ask)"

# Two lines of about a million characters: one without a space, one of words.
long="$work/long lines.yrt"
{
  printf '<?xml version="1.0" encoding="utf-8"?>\r\n<project><globals>'
  printf '<file><name>no-space.txt</name><source>'
  head -c 1048576 /dev/zero | tr '\0' 'x' | base64 -w0
  printf '</source></file><file><name>words.txt</name><source>'
  # 26886 times 39 characters
  printf 'lorem ipsum dolor sit amet consectetur %.0s' $(seq 26886) | base64 -w0
  printf '</source></file></globals><files><file><name>short.txt</name><source>b25l</source>'
  printf '</file></files></project>'
} >"$long"
# The character typed last, selected with Shift+Left and copied, is what
# another program gets from the clipboard.
typed_at_end() {
  $can_ask || return 0
  xdotool key --window "$window" shift+Left ctrl+c
  copied=$(selection_of CLIPBOARD)
  [ "$copied" = "z" ] || fail "in $1, Shift+Left and Ctrl+C after typing copied '$copied', not 'z'"
}
# From the view: Shift+Tab to the tree, to the browse button, to the field;
# the project; its
# first entry; Tab into the view.
xdotool key --window "$window" shift+Tab shift+Tab shift+Tab ctrl+a
xdotool type --window "$window" --delay 5 "$long"
sleep 0.5
xdotool key --window "$window" Escape Tab Tab Down Down
sleep 0.5
xdotool key --window "$window" Tab
keys_answered ctrl+End || fail "no answer to Ctrl+End in the line without a space"
keys_answered z || fail "no answer to typing at the end of the line without a space"
typed_at_end "the line without a space"
# The second entry, the line of words.
xdotool key --window "$window" shift+Tab Down
sleep 0.5
xdotool key --window "$window" Tab
keys_answered ctrl+End || fail "no answer to Ctrl+End in the line of words"
keys_answered z || fail "no answer to typing at the end of the line of words"
typed_at_end "the line of words"
xdotool key --window "$window" shift+Tab
kill -0 "$app" 2>/dev/null || fail "program ended in the long lines: $(cat "$artifacts/program.log")"
echo "long lines answered"

# /proc/ typed into the field lists its entries as suggestions without opening
# any of them (reading /proc/kmsg as root would block the window for good): the
# window must still close when asked, below.
xdotool key --window "$window" shift+Tab shift+Tab ctrl+a
xdotool type --window "$window" --delay 20 "/proc/"
sleep 1
xdotool key --window "$window" Escape
kill -0 "$app" 2>/dev/null || fail "program ended after the keys: $(cat "$artifacts/program.log")"
# Still answering: the window manager can read its title again.
[ "$(xdotool getwindowname "$window")" = "YRT Browser" ] || fail "window no longer answers"
echo "screenshot in $artifacts"

close_and_check_exit "$app"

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
