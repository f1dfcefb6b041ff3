#!/usr/bin/env bash
# The player standing idle on a virtual display with the example model on show, after its view
# script: the processor time it takes (all its threads) over windows of 20 seconds.
# Goal: at most 0.05 % of one core in every window on a quiet machine. The machine's load is
# printed before and after, and how often the main thread woke in each window (an idle player
# sleeps through the network's file timer; Qt's font cache may wake it early on).
# Usage: bench/player_idle.sh [build folder] [windows] [seconds to wait before the first]
#   (a release build is the fair one; the example's script ends well within the wait)
#   OXU_BENCH_WM=/usr/bin/openbox runs that window manager on the display (it gives the player's
#   window the keyboard, as a desktop does).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/release}
windows=${2:-3}
settle=${3:-40}
seconds=20
probe="$build/tests/probes/player_xprobe"
player="$build/bin/oxu_ikv"
model="$build/examples/example.kd"
for f in "$probe" "$player"; do
  [ -x "$f" ] || { echo "missing $f (build with tests and benchmarks on)" >&2; exit 2; }
done
[ -f "$model" ] || { echo "missing $model (the build writes it)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }

work=$(mktemp -d)
pid=""
xvfb=""
wm=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$wm" ] && kill "$wm" 2>/dev/null; [ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
source "$root/bench/virtual_display.sh"
start_virtual_display "$work" "$probe" || exit 1
if [ -n "${OXU_BENCH_WM:-}" ]; then
  "$OXU_BENCH_WM" >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 200); do [ "$("$probe" wm 2>/dev/null)" = 1 ] && break; sleep 0.05; done
  [ "$("$probe" wm 2>/dev/null)" = 1 ] || { echo "the window manager did not start" >&2; exit 1; }
  echo "window manager: $OXU_BENCH_WM"
fi
# The player keeps its settings and temporary files apart from the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" TMPDIR="$work"
mkdir -p "$HOME"

echo "load before: $(uptime)"
"$player" -newwindow "$model" >/dev/null 2>&1 &
pid=$!
"$probe" find "Tavo Model Player" 30000 >/dev/null || { echo "the player's window did not appear" >&2; exit 1; }
sleep "$settle"
# cpu_ns: the processor time of all the player's threads so far, in nanoseconds.
cpu_ns() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
# wakes: how often the main thread has gone to sleep and woken again so far.
wakes() { awk '/^voluntary_ctxt_switches/ { print $2 }' /proc/"$pid"/status; }
worst=0
for i in $(seq "$windows"); do
  kill -0 "$pid" 2>/dev/null || { echo "the player ended" >&2; exit 1; }
  before=$(cpu_ns)
  woken=$(wakes)
  sleep "$seconds"
  after=$(cpu_ns)
  woken=$(($(wakes) - woken))
  share=$(awk -v d=$((after - before)) -v s=$seconds 'BEGIN { printf "%.3f", d / (s * 1e7) }')
  printf 'window %d: %d ms of processor time in %d s, %s %% of a core; the main thread woke %d times\n' "$i" \
    $(((after - before) / 1000000)) "$seconds" "$share" "$woken"
  worst=$(awk -v a="$worst" -v b="$share" 'BEGIN { print (b > a) ? b : a }')
done
printf 'idle with the example on show: at most %s %% of a core (goal: at most 0.05)\n' "$worst"
echo "load after: $(uptime)"
