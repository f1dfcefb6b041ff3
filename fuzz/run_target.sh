#!/usr/bin/env bash
# Builds the fuzz target fuzz_<name> and its seed program with clang (libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer), writes the seed corpus and runs the target
# briefly over it (OXU_FUZZ_SECONDS, 10 by default). Further arguments go to libFuzzer.
set -euo pipefail
name="$1"
shift
fuzz_seconds="${OXU_FUZZ_SECONDS:-10}"
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"
cmake --build "$build" --target "fuzz_$name" "${name}_seeds"
corpus="$build/corpus/$name"
rm -rf "$corpus"
mkdir -p "$corpus"
"$build/bin/${name}_seeds" --write "$corpus"
"$build/bin/fuzz_$name" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$build/$name-" "$@" "$corpus" 2>&1 | tail -n 40
