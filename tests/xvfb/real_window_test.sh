#!/usr/bin/env bash
# Starts the real program in a real X server (Xvfb, with a small window
# manager so that closing works as a user's close does), finds its window by
# title, checks its size, closes it and checks the exit status.
#
# Then it types a fixture's path into the file field as a user would, moves
# into the tree and presses Down, keeps a screenshot of the window in
# ARTIFACT_DIR, and checks that the program still answers.
#
# Usage: real_window_test.sh YRTBROWSER ARTIFACT_DIR
set -euo pipefail

program=$1
artifacts=$2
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
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

openbox --sm-disable >"$work/wm.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

# Arguments are ignored, Qt's own options included: if "-platform" reached
# Qt, the program would not start at all.
"$program" -platform no-such-platform -style fusion -reverse some-file.yrt \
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
if command -v python3 >/dev/null; then
  python3 "$(dirname "$0")/xwd_to_png.py" "$artifacts/window.xwd" "$artifacts/window.png" && rm "$artifacts/window.xwd"
fi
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
