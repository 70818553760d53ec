#!/usr/bin/env bash
# A tour of the screens with the real program under Xvfb, for looking at them:
# logo, title, carousel, the sample scenario's situation screen (both tabs, its
# costume and section modes), an episode (skipped to the chosen section),
# the pause menu and its end-viewing dialog,
# the gallery and a photo, then back to the title and
# "終了". Writes one screenshot per step to the given folder (default
# /tmp/quillvarn-shots). For the tour, the save file holds a few sections and
# photos of the sample; the user's own save file is put back afterwards.
# Not part of CI: it needs a few seconds of real time per screen.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
shots=${1:-/tmp/quillvarn-shots}
mkdir -p "$shots" "$root/Data/SaveData"
cd "$root"
save=Data/SaveData/savedata.dat
backup=$(mktemp)
had_save=0
[ -f "$save" ] && cp "$save" "$backup" && had_save=1

# Sections 0, 1, 2, 4, 5 and photos 0, 1, 2, 4, 5 of scenario 0, in the save
# file's scrambled form (seed and addend of the save format).
python3 - "$save" <<'PY'
import struct, sys
seed, addend = 0x51A7E3C9, 0x2B6D1F47
values = [0] * 256
values[0] = 0b110111
values[2] = 0b110111
c, out = seed, b''
for v in values:
    c = ((c ^ v) + addend) & 0xFFFFFFFF
    out += struct.pack('<I', c)
open(sys.argv[1], 'wb').write(out)
PY

source "$root/tests/smoke/xvfb.sh"
start_xvfb
SDL_AUDIODRIVER=dummy build/quillvarn &
pid=$!
wid=""
for _ in $(seq 100); do
  wid=$(xdotool search --name '^Quillvarn$' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "no window titled Quillvarn"; kill "$pid" "$xvfb"; exit 1; }
xdotool windowfocus --sync "$wid" 2>/dev/null || true
shot() { import -window "$wid" "$shots/$1.png"; echo "$shots/$1.png"; }
# The program reads the keyboard once a frame: hold each key for a few frames.
press() { for k in "$@"; do xdotool keydown --window "$wid" "$k"; sleep 0.12; xdotool keyup --window "$wid" "$k"; sleep 0.12; done; }

sleep 1.6; shot 01-logo
sleep 3.6; shot 02-title
press Return; sleep 1.3; shot 03-carousel
press Return; sleep 1.0; shot 04-situation-tabrow
press Return; sleep 0.4; shot 05-situation-menu
press Return Right; sleep 0.3; shot 06-situation-costume
press Return Down Return; sleep 0.3; shot 07-situation-section-start
press Right Up; sleep 0.3; shot 08-situation-section-moved
press Return; sleep 0.3; press Down; sleep 0.3; shot 09-situation-episode-item
# The skip to the chosen section plays the story up to it at high speed.
press Return; sleep 5; shot 10-field
press Escape; sleep 0.4; shot 10a-pause-menu
press Return; sleep 0.4; shot 10b-pause-skip-dialog
press Escape Down Return; sleep 0.4; shot 10c-pause-end-dialog
press Return; sleep 1.3; shot 10d-situation-after-the-viewing
press Escape Right Return; sleep 0.4; shot 11-photo-tab-menu
press Down; sleep 0.3; shot 12-photo-tab-gallery-item
press Return; sleep 1.0; shot 13-gallery
press Right; sleep 0.3; shot 14-gallery-cursor
press Return; sleep 0.4; shot 15-photo
press Escape Tab; sleep 0.3; shot 16-gallery-page2
press Escape; sleep 1.0; shot 17-situation-back-from-gallery
press Escape Escape; sleep 1.0; shot 18-carousel-again
press Escape; sleep 1.0; shot 19-title-again
press Down; sleep 0.3; shot 20-title-quit-item
press Return
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "the program did not end"; kill "$pid"; fi
wait "$pid"; code=$?
echo "ended with code $code"
kill "$xvfb"
if [ "$had_save" = 1 ]; then cp "$backup" "$save"; else rm -f "$save"; fi
rm -f "$backup"
exit "$code"
