#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each briefly on its seed corpus.
# Usage: tests/fuzz/run.sh [seconds per target, default 20]
# The LZ target's seeds are streams of a few of its block loop's 8 KiB chunks,
# written by build/tests/qv_make_lz_seeds tests/fuzz/corpus/DecodeLz; the WAV
# target's, a small file of each encoding, by
# build/tests/qv_make_wav_seeds tests/fuzz/corpus/WavDecode.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-20}"
# Absolute, since a target may change its working directory.
build="$PWD/build-fuzz"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DQUILLVARN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for src in tests/fuzz/*.cpp; do
  targets+=("fuzz_$(basename "$src" .cpp)")
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
status=0
for t in "${targets[@]}"; do
  name="${t#fuzz_}"
  work="$(mktemp -d)"
  # New inputs go to a scratch copy; the committed seeds stay as they are.
  if [ -d "tests/fuzz/corpus/$name" ]; then cp -r "tests/fuzz/corpus/$name/." "$work/"; fi
  echo "== $t (${seconds}s)"
  if ! "$build/tests/$t" "$work" -max_total_time="$seconds" -max_len=300000 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/$t-" -print_final_stats=1 2>"$build/$t.log"; then
    echo "FAILED: $t (see $build/$t.log and $build/$t-*)"
    tail -40 "$build/$t.log"
    status=1
  else
    grep -E "stat::number_of_executed_units|Done" "$build/$t.log" | tail -2
  fi
  rm -rf "$work"
done
exit $status
