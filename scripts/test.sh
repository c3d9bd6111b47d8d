#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UBSan and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/deps.sh test

build=${ORDANIX_TEST_BUILD:-build-test}
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORDANIX_SANITIZE=ON
cmake --build "$build" -j "$jobs"
ln -sf "$build/compile_commands.json" compile_commands.json

# Any sanitizer report fails the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600

# Every parser of outside input under the fuzzer.
cd "$top"
bash scripts/fuzz.sh

# The threads under ThreadSanitizer.
bash scripts/tsan.sh
