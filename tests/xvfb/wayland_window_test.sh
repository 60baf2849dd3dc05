#!/usr/bin/env bash
# The viewer as a Wayland program, on a compositor of its own: weston, with
# a runtime folder of its own, draws into an Xvfb window through its x11
# backend (its headless backend has no seat, so nothing could type there),
# and the viewer talks Wayland to it alone, with no X display to fall back
# on. What a screen reader is told is read over AT-SPI.
#
# The test types a project's path into the field, sees "Loaded", moves into
# the tree and focuses an entry, reads the entry's text back from the source
# view, copies it and reads the Wayland clipboard as another program does,
# drops a file dragged from another Wayland program (DRAG_SOURCE, a file
# manager's drag at its smallest) on the source view and sees it load,
# keeps a screenshot in ARTIFACT_DIR (wayland.png), and closes the window
# with its close button: the program must end with status 0.
#
# Usage: wayland_window_test.sh YRTBROWSER ARTIFACT_DIR DRAG_SOURCE
set -euo pipefail

program=$1
artifacts=$2
drag_source=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$artifacts"

# Everything below on a D-Bus session of its own, where the accessibility
# bus is started.
if [ -z "${YRT_WAYLAND_TEST_SESSION:-}" ]; then
  exec dbus-run-session -- env YRT_WAYLAND_TEST_SESSION=1 bash "$0" "$@"
fi
# shellcheck source=x_session.sh
source "$here/x_session.sh"

for tool in weston Xvfb xdotool wl-paste convert import /usr/bin/python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh test installs it)"
done
plugins=$(qtpaths6 --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
ls "$plugins"/platforms/libqwayland-*.so >/dev/null 2>&1 ||
  fail "Qt's Wayland platform is missing (qt6-wayland)"

/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 && break
  sleep 0.1
done

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=yrt-test
# No panel, a black background and no keyboard on the screen: the window
# is all there is to see.
cat >"$work/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
panel-position=none
background-color=0xff000000
[input-method]
path=/bin/true
INI
weston --config="$work/weston.ini" --backend=x11-backend.so --use-pixman --socket=$socket \
  --width=1024 --height=768 --shell=desktop-shell.so >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || fail "weston did not start: $(cat "$work/weston.log")"
output=""
for _ in $(seq 100); do
  output=$(xdotool search --class '^Weston Compositor$' 2>/dev/null | head -n 1 || true)
  [ -n "$output" ] && break
  sleep 0.1
done
[ -n "$output" ] || fail "no weston output window"

# The viewer with no X display: Wayland or nothing.
(unset DISPLAY; WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland \
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$program") >"$artifacts/wayland-program.log" 2>&1 &
app=$!
pids+=($app)

tree() { /usr/bin/python3 "$here/accessible_tree.py" yrtbrowser 2>/dev/null || true; }
# Waits until the accessible tree has a line matching the pattern (grep -E);
# a third argument is a command to run again every twenty tries, for what
# a busy machine may have let pass (a focus asked for too early).
await() {
  local pattern=$1 what=$2 again=${3:-}
  for try in $(seq 100); do
    tree >"$work/tree"
    grep -Eq "$pattern" "$work/tree" && return 0
    if [ -n "$again" ] && [ $((try % 20)) -eq 0 ]; then
      $again
    fi
    kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$artifacts/wayland-program.log")"
    sleep 0.1
  done
  cat "$work/tree" >&2
  fail "$what"
}
tab=$'\t'
await "^1${tab}frame${tab}YRT Browser${tab}" "no window 'YRT Browser' among the accessible objects"
grep -qi xcb "$artifacts/wayland-program.log" && fail "the program went to X11"

# Weston's x11 backend moves its pointer by the X pointer's steps, from
# wherever its own started: a sweep from the far corner to the near one
# pins it to the edge, and from there the two go together.
point_at() {
  xdotool mousemove --sync 1023 767
  xdotool mousemove --sync 0 0
  xdotool mousemove --sync "$1" "$2"
}
# Keys go to weston's window, which hands them to the viewer's surface; the
# pointer waits in a corner.
xdotool windowfocus --sync "$output" 2>/dev/null || xdotool windowfocus "$output"
point_at 0 0
fixture="$work/sample project.yrt"
printf '<?xml version="1.0" encoding="utf-8"?>\r\n<project><globals><file><name>common.txt</name><source>aGVsbG8gZnJvbSBXYXlsYW5k</source></file></globals><files><file><name>notes.txt</name><source>Zmlyc3QgbGluZQ0Kc2Vjb25kIGxpbmU=</source></file></files></project>' >"$fixture"
focus_output() {
  xdotool windowfocus --sync "$output" 2>/dev/null || xdotool windowfocus "$output"
}
await "${tab}focused${tab}select a file" "the field has no focus" focus_output
xdotool key ctrl+a
xdotool type --delay 10 "$fixture"
await "^[0-9]+${tab}status bar${tab}Loaded${tab}" "no 'Loaded' after typing the path"
grep -Fq "${tab}text${tab}File:${tab}${tab}focused${tab}$fixture" "$work/tree" ||
  fail "the field does not hold the typed path: $(grep -F 'File:' "$work/tree")"
# Past the browse button into the tree, Down to "Globals", Down to its entry.
xdotool key Tab Tab Down Down
await "${tab}Source${tab}${tab}${tab}hello from Wayland$" "the source view does not show the entry"
grep -Eq "${tab}common\.txt${tab}Level 2, in Globals${tab}(focused,selected|selected,focused|focused)${tab}" "$work/tree" ||
  fail "the entry is not the focused one, with its level and section: $(grep -F common.txt "$work/tree")"
echo "typed, loaded and read back under Wayland"

# The entry's text copied from the source view is what another Wayland
# program pastes.
xdotool key Tab ctrl+a ctrl+c
pasted=""
for _ in $(seq 50); do
  pasted=$(WAYLAND_DISPLAY=$socket timeout 5 wl-paste --no-newline 2>/dev/null || true)
  [ "$pasted" = "hello from Wayland" ] && break
  sleep 0.1
done
[ "$pasted" = "hello from Wayland" ] || fail "the Wayland clipboard holds '$pasted'"
echo "copied to the Wayland clipboard"

# Qt draws the window's frame under weston, its title bar in the window
# colour of Qt's own palette (no desktop's here), and weston places the
# window where it likes: the title bar is the widest run of that colour
# (the pointer and the icon fall away). Its right end and its bottom edge
# place the client area, 888 pixels wide, whose right edge is 3 pixels in.
screen() { import -window root "$1"; }
box_of() { # the box of a colour in a screenshot, wide runs only: W H X Y
  convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" \
    -morphology Open Rectangle:60x5 -trim -format '%w %h %X %Y\n' info:- 2>/dev/null | tr -d '+'
}
screen "$work/before-drop.png"
read -r width height left top < <(box_of "$work/before-drop.png" "srgb(239,239,239)")
[ "$width" -gt 800 ] || fail "no title bar found: ${width}x$height at $left,$top"
client_left=$((left + width - 3 - 888)) client_top=$((top + height))

# A file dragged from another program onto the source view loads; the
# other program learns that its drop was taken.
dropped="$work/dropped.yrt"
printf '<project><files><file><name>dropped.txt</name><source>ZHJvcHBlZA==</source></file></files></project>' >"$dropped"
(unset DISPLAY; WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland exec "$drag_source" "$dropped") \
  >"$work/drag-source.log" 2>&1 &
source_app=$!
pids+=($source_app)
source_box=""
for _ in $(seq 100); do
  screen "$work/source.png"
  source_box=$(box_of "$work/source.png" "srgb(255,0,255)")
  read -r sw _ <<<"$source_box"
  [ "${sw:-0}" -ge 100 ] && break
  source_box=""
  sleep 0.1
done
[ -n "$source_box" ] || fail "the drag source did not show: $(cat "$work/drag-source.log")"
read -r sw sh sx sy <<<"$source_box"
# A point of the source view that the drag source does not cover.
target=""
for point in "700 300" "300 400" "800 100" "350 120" "600 420"; do
  read -r px py <<<"$point"
  tx=$((client_left + px)) ty=$((client_top + py))
  if [ "$tx" -lt $((sx - 10)) ] || [ "$tx" -gt $((sx + sw + 10)) ] ||
     [ "$ty" -lt $((sy - 10)) ] || [ "$ty" -gt $((sy + sh + 10)) ]; then
    target="$tx $ty"
    break
  fi
done
[ -n "$target" ] || fail "the drag source covers the source view"
read -r tx ty <<<"$target"
start_x=$((sx + sw / 2)) start_y=$((sy + sh / 2))
point_at "$start_x" "$start_y"
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove --sync $((start_x + (tx - start_x) * step / 10)) $((start_y + (ty - start_y) * step / 10))
  sleep 0.05
done
sleep 0.3
xdotool mouseup 1
drag_status=0
for _ in $(seq 100); do kill -0 "$source_app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$source_app" 2>/dev/null && fail "the drag did not end"
wait "$source_app" || drag_status=$?
[ "$drag_status" -eq 0 ] || fail "the drop was refused: $(cat "$work/drag-source.log")"
await "${tab}text${tab}File:${tab}[^${tab}]*${tab}[^${tab}]*${tab}$dropped$" "the dropped path is not in the field"
await "${tab}dropped\.txt${tab}Level 2, in Files${tab}" "the dropped project's entry is not in the tree"
grep -Eq "^[0-9]+${tab}status bar${tab}Loaded${tab}" "$work/tree" || fail "no 'Loaded' after the drop"
echo "a file dragged from another Wayland program loaded"

screen "$artifacts/wayland.png"
# The close button is at the title bar's right end.
point_at $((left + width - 17)) $((top + height / 2))
xdotool click 1
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "the program still runs after its close button"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$artifacts/wayland-program.log")"
echo "closed under Wayland, exit status 0"
