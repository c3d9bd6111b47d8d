# Shared by the test scripts (sourced): the compiler cache's settings and a timer for each step.

# The cache is kept outside the clone (ccache's own folder unless CCACHE_DIR says otherwise) and keyed on
# paths relative to the clone, so a fresh clone anywhere on the machine finds what an earlier run compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
# Each header (and each precompiled header, tens of megabytes) hashed once per build instead of once per
# source: a cache hit on a source that uses a precompiled header costs a third.
export CCACHE_INODECACHE=${CCACHE_INODECACHE:-1}
# Line tables are all a sanitizer report's stack needs, at a fraction of full debug information's cost.
ORDANIX_OPT_FLAGS=${ORDANIX_OPT_FLAGS:--O1 -gline-tables-only}

step_name=""
step_start=$(date +%s)
step() {
  local now
  now=$(date +%s)
  [ -n "$step_name" ] && echo "== step \"$step_name\" took $((now - step_start)) s"
  step_name=$1
  step_start=$now
  [ "$1" = done ] || echo "== step \"$1\""
}
# A build without the cache may use precompiled headers, which the cache then serves when told to.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}

# Configures the sanitizer build (clang, AddressSanitizer and UBSan, the fuzz harnesses beside the tests)
# in the folder given.
configure_sanitizer_build() {
  mkdir -p "$1"
  CC=clang CXX=clang++ cmake -S "$top" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$ORDANIX_OPT_FLAGS" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$ORDANIX_OPT_FLAGS" \
    -DORDANIX_SANITIZE=ON -DORDANIX_FUZZ=ON -DORDANIX_SHARED=ON -DORDANIX_TEST_FLAGS=-O0 \
    -DORDANIX_PCH="${ORDANIX_PCH:-OFF}" > "$1/configure.log" \
    || { cat "$1/configure.log"; return 1; }
}
