# The transports live in a folder of their own: one file each.
function(ordanix_can_link)
  file(GLOB transports CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/can/transport/*.cpp)
  target_sources(can PRIVATE ${transports})
  target_link_libraries(can PUBLIC ${CMAKE_DL_LIBS})
endfunction()
