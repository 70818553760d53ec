#!/usr/bin/env bash
# Checks that the source folders include each other only downwards:
#
#   6 app/                  the thin main
#   5 shell/                the screens, the frame loop, start-up
#   4 script/ and field/    the world (one unit: they may include each other)
#   3 framework/            what the screens and the world share
#   2 platform/             over SDL2
#   1 fileaccess/           every read
#   0 platform/services/    the kit's services
#
# A file may include headers of its own layer and of the layers below. It also
# fails when a public platform header (platform/*.h but Internal.h) names an SDL
# header: SDL stays private to the platform. Prints every offending line and
# exits 1 when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

rank_of() {  # a path relative to the repository root
  case "$1" in
    app/*) echo 6 ;;
    shell/*) echo 5 ;;
    script/* | field/*) echo 4 ;;
    framework/*) echo 3 ;;
    platform/services/*) echo 0 ;;
    platform/*) echo 2 ;;
    fileaccess/*) echo 1 ;;
    *) echo -1 ;;
  esac
}

status=0
while IFS= read -r file; do
  from=$(rank_of "$file")
  while IFS=: read -r line target; do
    to=$(rank_of "$target")
    if [ "$to" -lt 0 ]; then
      echo "$file:$line: includes \"$target\", which is in no layer"
      status=1
    elif [ "$to" -gt "$from" ]; then
      echo "$file:$line: includes \"$target\", a layer above it"
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1:\2/')
done < <(find app shell script field framework platform fileaccess -name '*.cpp' -o -name '*.h' -o -name '*.inc' | sort)

for header in platform/*.h; do
  [ "$header" = platform/Internal.h ] && continue
  if grep -n '#[[:space:]]*include[[:space:]]*<SDL' "$header"; then
    echo "$header: a public platform header includes SDL"
    status=1
  fi
done

if [ "$status" -eq 0 ]; then
  echo "layers: every include points down"
fi
exit "$status"
