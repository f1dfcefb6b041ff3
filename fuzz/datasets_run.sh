#!/usr/bin/env bash
# Builds the GMS data-set file fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it briefly over its generated seed corpus. The output goes
# to build/fuzz/logs/datasets.log (see build.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"
fuzz_begin datasets
fuzz_build fuzz_datasets gmsdatagen
corpus="$build/corpus/datasets"
rm -rf "$corpus"
mkdir -p "$corpus"
fuzz_step "writing the seeds" fuzz_private "$build/bin/gmsdatagen" corpus "$corpus"
fuzz_run "$corpus" "$build/bin/fuzz_datasets" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
  -max_len=4096 -artifact_prefix="$build/"
