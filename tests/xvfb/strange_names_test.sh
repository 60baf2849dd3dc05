#!/usr/bin/env bash
# Long and strange names in the real program, in a real X server (Xvfb,
# with a small window manager so that closing works as a user's close
# does). It loads a project whose files are named with 16 Mi characters,
# with "e" and 5,000 combining acute accents and with a right-to-left
# override, between two short names, typing its path as a user does. The
# tree must show its rows, and answer every key: Down through every row,
# End, Home, Page Down, Up, Left and Right, a typed "l" (type-to-find, which
# reaches the long name), Ctrl+C on the long name. After each the window must
# show a change within fifteen seconds, a wide bound for a busy machine
# (the row under the 16 Mi-character name once took over five while the
# whole suite ran); the log says how long each took, polling included. Last it
# closes the window and checks the exit status.
#
# Usage: strange_names_test.sh YRTBROWSER ARTIFACT_DIR
set -euo pipefail

program=$1
artifacts=$2
mkdir -p "$artifacts"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"

project="$work/strange names.yrt"
{
  printf '<?xml version="1.0" encoding="utf-8"?>\n<project><globals>'
  printf '<file><name>first.txt</name><source>eA==</source></file></globals><files>'
  printf '<file><name>'
  # 16,777,216 characters
  awk 'BEGIN { for (i = 0; i < 1677721; i++) printf "long name/"; printf "ab.txt" }'
  printf '</name><source>eA==</source></file>'
  printf '<file><name>e'
  for _ in $(seq 5000); do printf '\xcc\x81'; done
  printf '</name><source>eA==</source></file>'
  printf '<file><name>report\xe2\x80\xaetxt.exe</name><source>eA==</source></file>'
  printf '<file><name>last.txt</name><source>eA==</source></file>'
  printf '</files></project>\n'
} >"$project"

start_x_session

start_program "$program" "$artifacts/strange-names.log"
now_ms() { date +%s%3N; }
# Whether the window shows a change within fifteen seconds of the keys (a
# bound for a test on a busy machine, not a figure); says how long it took.
keys_answered() {
  local before start
  before=$(shot)
  start=$(now_ms)
  xdotool key --window "$window" "$@"
  for _ in $(seq 750); do
    if [ "$(shot)" != "$before" ]; then
      echo "  $*: $(($(now_ms) - start)) ms"
      return 0
    fi
    sleep 0.02
  done
  return 1
}

# Types a project's path into the field, as a user does, and moves into
# the tree: Escape closes the list of suggestions if it has come up, Tab
# Tab moves past the browse button. The field must be focused.
load() {
  local typed
  xdotool key --window "$window" ctrl+a
  xdotool type --window "$window" --delay 5 "$1"
  typed=$(now_ms)
  settle "loading $1"
  echo "$2: typed to settled $(($(now_ms) - typed)) ms (half a second of quiet included)"
  kill -0 "$app" 2>/dev/null || fail "program ended loading: $(cat "$artifacts/strange-names.log")"
  xdotool key --window "$window" Escape Tab Tab
  settle "moving into the tree"
}
# Every row with Down (Globals, its entry, Files and four entries), then
# Home, End, Page Up, Page Down, Up, a typed "l", Left, Right, Down.
play_keys() {
  echo "$1, keys in the tree to the window changed:"
  for row in $(seq 7); do
    keys_answered Down || fail "$1: no answer to Down onto row $row"
  done
  for key in Home End Prior Next Up Up Up l Left Right Down; do
    keys_answered "$key" || fail "$1: no answer to $key"
  done
}

xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
settle "starting"
empty=$(shot)

# First the same keys in a project of short names, to set the strange
# names' figures beside.
plain="$work/short names.yrt"
{
  printf '<?xml version="1.0" encoding="utf-8"?>\n<project><globals>'
  printf '<file><name>first.txt</name><source>eA==</source></file></globals><files>'
  for name in long.txt e.txt report.txt last.txt; do
    printf '<file><name>%s</name><source>eA==</source></file>' "$name"
  done
  printf '</files></project>\n'
} >"$plain"
load "$plain" "short names"
play_keys "short names"
xdotool key --window "$window" shift+Tab shift+Tab
settle "back in the field"

load "$project" "strange names"
[ "$(shot)" != "$empty" ] || fail "the window shows no rows after the load"
play_keys "strange names"
# The long name focused (Globals, first.txt, Files, it): Ctrl+C copies it
# without a sign the window could show, so the next key must still answer.
xdotool key --window "$window" Home Down Down Down ctrl+c
keys_answered Down || fail "no answer after Ctrl+C on the long name"
[ "$(xdotool getwindowname "$window")" = "YRT Browser" ] || fail "window no longer answers"
kill -0 "$app" 2>/dev/null || fail "program ended in the tree: $(cat "$artifacts/strange-names.log")"
xwd -silent -id "$window" >"$artifacts/strange-names.xwd"
if command -v python3 >/dev/null; then
  python3 "$(dirname "$0")/xwd_to_png.py" "$artifacts/strange-names.xwd" \
    "$artifacts/strange-names.png" && rm "$artifacts/strange-names.xwd"
fi
rm -f "$artifacts"/strange-names-*.xwd
echo "the tree answered every key with 16 Mi-character, 5,000-accent and override names"

close_and_check_exit "$app"
