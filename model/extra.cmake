# The model reads and writes shapefiles through shapelib.
find_library(SHAPELIB_LIBRARY NAMES shp REQUIRED)
find_path(SHAPELIB_INCLUDE_DIR shapefil.h REQUIRED)
find_package(SQLite3 REQUIRED)

function(ordanix_model_link)
  target_include_directories(model PUBLIC ${SHAPELIB_INCLUDE_DIR})
  target_link_libraries(model PUBLIC ${SHAPELIB_LIBRARY} SQLite::SQLite3)
endfunction()
