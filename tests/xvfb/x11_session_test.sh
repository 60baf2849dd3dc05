#!/usr/bin/env bash
# Runs test functions of a Qt Test program where the offscreen platform
# cannot: in a real X server with a window manager (the X11 primary
# selection), a D-Bus session and the accessibility bus (what screen readers
# are told).
#
# A test function that skips here fails the run: it runs here so as not to.
#
# Usage: x11_session_test.sh PROGRAM [TEST FUNCTION...]
set -euo pipefail

program=$1
shift
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY
openbox --sm-disable >"$work/wm.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The accessibility bus first, so that Qt finds it when it starts.
status=0
dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
    sleep 0.1
  done
  "$0" "$@"' "$program" "$@" >"$work/output" 2>&1 || status=$?
cat "$work/output"
if grep -q '^SKIP' "$work/output"; then
  echo "FAIL: a test skipped in the X session" >&2
  exit 1
fi
exit "$status"
