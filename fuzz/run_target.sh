#!/usr/bin/env bash
# Builds the fuzz target fuzz_<name> and its seed program with clang (libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer), writes the seed corpus and runs the target
# briefly over it (OXU_FUZZ_SECONDS, 10 by default). Further arguments go to libFuzzer. The
# output goes to build/fuzz/logs/<name>.log (see build.sh).
set -euo pipefail
name="$1"
shift
fuzz_seconds="${OXU_FUZZ_SECONDS:-10}"
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"
fuzz_begin "$name"
fuzz_build "fuzz_$name" "${name}_seeds"
corpus="$build/corpus/$name"
rm -rf "$corpus"
mkdir -p "$corpus"
fuzz_step "writing the seeds" fuzz_private "$build/bin/${name}_seeds" --write "$corpus"
fuzz_run "$corpus" "$build/bin/fuzz_$name" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -artifact_prefix="$build/$name-" "$@"
