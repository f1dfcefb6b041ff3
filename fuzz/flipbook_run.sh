#!/usr/bin/env bash
# Builds the flipbook record fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it briefly over its generated seed corpus.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${OXU_FUZZ_BUILD_DIR:-$root/build/fuzz}"
seconds="${OXU_FUZZ_SECONDS:-30}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOXU_SANITIZE=ON -DOXU_FUZZ=ON -DOXU_TESTS=OFF -DOXU_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_flipbook_record gfagen
corpus="$build/corpus/flipbook_record"
rm -rf "$corpus"
mkdir -p "$corpus"
"$build/bin/gfagen" corpus "$corpus"
# The records' own refusals go to standard error as well; only the fuzzer's lines are shown.
"$build/bin/fuzz_flipbook_record" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
  -artifact_prefix="$build/" "$corpus" 2>&1 | grep -v -E '^(GFA|GFAunserialize_obj|GFAstring_read)' | tail -n 40
