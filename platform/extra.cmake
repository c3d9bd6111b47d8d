# Sealing of stored secrets goes through libsodium.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

function(ordanix_platform_link)
  target_link_libraries(platform PUBLIC PkgConfig::SODIUM)
endfunction()
