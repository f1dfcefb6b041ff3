#!/usr/bin/env bash
# Builds the flipbook record fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it briefly over its generated seed corpus. The output,
# with the records' own refusals, goes to build/fuzz/logs/flipbook_record.log (see build.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"
fuzz_begin flipbook_record
fuzz_build fuzz_flipbook_record gfagen
corpus="$build/corpus/flipbook_record"
rm -rf "$corpus"
mkdir -p "$corpus"
fuzz_step "writing the seeds" fuzz_private "$build/bin/gfagen" corpus "$corpus"
fuzz_run "$corpus" "$build/bin/fuzz_flipbook_record" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
  -artifact_prefix="$build/"
