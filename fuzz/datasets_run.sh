#!/usr/bin/env bash
# Builds the GMS data-set file fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it briefly over its generated seed corpus.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"
cmake --build "$build" --target fuzz_datasets gmsdatagen
corpus="$build/corpus/datasets"
rm -rf "$corpus"
mkdir -p "$corpus"
"$build/bin/gmsdatagen" corpus "$corpus"
"$build/bin/fuzz_datasets" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
  -artifact_prefix="$build/" "$corpus" 2>&1 | tail -n 40
