# The transports live in a folder of their own: one file each.
function(ordanix_can_link)
  file(GLOB transports CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/can/transport/*.cpp)
  target_sources(can PRIVATE ${transports})
  target_link_libraries(can PUBLIC ${CMAKE_DL_LIBS})
endfunction()

string(APPEND ORDANIX_TEST_PATHS "standin=${CMAKE_BINARY_DIR}/standin\nstandin-broken=${CMAKE_BINARY_DIR}/standin-broken\n")

# The tests load stand-in adapter libraries of their own making, one for each adapter, and one that
# lacks an entry point.
function(ordanix_can_test_link target)
  if(NOT TARGET can_standin_pcan)
    set(standin ${CMAKE_SOURCE_DIR}/tests/can/standin/StandInAdapter.cpp)
    foreach(kind IN ITEMS pcan cancmd cantousb pcan_broken)
      add_library(can_standin_${kind} SHARED ${standin})
      target_include_directories(can_standin_${kind} PRIVATE
        ${CMAKE_SOURCE_DIR}/can ${CMAKE_SOURCE_DIR}/model ${CMAKE_SOURCE_DIR}/foundation ${CMAKE_SOURCE_DIR}/platform)
      set_target_properties(can_standin_${kind} PROPERTIES PREFIX "" SUFFIX ".so"
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin)
    endforeach()
    target_compile_definitions(can_standin_pcan PRIVATE STANDIN_PCAN)
    target_compile_definitions(can_standin_pcan_broken PRIVATE STANDIN_PCAN STANDIN_WITHOUT_STATUS)
    target_compile_definitions(can_standin_cancmd PRIVATE STANDIN_CANCMD)
    target_compile_definitions(can_standin_cantousb PRIVATE STANDIN_CANTOUSB)
    set_target_properties(can_standin_pcan can_standin_pcan_broken PROPERTIES OUTPUT_NAME Pcan_usb)
    set_target_properties(can_standin_pcan_broken PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin-broken)
    set_target_properties(can_standin_cancmd PROPERTIES OUTPUT_NAME CanCmd)
    set_target_properties(can_standin_cantousb PROPERTIES OUTPUT_NAME CAN_TO_USB)
  endif()
  add_dependencies(${target} can_standin_pcan can_standin_pcan_broken can_standin_cancmd can_standin_cantousb)
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()
