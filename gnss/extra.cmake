# The receiver tests replay logs of real receivers kept in the shared fixtures beside the repository
# (../shared on a CI clone, ../../shared in a worktree of the workplace).
set(ORDANIX_GNSS_FIXTURES "")
foreach(candidate ${CMAKE_SOURCE_DIR}/../shared/fixtures/gnss ${CMAKE_SOURCE_DIR}/../../shared/fixtures/gnss)
  if(ORDANIX_GNSS_FIXTURES STREQUAL "" AND EXISTS ${candidate}/README.md)
    get_filename_component(ORDANIX_GNSS_FIXTURES ${candidate} ABSOLUTE)
  endif()
endforeach()

# The NTRIP tests start a real caster through the shared tools' script.
get_filename_component(ORDANIX_SHARED_TOOLS ${ORDANIX_GNSS_FIXTURES}/../../tools ABSOLUTE)

function(ordanix_gnss_test_link target)
  target_compile_definitions(${target} PRIVATE ORDANIX_GNSS_FIXTURES="${ORDANIX_GNSS_FIXTURES}"
                                               ORDANIX_SHARED_TOOLS="${ORDANIX_SHARED_TOOLS}")
endfunction()
