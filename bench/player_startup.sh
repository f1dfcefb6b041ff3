#!/usr/bin/env bash
# Start-up of the player beside a minimal Qt program that shows one empty window, in the same run
# on one virtual display: time from start to the first shown window, and resident memory once it
# is shown. Goal: the player within 2 times the minimal program's time and 3 times its memory.
# Usage: bench/player_startup.sh [build folder] [runs]   (a release build is the fair one)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-5}
probe="$build/tests/probes/player_xprobe"
player="$build/bin/oxu_ikv"
minimal="$build/bin/player_minimal_window"
for f in "$probe" "$player" "$minimal"; do
  [ -x "$f" ] || { echo "missing $f (build with tests and benchmarks on)"; exit 2; }
done

fd_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$fd_file"' EXIT
for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$fd_file")"
export QT_QPA_PLATFORM=xcb

# measure <title> <program> [args]: prints "<ms> <kB>".
measure() {
  local title=$1
  shift
  local start end pid rss
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  "$probe" find "$title" 30000 >/dev/null
  end=$(date +%s%N)
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$(( (end - start) / 1000000 )) $rss"
}

total_p_ms=0 total_p_kb=0 total_m_ms=0 total_m_kb=0
for i in $(seq "$runs"); do
  read -r m_ms m_kb < <(measure "Tavo Model Player minimal" "$minimal")
  read -r p_ms p_kb < <(measure "Tavo Model Player" "$player" -newwindow)
  printf 'run %d: minimal %4d ms %7d kB   player %4d ms %7d kB\n' "$i" "$m_ms" "$m_kb" "$p_ms" "$p_kb"
  total_m_ms=$((total_m_ms + m_ms)); total_m_kb=$((total_m_kb + m_kb))
  total_p_ms=$((total_p_ms + p_ms)); total_p_kb=$((total_p_kb + p_kb))
done
awk -v pm="$total_p_ms" -v mm="$total_m_ms" -v pk="$total_p_kb" -v mk="$total_m_kb" -v n="$runs" 'BEGIN {
  printf "mean: minimal %.0f ms %.0f kB, player %.0f ms %.0f kB; time x%.2f (goal <= 2), memory x%.2f (goal <= 3)\n",
    mm / n, mk / n, pm / n, pk / n, pm / mm, pk / mk }'
