#!/usr/bin/env bash
# The real program started with no display: it says why it cannot open its
# window and ends with a non-zero code at once, having written nothing (no
# save file) and holding no lock that would refuse the next start.
# Usage: tests/smoke/no-display.sh [path to quillvarn]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
prog=$(realpath "${1:-$root/build/quillvarn}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A folder the program would start from: its system files, and an empty save
# folder where a running program would write its save file.
mkdir -p "$work/Data/SaveData" "$work/runtime"
ln -s "$root/Data/SystemFiles" "$work/Data/SystemFiles"
cd "$work"

# It ends at once; the time limit only tells a program that runs on unseen from
# a slow start on a busy machine (or under the sanitizers).
set +e
env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=dummy \
  timeout 60 "$prog" 2>"$work/stderr"
code=$?
set -e
cat "$work/stderr"
[ "$code" -ne 124 ] || { echo "no-display: the program ran on without a display"; exit 1; }
[ "$code" -ne 0 ] || { echo "no-display: the program ended with code 0"; exit 1; }
grep -qi "display" "$work/stderr" || { echo "no-display: nothing said why the program ended"; exit 1; }
if [ -n "$(ls -A Data/SaveData)" ]; then echo "no-display: a save file was written"; exit 1; fi
lock="$work/runtime/quillvarn.lock"
if [ -e "$lock" ]; then
  flock -n "$lock" true || { echo "no-display: the instance lock is still held"; exit 1; }
fi
echo "no-display: ended with code $code, nothing written, no lock held"
