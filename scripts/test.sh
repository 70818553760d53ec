#!/usr/bin/env bash
# Sets everything up and runs every test: the layer check of the includes, the
# unit and screen tests, the same
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz
# targets briefly, and a smoke test of the real program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

echo "== layers: every include points down"
tools/check_layers.sh

echo "== tests"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== real-window platform tests under Xvfb (one at a time: they share the instance lock)"
xvfb-run -a build/tests/test_platform --gtest_filter='RealPlatform*'

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLVARN_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

if [ -x tests/fuzz/run.sh ]; then
  echo "== fuzz targets"
  tests/fuzz/run.sh
fi

echo "== smoke test under Xvfb"
tests/smoke/run.sh build/quillvarn
echo "All tests passed."
