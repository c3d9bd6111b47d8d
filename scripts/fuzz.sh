#!/usr/bin/env bash
# Builds every fuzz/<name>_fuzz.cpp harness with clang (the engine libraries instrumented for the fuzzer,
# with AddressSanitizer and UBSan) and runs each a fixed number of times from a copy of its seed corpus
# fuzz/corpus/<name>/. Any crash, leak, time-out or sanitizer report fails the step.
# With ORDANIX_FUZZ_PREBUILT=1 the harnesses of ORDANIX_FUZZ_BUILD are run as they are (the test build
# makes them beside the tests).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

build=${ORDANIX_FUZZ_BUILD:-build-fuzz}
runs=${ORDANIX_FUZZ_RUNS:-20000}
jobs=${ORDANIX_FUZZ_JOBS:-$(nproc)}

shopt -s nullglob
harnesses=(fuzz/*_fuzz.cpp)
if [ ${#harnesses[@]} -eq 0 ]; then
  echo "fuzz: no harnesses"
  exit 0
fi
targets=()
for h in "${harnesses[@]}"; do
  targets+=("$(basename "$h" .cpp)")
done

if [ "${ORDANIX_FUZZ_PREBUILT:-0}" != 1 ]; then
  source scripts/buildenv.sh
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$ORDANIX_OPT_FLAGS" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$ORDANIX_OPT_FLAGS" \
    -DORDANIX_SANITIZE=ON -DORDANIX_FUZZ=ON -DORDANIX_ENGINE_ONLY=ON -DORDANIX_SHARED=ON \
    -DORDANIX_TESTS=OFF -DORDANIX_BENCH=OFF
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
fi

# The harnesses' files go into one scratch folder (in memory where the system has /dev/shm), removed at
# the end whatever way the harnesses ended.
scratch_parent=/dev/shm
[ -d "$scratch_parent" ] && [ -w "$scratch_parent" ] || scratch_parent=${TMPDIR:-/tmp}
ORDANIX_FUZZ_SCRATCH=$(mktemp -d "$scratch_parent/ordanix-fuzz-run-XXXXXX")
export ORDANIX_FUZZ_SCRATCH
trap 'rm -rf "$ORDANIX_FUZZ_SCRATCH"' EXIT

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# One harness, from a copy of its seeds: libFuzzer adds what it finds to its first corpus folder.
run() {
  local target=$1 name=${1%_fuzz}
  local work="$build/corpus/$name"
  rm -rf "$work"
  mkdir -p "$work" "$build/artifacts"
  if [ -d "fuzz/corpus/$name" ]; then
    cp -R "fuzz/corpus/$name/." "$work/"
  fi
  local start
  start=$(date +%s)
  if "$build/$target" -runs="$runs" -seed=1 -max_len=8192 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=0 -artifact_prefix="$build/artifacts/$name-" "$work" > "$build/$name.log" 2>&1; then
    echo "fuzz: $name: $runs runs in $(( $(date +%s) - start )) s"
  else
    echo "fuzz: $name FAILED after $(( $(date +%s) - start )) s; the end of its log:"
    tail -n 60 "$build/$name.log"
    return 1
  fi
}

# As many harnesses at a time as there are processors.
failed=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
