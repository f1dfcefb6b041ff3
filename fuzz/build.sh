# Sourced by the fuzz/*_run.sh scripts: sets root, build and seconds and gives them fuzz_begin,
# fuzz_build and fuzz_run. Everything the clang build of a target (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and its run print goes to the target's log, build/fuzz/logs/<name>.log:
# the decoders' messages about the inputs they refuse and libFuzzer's own reports. A target that
# passes prints one line; one that fails prints what failed and its log from the first error.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${OXU_FUZZ_BUILD_DIR:-$root/build/fuzz}"
seconds="${OXU_FUZZ_SECONDS:-30}"
# The sanitizers' reports name functions and lines through llvm-symbolizer (scripts/setup installs
# it with clang): the one on PATH, else the one of clang's own line.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
  for symbolizer in "$(command -v llvm-symbolizer || true)" /usr/lib/llvm-14/bin/llvm-symbolizer \
    "$(command -v llvm-symbolizer-14 || true)"; do
    if [ -n "$symbolizer" ] && [ -x "$symbolizer" ]; then
      export ASAN_SYMBOLIZER_PATH="$symbolizer"
      break
    fi
  done
fi

# fuzz_fail <what>: says what failed and shows the log from its first error (or its end).
fuzz_fail() {
  echo "fuzz $fuzz_name: failed: $1; its log ($fuzz_log) from the first error:" >&2
  local first
  first=$(grep -n -m1 -E '^==[0-9]+== ?ERROR|ERROR: libFuzzer|: runtime error: |^FAILED: |^CMake Error|^ninja: error' \
    "$fuzz_log" | cut -d: -f1 || true)
  if [ -n "$first" ]; then
    tail -n +"$first" "$fuzz_log" | head -n 200 >&2 || true
  else
    tail -n 60 "$fuzz_log" >&2 || true
  fi
  exit 1
}

# fuzz_step <what> <command>...: runs the command with its output in the log.
fuzz_step() {
  local what=$1
  shift
  echo "=== $what: $*" >> "$fuzz_log"
  "$@" >> "$fuzz_log" 2>&1 || fuzz_fail "$what"
}

# fuzz_begin <name>: starts the target's log and configures the clang build.
fuzz_begin() {
  fuzz_name=$1
  fuzz_log="$build/logs/$fuzz_name.log"
  mkdir -p "$build/logs"
  : > "$fuzz_log"
  fuzz_step "configuring the clang build" env CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOXU_SANITIZE=ON -DOXU_FUZZ=ON -DOXU_TESTS=OFF -DOXU_BENCH=OFF -DOXU_WERROR=ON
}

# fuzz_build <target>...: builds the target and the programs that write its seeds.
fuzz_build() {
  fuzz_step "building $*" cmake --build "$build" --target "$@"
}

# fuzz_private <command>...: runs the command with a home, settings, cache and run-time folder of
# its own inside the build tree, as the tests run: the user's settings stay untouched.
fuzz_private() {
  local home="$build/home" runtime="$build/runtime"
  mkdir -p "$home/.config" "$home/.cache" "$runtime"
  chmod 700 "$runtime"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$runtime" "$@"
}

# fuzz_run <corpus> <program> <libFuzzer argument>...: runs the target over its seed corpus and
# prints how many inputs it ran. With OXU_FUZZ_RESULTS set, also adds "<name> <inputs run> <seeds>"
# to that file.
fuzz_run() {
  local corpus=$1 seeds runs took
  shift
  seeds=$(find "$corpus" -type f | wc -l)
  fuzz_step "the run over $seeds seeds" fuzz_private "$@" "$corpus"
  # libFuzzer's last line: "Done 426 runs in 11 second(s)".
  runs=$(sed -n 's/^Done \([0-9][0-9]*\) runs in .*/\1/p' "$fuzz_log" | tail -n 1)
  took=$(sed -n 's/^Done [0-9][0-9]* runs in \([0-9][0-9]*\) second.*/\1/p' "$fuzz_log" | tail -n 1)
  echo "fuzz $fuzz_name: ${runs:-?} inputs run in ${took:-?} s, from $seeds seeds (log: ${fuzz_log#"$root"/})"
  if [ -n "${OXU_FUZZ_RESULTS:-}" ]; then echo "$fuzz_name ${runs:-0} $seeds" >> "$OXU_FUZZ_RESULTS"; fi
}
