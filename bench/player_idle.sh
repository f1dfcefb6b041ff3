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
source "$root/bench/player_processor.sh"
player_files "$build" || exit 2

work=$(mktemp -d)
pid=""
xvfb=""
wm=""
trap 'set +e; [ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$wm" ] && kill "$wm" 2>/dev/null; [ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
player_display "$work" "$probe" || exit 1

echo "load before: $(uptime)"
"$player" -newwindow "$model" >/dev/null 2>&1 &
pid=$!
"$probe" find "Tavo Model Player" 30000 >/dev/null || { echo "the player's window did not appear" >&2; exit 1; }
sleep "$settle"
measure_player "$pid" "$windows" "$seconds" || exit 1
printf 'idle with the example on show: at most %s %% of a core (goal: at most 0.05)\n' "$worst"
echo "load after: $(uptime)"
