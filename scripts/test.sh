#!/usr/bin/env bash
# Builds everything once with clang, AddressSanitizer and UBSan (the fuzz harnesses in the same tree) and
# runs every test, every fuzz harness from its corpus, and the thread tests under ThreadSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/deps.sh test
source scripts/buildenv.sh
# Precompiled headers hold the paths they were built at. Built through one fixed path on the machine (a
# link to this clone, held under a lock), they stay the same from clone to clone, so the compiler cache
# serves them and what uses them; when another run holds the link, this one builds without them.
if [ -z "${ORDANIX_STABLE_TOP:-}" ] && command -v flock > /dev/null; then
  stable=${ORDANIX_STABLE_LINK:-${XDG_CACHE_HOME:-$HOME/.cache}/ordanix/clone}
  mkdir -p "$(dirname "$stable")"
  exec 9> "$stable.lock"
  if flock -n 9; then
    ln -sfn "$top" "$stable"
    export ORDANIX_STABLE_TOP=$stable ORDANIX_PCH=ON
    cd "$stable"
    exec bash "$stable/scripts/test.sh" "$@"
  fi
  exec 9>&-
fi

build=${ORDANIX_TEST_BUILD:-build-test}
jobs=$(nproc)
step "sanitizer build"
configure_sanitizer_build "$build"
# Built from inside the folder, so that the compiler sees the linked path as its working folder.
(cd "$build" && ninja -j "$jobs")
ln -sf "$build/compile_commands.json" compile_commands.json

step "tests"
# Any sanitizer report fails the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# Tests that do not draw use Qt's offscreen platform; those that draw with OpenGL ask for xcb themselves
# and find one X server (Mesa's software renderer) around the whole run.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export LIBGL_ALWAYS_SOFTWARE=1
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
run=()
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp"); fi
(cd "$build" && "${run[@]}" ctest --output-on-failure -j "$jobs" --timeout 600)

# Every parser of outside input under the fuzzer, from the same build.
step "fuzzing"
ORDANIX_FUZZ_BUILD="$build" ORDANIX_FUZZ_PREBUILT=1 bash scripts/fuzz.sh

# The threads under ThreadSanitizer.
step "ThreadSanitizer"
bash scripts/tsan.sh
step "done"
