#!/usr/bin/env bash
# Builds the network-language fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it briefly over its seed corpus of command texts. The
# output, with libFuzzer's report of the dictionary, goes to build/fuzz/logs/kernel_text.log.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"
fuzz_begin kernel_text
fuzz_build fuzz_kernel_text
corpus="$build/corpus/kernel_text"
rm -rf "$corpus"
mkdir -p "$corpus"
cp "$root"/fuzz/kernel_text/seeds/* "$corpus"/
fuzz_run "$corpus" "$build/bin/fuzz_kernel_text" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
  -max_len=4096 -dict="$root/fuzz/kernel_text/language.dict" -artifact_prefix="$build/"
