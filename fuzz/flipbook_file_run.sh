#!/usr/bin/env bash
# Builds the whole-file flipbook fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it briefly over its generated seed corpus.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"
cmake --build "$build" --target fuzz_flipbook_file gfagen
corpus="$build/corpus/flipbook_file"
rm -rf "$corpus"
mkdir -p "$corpus"
"$build/bin/gfagen" files "$corpus"
# The records' own refusals go to standard error as well; only the fuzzer's lines are shown.
"$build/bin/fuzz_flipbook_file" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
  -artifact_prefix="$build/" "$corpus" 2>&1 | grep -v -E '^(GFA|GFAunserialize_obj|GFAstring_read)' | tail -n 40
