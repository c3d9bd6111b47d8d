# The terminal's forms (shell/, control/, pages/, setup/) as one library, and the program "ordanix".
find_package(Qt6 REQUIRED COMPONENTS Widgets OpenGL OpenGLWidgets PrintSupport Multimedia Test)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_library(ORDANIX_GLU_LIBRARY GLU REQUIRED)

set(terminal_srcs "")
foreach(folder IN LISTS ORDANIX_GUI_FOLDERS)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND terminal_srcs ${srcs})
endforeach()
if(ORDANIX_SHARED)
  add_library(terminal SHARED ${terminal_srcs})
else()
  add_library(terminal STATIC ${terminal_srcs})
endif()
set_target_properties(terminal PROPERTIES AUTOMOC ON)
# Qt's headers are most of each form's compile time: parsed once for the whole library.
if(ORDANIX_PCH)
  target_precompile_headers(terminal PRIVATE <QtWidgets> <QtGui> <QtCore>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(terminal PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endif()
foreach(folder IN LISTS ORDANIX_GUI_FOLDERS)
  target_include_directories(terminal PUBLIC ${CMAKE_SOURCE_DIR}/${folder})
endforeach()
target_link_libraries(terminal PUBLIC ${ORDANIX_LIBS} Qt6::Widgets Qt6::OpenGL Qt6::OpenGLWidgets
  Qt6::PrintSupport Qt6::Multimedia OpenGL::GL ${ORDANIX_GLU_LIBRARY})
# What the program ships (phrase table, glyphs, sounds, fonts) is read from "Data" in the program folder;
# in a build that is a link to data/ of the source tree.
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/data ${CMAKE_BINARY_DIR}/Data SYMBOLIC)
set(ORDANIX_LIBS ${ORDANIX_LIBS} terminal)

add_executable(ordanix ${CMAKE_SOURCE_DIR}/shell/program/Ordanix.cpp)
target_link_libraries(ordanix PRIVATE terminal)

function(ordanix_gui_test_link target)
  ordanix_qt_test(${target})
endfunction()
foreach(folder IN LISTS ORDANIX_GUI_FOLDERS)
  cmake_language(EVAL CODE "function(ordanix_${folder}_test_link target)\n ordanix_gui_test_link(\${target})\nendfunction()")
endforeach()
# The shell's tests start the program itself.
function(ordanix_shell_test_link target)
  ordanix_gui_test_link(${target})
  add_dependencies(${target} ordanix)
  if(ORDANIX_SANITIZE)
    add_dependencies(${target} keep-libraries)
  endif()
endfunction()
string(APPEND ORDANIX_TEST_PATHS "program=${CMAKE_BINARY_DIR}/ordanix\n")
if(ORDANIX_SANITIZE AND ORDANIX_TESTS)
  # Keeps the GL driver loaded in the program under test, so that its leaks are suppressed by name.
  add_library(keep-libraries SHARED ${CMAKE_SOURCE_DIR}/tests/KeepLibraries.c)
  target_compile_options(keep-libraries PRIVATE -fno-sanitize=all)
  target_link_options(keep-libraries PRIVATE -fno-sanitize=all)
  string(APPEND ORDANIX_TEST_PATHS "preload=$<TARGET_FILE:keep-libraries>\n")
endif()

# The button glyph library's pictures are drawn by a program of the project's own; run it by hand after
# changing a picture (make-glyphs <source>/data/glyphs) and commit the PNGs.
add_executable(make-glyphs EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/data/tools/MakeGlyphs.cpp)
target_link_libraries(make-glyphs PRIVATE Qt6::Gui)

# The splash and print logos likewise: make-logos <source>/data/logos.
add_executable(make-logos EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/data/tools/MakeLogos.cpp)
target_link_libraries(make-logos PRIVATE Qt6::Gui)

# The run screen's buttons, tile icons and compass likewise: make-run-screen-images <source>/data/Images.
add_executable(make-run-screen-images EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/data/tools/MakeRunScreenImages.cpp)
target_link_libraries(make-run-screen-images PRIVATE Qt6::Gui)
