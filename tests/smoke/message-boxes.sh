#!/usr/bin/env bash
# The start-up error messages of the real program under Xvfb, as a user sees
# them (no window manager, only the packages of scripts/setup.sh):
# - started from a folder without "Data": a message box that names the folder,
#   dismissed with Escape; the program then ends with a non-zero code, having
#   written nothing and holding no lock;
# - the two system font files missing: the box "フォント読込失敗", dismissed
#   with Return; start-up then goes on and the window appears with the
#   keyboard focus (the box had it; with no window manager nothing else would
#   give it to the window).
# In both, nothing on the program's stderr but its own messages: an X error
# there (a box's request failing once the box is gone) is one that Xlib's
# handler ended the program for, with code 1 instead of the program's own.
# Screenshots go to the folder given as $SMOKE_OUT (default: a scratch folder).
# Exits 77 (skipped) where Xvfb or xdotool is not installed.
# Usage: tests/smoke/message-boxes.sh [path to quillvarn]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
prog=$(realpath "${1:-$root/build/quillvarn}")
for tool in Xvfb xdotool xdpyinfo import convert cc; do
  command -v "$tool" >/dev/null || { echo "message-boxes: $tool is not installed, skipped"; exit 77; }
done
work=$(mktemp -d)
out=${SMOKE_OUT:-$work/shots}
mkdir -p "$out"
cc -O1 -o "$work/closewindow" "$root/tests/smoke/closewindow.c" -lX11

source "$root/tests/smoke/xvfb.sh"
start_xvfb
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; kill $xvfb 2>/dev/null || true; rm -rf "$work/a" "$work/b"' EXIT
export SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work"

fail() {
  echo "message-boxes: $*"
  for err in "$work"/*.err; do [ -s "$err" ] && { echo "-- $(basename "$err"):"; cat "$err"; }; done
  exit 1
}

# Prints the id of a mapped window named exactly $1, if there is one. (Names
# are compared here: xdotool's own pattern misses UTF-8 titles.)
find_window() {
  local id
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null || true); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && { echo "$id"; return 0; }
  done
  return 1
}
# Waits for a mapped window named exactly $1; prints its id.
wait_window() {
  local id name=$1
  wait_until 60 eval 'id=$(find_window "$name")' && echo "$id"
}

# A light box with dark text in it, not a black or empty window. The box is
# mapped before its program draws into it, so the window is shot until it
# shows the box: the shot is taken again while it shows nothing yet, and only
# after a generous time is that a fault.
shows_box() {
  stats=$(import -window "$1" "$2" 2>/dev/null && convert "$2" -colorspace Gray -format '%[fx:mean] %[fx:minima]' info:) &&
    awk -v s="$stats" 'BEGIN{split(s, v, " "); exit !(v[1] > 0.7 && v[2] < 0.3)}'
}
check_box() {
  local stats=""
  wait_until 30 shows_box "$1" "$2" || fail "$2 is no light box with text (mean, darkest: ${stats:-no shot})"
}

# The box takes the keyboard focus itself (no window manager gives it): a key
# is sent only once it has, or it would go to no window at all.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$1" ]; }
check_focus() {
  wait_until 30 has_focus "$1" ||
    fail "$2 has not the keyboard focus (focus: $(xdotool getwindowfocus 2>/dev/null || echo none))"
}

ended() { ! kill -0 "$pid" 2>/dev/null; }
ends_within() { wait_until 60 ended; }

# Nothing but the program's own messages on its stderr: an X error there means
# that Xlib's handler ended the program (with code 1), whatever the code the
# program would have ended with.
no_x_error() {
  ! grep -q "X Error" "$1" || fail "an X error ended the program, with code $2 ($(basename "$1"))"
}

# 1. No Data folder.
mkdir -p "$work/a"
cd "$work/a"
"$prog" 2>"$work/a.err" &
pid=$!
box=$(wait_window Quillvarn) || fail "no message box for the missing Data folder"
geometry=$(xwininfo -id "$box" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}')
[ "$geometry" != "640x480" ] || fail "the viewer's window opened instead of a message box"
check_box "$box" "$out/no-data.png"
grep -q "no \"Data\" folder in" "$work/a.err" || fail "the message does not name the folder"
grep -qF "$work/a" "$work/a.err" || fail "the message does not name the folder looked in"
check_focus "$box" "the box for the missing Data folder"
xdotool mousemove 1 1 key Escape
ends_within || fail "the program did not end after its message box was dismissed"
set +e; wait "$pid"; code=$?; set -e
pid=""
no_x_error "$work/a.err" "$code"
[ "$code" -ne 0 ] || fail "the program ended with code 0 without its data"
[ -z "$(ls -A "$work/a")" ] || fail "the program wrote into the folder: $(ls -A "$work/a")"
flock -n "$work/quillvarn.lock" true || fail "the instance lock is still held"
echo "message-boxes: no Data: box shown ($out/no-data.png), Escape ended the program with code $code"

# 2. The two font files missing: everything else of Data/SystemFiles is there.
mkdir -p "$work/b/Data/SystemFiles/Resource" "$work/b/Data/SaveData"
find "$root/Data/SystemFiles" -mindepth 1 -maxdepth 1 ! -name Resource -exec ln -s -t "$work/b/Data/SystemFiles" {} +
cd "$work/b"
"$prog" 2>"$work/b.err" &
pid=$!
box=$(wait_window エラー) || fail "no message box for the missing fonts"
check_box "$box" "$out/no-fonts.png"
check_focus "$box" "the box for the missing fonts"
xdotool mousemove 1 1 key Return
wid=$(wait_window Quillvarn) || fail "start-up did not go on after the font message"
check_focus "$wid" "the window after the font message"
# For looking at only: the logo about a second in.
sleep 1.5
import -window root "$out/no-fonts-after.png"
"$work/closewindow" "$wid"
ends_within || fail "the program did not end after its window was closed"
set +e; wait "$pid"; code=$?; set -e
pid=""
no_x_error "$work/b.err" "$code"
[ "$code" -eq 0 ] || fail "the program ended with code $code"
echo "message-boxes: no fonts: box shown ($out/no-fonts.png), Return went on to the window, which has the focus"
echo "message-boxes: passed"
