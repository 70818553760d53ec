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
for _ in $(seq 100); do
  wid=$(xdotool search --name '^Quillvarn$' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "smoke: no window titled Quillvarn"; exit 1; }
echo "smoke: window $wid titled '$(xdotool getwindowname "$wid")'"
geometry=$(xwininfo -id "$wid" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}')
[ "$geometry" = "640x480" ] || { echo "smoke: window is $geometry, not 640x480"; exit 1; }

# The logo is at full brightness from about one second in.
sleep 2
import -window "$wid" "$out/smoke.png"
peak=$(convert "$out/smoke.png" -colorspace Gray -format '%[fx:maxima]' info:)
echo "smoke: brightest pixel $peak ($out/smoke.png)"
awk -v p="$peak" 'BEGIN{exit !(p > 0.2)}' || { echo "smoke: the frame is black"; exit 1; }

# A second instance must refuse to start while this one runs.
set +e
SDL_AUDIODRIVER=dummy timeout 10 "$prog"
second=$?
set -e
[ "$second" -ne 0 ] && [ "$second" -ne 124 ] || { echo "smoke: a second instance started (exit $second)"; exit 1; }
echo "smoke: second instance refused (exit $second)"

"$out/closewindow" "$wid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "smoke: the program did not end after its window was closed"; exit 1; fi
set +e; wait "$pid"; code=$?; set -e
pid=""
echo "smoke: ended with code $code"
[ "$code" -eq 0 ] || exit 1
echo "smoke: passed"
