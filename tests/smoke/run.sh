#!/usr/bin/env bash
# Smoke test of the real program under Xvfb: the window titled "Quillvarn"
# appears and draws a non-black frame, a second instance refuses to start, and
# the program ends cleanly when its window is closed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
prog=$(realpath "${1:-$root/build/quillvarn}")
out=${SMOKE_OUT:-$(mktemp -d)}
mkdir -p "$out"
cd "$root"

cc -O1 -o "$out/closewindow" tests/smoke/closewindow.c -lX11

source "$root/tests/smoke/xvfb.sh"
start_xvfb
trap 'kill $xvfb 2>/dev/null || true; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true' EXIT

# No sound card on a CI machine: let SDL use its silent driver.
SDL_AUDIODRIVER=dummy "$prog" &
pid=$!

wid=""
find_viewer() {
  wid=$(xdotool search --name '^Quillvarn$' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ]
}
wait_until 60 find_viewer || { echo "smoke: no window titled Quillvarn"; exit 1; }
echo "smoke: window $wid titled '$(xdotool getwindowname "$wid")'"
geometry=$(xwininfo -id "$wid" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}')
[ "$geometry" = "640x480" ] || { echo "smoke: window is $geometry, not 640x480"; exit 1; }

# The window is mapped at the first frame, and the logo fades in over the
# first second: it is shot until it shows something (a loaded machine may take
# a while to draw).
peak=""
draws_logo() {
  import -window "$wid" "$out/smoke.png" 2>/dev/null &&
    peak=$(convert "$out/smoke.png" -colorspace Gray -format '%[fx:maxima]' info:) &&
    awk -v p="$peak" 'BEGIN{exit !(p > 0.2)}'
}
wait_until 30 draws_logo || { echo "smoke: the frame is black (brightest pixel ${peak:-none})"; exit 1; }
echo "smoke: brightest pixel $peak ($out/smoke.png)"

# A second instance must refuse to start while this one runs: it ends at once,
# and the time limit only tells one that runs on (a window of its own) from a
# slow start on a busy machine.
set +e
SDL_AUDIODRIVER=dummy timeout 60 "$prog"
second=$?
set -e
[ "$second" -ne 0 ] && [ "$second" -ne 124 ] || { echo "smoke: a second instance started (exit $second)"; exit 1; }
echo "smoke: second instance refused (exit $second)"

"$out/closewindow" "$wid"
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_until 60 ended || { echo "smoke: the program did not end after its window was closed"; exit 1; }
set +e; wait "$pid"; code=$?; set -e
pid=""
echo "smoke: ended with code $code"
[ "$code" -eq 0 ] || exit 1
echo "smoke: passed"
