# The receiver tests replay logs of real receivers, kept with their decoded values in tests/data/gnss; the
# NTRIP tests start a real caster (str2str) through tests/tools/ntrip-caster.sh.
string(APPEND ORDANIX_TEST_PATHS "gnss=${CMAKE_SOURCE_DIR}/tests/data/gnss\ntools=${CMAKE_SOURCE_DIR}/tests/tools\n")
