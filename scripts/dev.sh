#!/usr/bin/env bash
# For developers: configures the sanitizer build of the test command in build-test (or the folder named by
# ORDANIX_TEST_BUILD) and builds the targets given, or everything. Then run a test program from there, or
# ctest -R <name>.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/buildenv.sh
build=${ORDANIX_TEST_BUILD:-build-test}
[ -f "$build/build.ninja" ] || configure_sanitizer_build "$build"
if [ $# -gt 0 ]; then
  cmake --build "$build" -j "${ORDANIX_JOBS:-3}" --target "$@"
else
  cmake --build "$build" -j "${ORDANIX_JOBS:-3}"
fi
