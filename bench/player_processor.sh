# Sourced by the player's processor-time benchmarks (bench/player_idle.sh, bench/player_box.sh).
#
# player_files <build folder>: sets probe, player and model (the example) of the build, and fails
# (2) when one is missing or Xvfb is not installed.
player_files() {
  probe="$1/tests/probes/player_xprobe"
  player="$1/bin/oxu_ikv"
  model="$1/examples/example.kd"
  local f
  for f in "$probe" "$player"; do
    [ -x "$f" ] || { echo "missing $f (build with tests and benchmarks on)" >&2; return 2; }
  done
  [ -f "$model" ] || { echo "missing $model (the build writes it)" >&2; return 2; }
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; return 2; }
}
#
# player_display <work folder> <probe>: starts the virtual display (bench/virtual_display.sh), with
# the window manager OXU_BENCH_WM on it when that is set (it gives the player's window the
# keyboard, as a desktop does), and keeps the player's settings and temporary files in the work
# folder. The caller's exit trap kills "$xvfb" and "$wm".
player_display() {
  local work=$1 probe=$2
  source "$(dirname "${BASH_SOURCE[0]}")/virtual_display.sh"
  start_virtual_display "$work" "$probe" || return 1
  if [ -n "${OXU_BENCH_WM:-}" ]; then
    "$OXU_BENCH_WM" >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 200); do [ "$("$probe" wm 2>/dev/null)" = 1 ] && break; sleep 0.05; done
    [ "$("$probe" wm 2>/dev/null)" = 1 ] || { echo "the window manager did not start" >&2; return 1; }
    echo "window manager: $OXU_BENCH_WM"
  fi
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" TMPDIR="$work"
  mkdir -p "$HOME"
}

# measure_player <pid> <windows> <seconds> [check]: the processor time of all the player's threads
# over each window of <seconds>, as a share of one core, and how often its main thread went to
# sleep and woke again; before each window the command `check` (when given) must succeed. Sets
# `worst` to the largest share.
measure_player() {
  local pid=$1 windows=$2 seconds=$3 check=${4:-true} before after woken share i
  cpu_ns() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
  wakes() { awk '/^voluntary_ctxt_switches/ { print $2 }' /proc/"$pid"/status; }
  worst=0
  for i in $(seq "$windows"); do
    kill -0 "$pid" 2>/dev/null || { echo "the player ended" >&2; return 1; }
    $check || return 1
    before=$(cpu_ns)
    woken=$(wakes)
    sleep "$seconds"
    after=$(cpu_ns)
    woken=$(($(wakes) - woken))
    share=$(awk -v d=$((after - before)) -v s="$seconds" 'BEGIN { printf "%.3f", d / (s * 1e7) }')
    printf 'window %d: %d ms of processor time in %d s, %s %% of a core; the main thread woke %d times\n' "$i" \
      $(((after - before) / 1000000)) "$seconds" "$share" "$woken"
    worst=$(awk -v a="$worst" -v b="$share" 'BEGIN { print (b > a) ? b : a }')
  done
}
