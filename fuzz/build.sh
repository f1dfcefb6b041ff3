# Sourced by the fuzz/*_run.sh scripts: configures the clang build of the fuzz targets (libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer) and sets root, build and seconds.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${OXU_FUZZ_BUILD_DIR:-$root/build/fuzz}"
seconds="${OXU_FUZZ_SECONDS:-30}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOXU_SANITIZE=ON -DOXU_FUZZ=ON -DOXU_TESTS=OFF -DOXU_BENCH=OFF -DOXU_WERROR=ON >/dev/null
