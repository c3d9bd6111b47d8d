# The libFuzzer harnesses: one program per fuzz/<name>_fuzz.cpp, built with clang against the engine
# libraries (scripts/fuzz.sh runs them).
file(GLOB harnesses CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(src IN LISTS harnesses)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE guidance)
  # A harness of a file reader outside the engine folders builds that reader's source in, instrumented.
  if(name STREQUAL "korvex_calibration_fuzz")
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/control/KorvexCalibrationFile.cpp)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/control)
  endif()
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endforeach()
