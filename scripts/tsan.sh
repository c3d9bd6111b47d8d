#!/usr/bin/env bash
# Builds the guidance thread, queue, hand-over and façade tests, the foundation's thread, queue and
# serial-port tests, and the serial box link's and the trail writer's tests with ThreadSanitizer, in a
# build folder of their own, and runs them. Any report fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

build=${ORDANIX_TSAN_BUILD:-build-tsan}
jobs=$(nproc)
tests=(
  guidance_CommandQueue_test
  guidance_GuideThread_test
  guidance_GuideHandOver_test
  guidance_GuideMain_test
  # The pages' running copy: edits through the façade's lock, taken over between cycles.
  guidance_RunningCopy_test
  # The runline recording: the thread's path selection reads its flags.
  guidance_RunlineRecord_test
  guidance_GuideThreadReceivers_test
  # The sensor log's writer thread; the calibration's results handed back to the GUI thread.
  guidance_SensorLog_test
  guidance_GuideNode_VehicleAutoCal_test
  foundation_UThread_test
  # The time-out logs' work queue.
  foundation_UPlatform_test
  foundation_UQueue_test
  foundation_UComm_test
  # The terminal link: device threads push, the window drains.
  foundation_UCommTerminalLink_test
  # The serial box link: the spray pages set its values from another thread.
  can_Merivane_test
  # The interface module's link: its outgoing queue is written from more than one thread.
  can_SerialLink_test
  model_GPSTrailWriter_test
  gnss_NTRIPClient_test
  # The radio model's worker and the page's requests.
  gnss_RadioModel_test
)

source scripts/buildenv.sh
mkdir -p "$build"
flags="-fsanitize=thread -fno-omit-frame-pointer"
# Only the engine's folders and the listed programs are built.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$ORDANIX_OPT_FLAGS" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$ORDANIX_OPT_FLAGS" \
  -DORDANIX_SANITIZE=OFF -DORDANIX_BENCH=OFF -DORDANIX_SHARED=ON -DORDANIX_TEST_FLAGS=-O0 \
  -DORDANIX_PCH="${ORDANIX_PCH:-OFF}" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread > "$build/configure.log" \
  || { cat "$build/configure.log"; exit 1; }
# Built from inside the folder, so that the compiler sees the linked path as its working folder.
(cd "$build" && ninja -j "$jobs" "${tests[@]}")

# Any report ends the program with a failure.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:second_deadlock_stack=1}
# Older ThreadSanitizer runtimes cannot map their shadow memory under the widest address randomisation.
run=()
if setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi
failed=0
for t in "${tests[@]}"; do
  echo "== $t (ThreadSanitizer)"
  if ! (cd "$build" && "${run[@]}" "./$t"); then
    echo "ThreadSanitizer run failed: $t"
    failed=1
  fi
done
exit $failed
