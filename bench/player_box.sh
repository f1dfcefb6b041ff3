#!/usr/bin/env bash
# The player with a message box up over a playing view script, on a virtual display: the example
# model's tour plays, then a later start hands over a file that does not exist, whose box stays
# up while the processor time the player takes (all its threads) is measured over windows of 20
# seconds, with how often its main thread woke in each.
# Goal: no more than idle (bench/player_idle.sh): at most 0.05 % of one core in every window on a
# quiet machine, the box up all along. The machine's load is printed before and after.
# Usage: bench/player_box.sh [build folder] [windows] [seconds to wait once the box is up]
#   (a release build is the fair one)
#   OXU_BENCH_WM=/usr/bin/openbox runs that window manager on the display.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/release}
windows=${2:-3}
settle=${3:-2}
seconds=20
source "$root/bench/player_processor.sh"
player_files "$build" || exit 2

work=$(mktemp -d)
pid=""
later=""
xvfb=""
wm=""
trap 'set +e; [ -n "$later" ] && kill "$later" 2>/dev/null; [ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$wm" ] && kill "$wm" 2>/dev/null; [ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
player_display "$work" "$probe" || exit 1

echo "load before: $(uptime)"
"$player" "$model" >/dev/null 2>&1 &
pid=$!
"$probe" find "Tavo Model Player  [" 30000 >/dev/null || { echo "the player's window did not appear" >&2; exit 1; }
# While the tour plays, a later start hands over a file that is not there: the player's box says
# so and stays up (the later start waits for its answer meanwhile).
"$player" "$work/not there.kd" >/dev/null 2>&1 &
later=$!
boxes() { "$probe" tops 2>/dev/null | awk '{ sub(/^[^ ]+ [^ ]+ /, ""); if ($0 == "Tavo Model Player") n++ } END { print n + 0 }'; }
for _ in $(seq 600); do [ "$(boxes)" -ge 1 ] && break; sleep 0.05; done
[ "$(boxes)" -ge 1 ] || { echo "the player's box did not appear" >&2; exit 1; }
echo "the box is up"
sleep "$settle"
box_up() { [ "$(boxes)" -ge 1 ] || { echo "the box went away" >&2; return 1; }; }
measure_player "$pid" "$windows" "$seconds" box_up || exit 1
printf 'a box up over a playing script: at most %s %% of a core (goal: at most 0.05, as idle)\n' "$worst"
echo "load after: $(uptime)"
