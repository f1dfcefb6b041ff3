#!/usr/bin/env bash
# Start-up of the player beside minimal Qt programs, in the same run on one virtual display:
#   - the player without a model against a program that shows one empty window;
#   - the player with the example model against a program whose OpenGL window draws one
#     triangle (the same OpenGL stack as the player's view).
# Measured: time from start to the first picture (the window mapped and, for the OpenGL window and
# the model, something drawn in the view), and resident memory and threads once it is drawn.
# Goals: the player with the model shows its window and first frame within 2 times the OpenGL
# window's time, with at most 1.3 times its memory. Each run measures all four programs one after
# the other, so that a busy machine weighs on both sides of a ratio alike; the machine's load is
# printed before and after.
# Usage: bench/player_startup.sh [build folder] [runs]   (a release build is the fair one)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-5}
probe="$build/tests/probes/player_xprobe"
player="$build/bin/oxu_ikv"
minimal="$build/bin/player_minimal_window"
model="$build/examples/example.kd"
for f in "$probe" "$player" "$minimal"; do
  [ -x "$f" ] || { echo "missing $f (build with tests and benchmarks on)" >&2; exit 2; }
done
[ -f "$model" ] || { echo "missing $model (the build writes it)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }

work=$(mktemp -d)
xvfb=""
trap '[ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
source "$root/bench/virtual_display.sh"
start_virtual_display "$work" "$probe" || exit 1
# The players of this run keep their settings and temporary files apart from the user's.
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" TMPDIR="$work"

# measure <title> <bottom rows not of the view, or -1: mapped is enough> <program> [args]:
# prints "<ms> <kB> <threads>".
measure() {
  local title=$1 bottom=$2
  shift 2
  local start end pid rss threads
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  if ! "$probe" find "$title" 30000 >/dev/null; then
    kill "$pid" 2>/dev/null || true
    echo "no window \"$title\" appeared: $*" >&2
    return 1
  fi
  if [ "$bottom" -ge 0 ] && ! "$probe" drawn "$title" 30000 "$bottom"; then
    kill "$pid" 2>/dev/null || true
    echo "nothing was drawn in \"$title\": $*" >&2
    return 1
  fi
  end=$(date +%s%N)
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  threads=$(awk '/Threads/ {print $2}' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$(( (end - start) / 1000000 )) $rss $threads"
}

echo "load before: $(uptime)"
# The player's bar below the view is 39 rows high.
bar=39
declare -A sum
time_ratios=()
memory_ratios=()
for key in m_ms m_kb p_ms p_kb g_ms g_kb k_ms k_kb k_th; do sum[$key]=0; done
for i in $(seq "$runs"); do
  read -r m_ms m_kb _ < <(measure "Tavo Model Player minimal" -1 "$minimal") || exit 1
  read -r p_ms p_kb _ < <(measure "Tavo Model Player" -1 "$player" -newwindow) || exit 1
  read -r g_ms g_kb _ < <(measure "Tavo Model Player minimal GL" 0 "$minimal" gl) || exit 1
  read -r k_ms k_kb k_th < <(measure "Tavo Model Player" "$bar" "$player" -newwindow "$model") || exit 1
  printf 'run %d: window %4d ms %7d kB  player %4d ms %7d kB | GL window %4d ms %7d kB  player+model %4d ms %7d kB %3d threads\n' \
    "$i" "$m_ms" "$m_kb" "$p_ms" "$p_kb" "$g_ms" "$g_kb" "$k_ms" "$k_kb" "$k_th"
  for key in m_ms m_kb p_ms p_kb g_ms g_kb k_ms k_kb k_th; do sum[$key]=$(( sum[$key] + ${!key} )); done
  time_ratios+=("$(awk -v a="$k_ms" -v b="$g_ms" 'BEGIN { printf "%.3f", a / b }')")
  memory_ratios+=("$(awk -v a="$k_kb" -v b="$g_kb" 'BEGIN { printf "%.3f", a / b }')")
done
awk -v n="$runs" -v mm="${sum[m_ms]}" -v mk="${sum[m_kb]}" -v pm="${sum[p_ms]}" -v pk="${sum[p_kb]}" \
  -v gm="${sum[g_ms]}" -v gk="${sum[g_kb]}" -v km="${sum[k_ms]}" -v kk="${sum[k_kb]}" -v kt="${sum[k_th]}" 'BEGIN {
  printf "mean, no model: window %.0f ms %.0f kB, player %.0f ms %.0f kB; time x%.2f, memory x%.2f\n",
    mm / n, mk / n, pm / n, pk / n, pm / mm, pk / mk
  printf "mean, with the model: GL window %.0f ms %.0f kB, player %.0f ms %.0f kB %.0f threads; time x%.2f (goal <= 2), memory x%.2f (goal <= 1.3)\n",
    gm / n, gk / n, km / n, kk / n, kt / n, km / gm, kk / gk }'
# The median of the runs' own ratios: each compares two programs measured side by side.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf 'median of the runs, with the model: time x%.2f (goal <= 2), memory x%.2f (goal <= 1.3)\n' \
  "$(median "${time_ratios[@]}")" "$(median "${memory_ratios[@]}")"
echo "load after: $(uptime)"
