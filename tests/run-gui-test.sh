#!/usr/bin/env bash
# Runs a GUI test program once more when, after every test passed, LeakSanitizer's own tracer crashed
# while the process ended (it at times faults on the GL driver's or Qt's threads as they exit). A leak
# report, a sanitizer report or a failed test fails at once, as ever.
set -uo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
  "$@" > >(tee "$out") 2>&1
  rc=$?
  wait
  [ "$rc" -eq 0 ] && exit 0
  if [ "$attempt" -eq 1 ] && grep -q '^\[  PASSED  \]' "$out" && grep -q 'Tracer caught signal' "$out" \
    && grep -q 'LeakSanitizer has encountered a fatal error' "$out" \
    && ! grep -q 'ERROR: \(LeakSanitizer: detected\|AddressSanitizer\)\|runtime error:' "$out"; then
    echo "== LeakSanitizer's tracer crashed at exit; running the program again"
    continue
  fi
  exit "$rc"
done
