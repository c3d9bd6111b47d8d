# The receiver tests replay logs of real receivers, kept with their decoded values in tests/data/gnss.
set(ORDANIX_GNSS_FIXTURES ${CMAKE_SOURCE_DIR}/tests/data/gnss)

function(ordanix_gnss_test_link target)
  target_compile_definitions(${target} PRIVATE ORDANIX_GNSS_FIXTURES="${ORDANIX_GNSS_FIXTURES}")
endfunction()
