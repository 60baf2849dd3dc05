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
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
start_x_session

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
