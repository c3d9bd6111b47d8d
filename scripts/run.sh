#!/usr/bin/env bash
# Builds the terminal and starts it, with the build folder as its program folder (settings, farm tree and
# logs are kept there).
#
# Without arguments: a windowed simulated start ("/X") when no receiver port is configured, else a
# full-screen start on the receivers. Arguments are passed on as they are (e.g. "/X /R log.txt").
# A receiver port counts as configured when the receiver's port number in the settings has an entry in
# ORDANIX_PORTS or in the program folder's "Ports.ini" that names an existing device.
#
# Without a display the terminal runs under a virtual X server, and a screenshot of its screen is written
# every few seconds to ORDANIX_SCREENSHOT (default: <build>/ordanix-screen.png).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/deps.sh run

build=${ORDANIX_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "${ORDANIX_JOBS:-$(nproc)}" --target ordanix
ln -sf "$build/compile_commands.json" compile_commands.json
program=$(cd "$build" && pwd)

# The receivers' port numbers in the main settings file: the "Port" keys of the items of "GPS".
receiver_ports() {
  local settings="$program/Ordanix.ini"
  [ -f "$settings" ] || return 0
  awk '/^"GPS" \{/ { inside = 1; depth = 0; next }
       inside && /\{/ { depth++ }
       inside && /^\}/ { exit }
       inside && depth == 1 && /^    "Port" = / { print $3 }
       inside && /\}/ { depth-- }' "$settings"
}

# The device a port number is mapped to, "" when none: ORDANIX_PORTS first, then Ports.ini.
mapped_device() {
  local port=$1 entry name path
  local entries
  entries=$(printf '%s\n' "${ORDANIX_PORTS:-}" | tr ',' '\n')
  [ -f "$program/Ports.ini" ] && entries+=$'\n'$(cat "$program/Ports.ini")
  while IFS= read -r entry; do
    entry=$(echo "$entry" | tr -d '\r' | sed 's/^[[:space:]]*//; s/[[:space:]]*$//')
    case "$entry" in ''|\;*|\#*|\[*) continue ;; esac
    name=${entry%%=*}
    path=${entry#*=}
    name=$(echo "$name" | tr -d '[:space:]' | tr '[:upper:]' '[:lower:]')
    name=${name#com}
    if [ "$name" = "$port" ]; then
      echo "$path" | sed 's/^[[:space:]]*//'
      return 0
    fi
  done <<< "$entries"
}

arguments=("$@")
if [ ${#arguments[@]} -eq 0 ]; then
  configured=""
  for port in $(receiver_ports); do
    device=$(mapped_device "$port")
    if [ -n "$device" ] && [ -e "$device" ]; then configured="$port=$device"; break; fi
  done
  if [ -n "$configured" ]; then
    echo "Receiver port $configured is configured: a full-screen start on the receivers."
  else
    echo "No receiver port is configured (ORDANIX_PORTS or $program/Ports.ini): a windowed simulated start (/X)."
    arguments=(/X)
  fi
fi

export ORDANIX_PROGRAM_FOLDER="$program"
if [ -n "${DISPLAY:-}" ]; then
  exec "$program/ordanix" "${arguments[@]}"
fi

shot=${ORDANIX_SCREENSHOT:-$program/ordanix-screen.png}
echo "No display: the terminal runs under a virtual X server (xvfb-run, 1280x1024)."
echo "A screenshot of its screen is written to $shot every 5 seconds; Ctrl-C closes the terminal."
export ORDANIX_SCREENSHOT_FILE="$shot"
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
  "$ORDANIX_PROGRAM_FOLDER/ordanix" "$@" &
  pid=$!
  # A close request (Ctrl-C, kill) goes to the terminal, which closes the normal way and saves.
  trap "kill -TERM $pid 2>/dev/null" INT TERM HUP
  while kill -0 "$pid" 2>/dev/null; do
    sleep 5 &
    wait $! || true
    kill -0 "$pid" 2>/dev/null || break
    import -window root "$ORDANIX_SCREENSHOT_FILE.tmp.png" 2>/dev/null &&
      mv -f "$ORDANIX_SCREENSHOT_FILE.tmp.png" "$ORDANIX_SCREENSHOT_FILE"
  done
  wait "$pid"
' ordanix "${arguments[@]}"
