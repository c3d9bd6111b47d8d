# The receiver tests replay logs of real receivers, kept with their decoded values in tests/data/gnss.
set(ORDANIX_GNSS_FIXTURES ${CMAKE_SOURCE_DIR}/tests/data/gnss)

# The NTRIP tests start a real caster (str2str) through tests/tools/ntrip-caster.sh.
set(ORDANIX_SHARED_TOOLS ${CMAKE_SOURCE_DIR}/tests/tools)

function(ordanix_gnss_test_link target)
  target_compile_definitions(${target} PRIVATE ORDANIX_GNSS_FIXTURES="${ORDANIX_GNSS_FIXTURES}"
                                               ORDANIX_SHARED_TOOLS="${ORDANIX_SHARED_TOOLS}")
endfunction()
