# The replay tests read the same logs of real receivers as the receiver tests (gnss/extra.cmake finds them).
function(ordanix_guidance_test_link target)
  target_compile_definitions(${target} PRIVATE ORDANIX_GNSS_FIXTURES="${ORDANIX_GNSS_FIXTURES}")
endfunction()
