# The Qt 6 layer: the only folder below the shell that may include Qt.
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport Test)
# The keyboard's Scroll Lock LED through XKB.
find_package(X11 REQUIRED)

function(ordanix_ui_link)
  set_target_properties(ui PROPERTIES AUTOMOC ON)
  target_link_libraries(ui PUBLIC Qt6::Widgets Qt6::PrintSupport PRIVATE X11::X11)
endfunction()

# A Qt test program. Meta-object code is made only for a test that declares a Q_OBJECT class itself: for
# every other one the generated file is empty, and yet it cost a few seconds to compile, for each test.
function(ordanix_qt_test target)
  get_target_property(srcs ${target} SOURCES)
  foreach(src IN LISTS srcs)
    file(STRINGS ${src} moc_lines REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(moc_lines)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE Qt6::Test)
endfunction()
function(ordanix_ui_test_link target)
  ordanix_qt_test(${target})
endfunction()
