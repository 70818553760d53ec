#!/usr/bin/env bash
# Sets everything up, then runs the viewer from the repository root (the
# program reads Data/ from its working directory).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
exec build/quillvarn
