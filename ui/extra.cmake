# The Qt 6 layer: the only folder below the shell that may include Qt.
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport Test)
# The keyboard's Scroll Lock LED through XKB.
find_package(X11 REQUIRED)

function(ordanix_ui_link)
  set_target_properties(ui PROPERTIES AUTOMOC ON)
  target_link_libraries(ui PUBLIC Qt6::Widgets Qt6::PrintSupport PRIVATE X11::X11)
endfunction()

function(ordanix_ui_test_link target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PRIVATE Qt6::Test)
endfunction()
