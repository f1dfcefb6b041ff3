# Sourced by the player's benchmark scripts. start_virtual_display <work folder> <probe>: starts a
# virtual X server (Xvfb) for the run, sets DISPLAY and QT_QPA_PLATFORM, sets xvfb to its process
# and waits until the probe reaches it. The caller's exit trap kills "$xvfb".
start_virtual_display() {
  local work=$1 probe=$2 fd_file="$1/display" reached=0
  # -noreset: without it the server resets whenever its last client goes, between every two
  # measurements, and a program that starts during the reset cannot open the display.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fd_file" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 200); do [ -s "$fd_file" ] && break; sleep 0.05; done
  [ -s "$fd_file" ] || { echo "the virtual display did not start" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$fd_file")"
  export QT_QPA_PLATFORM=xcb
  # The probe must reach the display before anything is timed.
  for _ in $(seq 200); do
    if "$probe" count none >/dev/null 2>&1; then reached=1; break; fi
    sleep 0.05
  done
  [ "$reached" = 1 ] || { echo "the probe cannot reach the display $DISPLAY" >&2; return 1; }
}
