#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program. Without a display it starts its own
# Xvfb, says so, saves a screenshot of the window once the page shows, prints its path, and keeps
# running until interrupted (or until the window is closed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
program="$build/src/ombrevalline-desktop"

if [[ -n "${DISPLAY:-}" ]]; then
  exec "$program"
fi

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number once it accepts clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
if ! read -r -t 20 number <"$work/display"; then
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$number"
echo "No display: started Xvfb on $DISPLAY (1920x1080)."
# Nor a session bus: left to themselves, the toolkit and the engine would autolaunch bus daemons
# that detach and outlive this script.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" NO_AT_BRIDGE=1

"$program" &
program_pid=$!

if ! window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ombrevalline$' | head -n 1) ||
    [[ -z "$window" ]]; then
  echo "The window did not appear within 30 s." >&2
  exit 1
fi
echo "Window $window is mapped."

# The first frames reach the X server a little after the page has loaded; until then the window
# is one flat colour.
shot="$build/ombrevalline-window.png"
shown=""
for _ in $(seq 1 75); do
  if import -window "$window" "$shot" 2>/dev/null &&
      (($(identify -format '%k' "$shot" 2>/dev/null || echo 0) > 16)); then
    shown=yes
    break
  fi
  sleep 0.2
done
if [[ -n "$shown" ]]; then
  echo "Screenshot of the window: $shot"
else
  echo "The window still shows no page after 15 s; screenshot as it is: $shot"
fi

echo "Running; press Ctrl+C to stop."
set +e
wait "$program_pid"
status=$?
program_pid=""
exit "$status"
