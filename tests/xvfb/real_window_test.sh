#!/usr/bin/env bash
# Starts the real program in a real X server (Xvfb, with a small window
# manager so that closing works as a user's close does), finds its window by
# title, checks its size, closes it and checks the exit status.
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
