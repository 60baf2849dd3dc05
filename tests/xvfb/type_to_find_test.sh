#!/usr/bin/env bash
# Type-to-find in the real program at 1,000,000 entries, in a real X server
# (Xvfb, with a small window manager so that closing works as a user's close
# does). It loads a generated project whose captions start with no "q" and
# no "z", moves into the tree and types keys that find nothing: "q", then
# "zzz", then "z" twenty times over. After each, Down must show its change
# within fifteen seconds, a bound wide enough for a busy machine: a search
# that read every row through the model (about a second a key at this size)
# would keep the twenty keys from answering for longer still.
# Last it closes the window and checks the exit status.
#
# Usage: type_to_find_test.sh YRTBROWSER ARTIFACT_DIR
set -euo pipefail

program=$1
artifacts=$2
mkdir -p "$artifacts"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"

# 50,000 globals and 950,000 files named like a source tree, each holding
# "x"; none starts with "q" or "z".
project="$work/million entries.yrt"
awk 'BEGIN {
  split("src core ui net db util tests docs tools model io app", folder, " ")
  printf "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project><globals>\n"
  for (i = 0; i < 1000000; i++) {
    if (i == 50000) printf "</globals><files>\n"
    printf "<file><name>%s/%s/value_%d.txt</name><source>eA==</source></file>\n",
      folder[i % 12 + 1], folder[int(i / 12) % 12 + 1], i
  }
  printf "</files></project>\n"
}' >"$project"

start_x_session

start_program "$program" "$artifacts/type-to-find.log"
# Whether the window shows a change within fifteen seconds of the keys, a
# wide bound for a busy machine.
keys_answered() {
  local before
  before=$(shot)
  xdotool key --window "$window" "$@"
  for _ in $(seq 150); do
    [ "$(shot)" != "$before" ] && return 0
    sleep 0.1
  done
  return 1
}

# The project typed into the field, as a user does; Escape closes the list
# of suggestions if it has come up, Tab past the browse button moves into
# the tree, which has no focused node yet.
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key --window "$window" ctrl+a
xdotool type --window "$window" --delay 5 "$project"
settle "loading the project"
xdotool key --window "$window" Escape Tab Tab
settle "moving into the tree"
kill -0 "$app" 2>/dev/null || fail "program ended loading: $(cat "$artifacts/type-to-find.log")"

# Keys that find nothing, then Down, which focuses the next node.
keys_answered q Down || fail "no answer to Down after \"q\""
keys_answered z z z Down || fail "no answer to Down after \"zzz\""
twenty=()
for _ in $(seq 20); do twenty+=(z); done
keys_answered "${twenty[@]}" Down || fail "no answer to Down after \"z\" typed twenty times"
[ "$(xdotool getwindowname "$window")" = "YRT Browser" ] || fail "window no longer answers"
kill -0 "$app" 2>/dev/null || fail "program ended typing: $(cat "$artifacts/type-to-find.log")"
xwd -silent -id "$window" >"$artifacts/type-to-find.xwd"
echo "type-to-find answered at 1,000,000 entries"

close_and_check_exit "$app"
