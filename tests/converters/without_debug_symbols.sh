#!/usr/bin/env bash
# without_debug_symbols.sh PROGRAM [ARGS...]: runs a test program as on a machine without the C
# library's debug symbols (an empty folder mounted over /usr/lib/debug in a mount namespace of its
# own), where the leak checker names the C library's frames by their exported names only. A
# machine without those symbols runs the program as it is. Where no mount namespace can be made,
# the test says so as a skipped test does.
set -u
program=$1
shift
if [ ! -d /usr/lib/debug ] || [ -z "$(ls -A /usr/lib/debug 2>/dev/null)" ]; then
  exec "$program" "$@"
fi
hide='mount -t tmpfs -o size=1m none /usr/lib/debug && exec "$0" "$@"'
# As root a mount namespace of its own; as another user one inside a user namespace.
for how in "-m" "-r -m"; do
  # shellcheck disable=SC2086
  if unshare $how true 2>/dev/null; then
    # shellcheck disable=SC2086
    exec unshare $how sh -c "$hide" "$program" "$@"
  fi
done
echo "${BASH_SOURCE[0]}:${LINENO}: Skipped"
echo "no mount namespace can be made here to hide the C library's debug symbols"
echo "[  SKIPPED ] the locale tests without debug symbols"
exit 77
