# A real X session for the tests in this folder, sourced by them: a work
# folder that goes at exit with every process started here, Xvfb on a free
# display, and a small window manager so that closing a window works as a
# user's close does.

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Xvfb picks a free display number and tells us which.
start_x_session() {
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
}

# Closes the window titled "YRT Browser" as a user would (the window manager
# delivers WM_DELETE_WINDOW) and checks that the program, process $1, ends
# with status 0.
close_and_check_exit() {
  local app=$1 status=0
  wmctrl -c "YRT Browser"
  for _ in $(seq 100); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app" 2>/dev/null && fail "program still running after close"
  wait "$app" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
  echo "closed, exit status 0"
}

# Starts the program, its output in the log $2, and waits for its window:
# sets app and window.
start_program() {
  local program=$1 log=$2
  "$program" >"$log" 2>&1 &
  app=$!
  pids+=("$app")
  window=""
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name '^YRT Browser$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && return 0
    kill -0 "$app" 2>/dev/null || fail "program ended early: $(cat "$log")"
    sleep 0.1
  done
  fail "no window titled 'YRT Browser'"
}

# The program's processor time so far, in clock ticks.
cpu_time() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
# Waits until the program has used no processor time for half a second: the
# load, and whatever the keys started, is over.
settle() {
  local before after
  after=$(cpu_time)
  for _ in $(seq 120); do
    before=$after
    sleep 0.5
    after=$(cpu_time)
    [ "$after" = "$before" ] && return 0
  done
  fail "the program kept working for a minute ($1)"
}
# A digest of what the window shows.
shot() { xwd -silent -id "$window" | md5sum; }
