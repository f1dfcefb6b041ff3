#!/usr/bin/env bash
# Builds the network-language fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it briefly over its seed corpus of command texts.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"
cmake --build "$build" --target fuzz_kernel_text
corpus="$build/corpus/kernel_text"
rm -rf "$corpus"
mkdir -p "$corpus"
cp "$root"/fuzz/kernel_text/seeds/* "$corpus"/
"$build/bin/fuzz_kernel_text" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
  -dict="$root/fuzz/kernel_text/language.dict" -artifact_prefix="$build/" "$corpus" 2>&1 | tail -n 40
