#!/usr/bin/env bash
# Builds the terminal and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/deps.sh build

build=${ORDANIX_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)"
ln -sf "$build/compile_commands.json" compile_commands.json

if [ -x "$build/ordanix" ]; then
  exec "$build/ordanix" "$@"
fi
echo "Everything is built, but the terminal program is not there yet: only its libraries, tests and benchmarks exist."
