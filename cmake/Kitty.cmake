# The kitty graphics layer decodes PNG with libpng and inflates with zlib.
if(NOT TARGET quorrel_kitty)
  return()
endif()
pkg_check_modules(KITTY_PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(KITTY_ZLIB REQUIRED IMPORTED_TARGET zlib)
target_link_libraries(quorrel_kitty PUBLIC PkgConfig::KITTY_PNG PkgConfig::KITTY_ZLIB)
