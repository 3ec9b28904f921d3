# The renderer layer's libraries and its shaders.
if(NOT TARGET quorrel_renderer)
  return()
endif()

# OpenGL through libepoxy on EGL; PNG and JPEG background images.
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
target_link_libraries(quorrel_renderer PUBLIC PkgConfig::EPOXY PkgConfig::EGL PkgConfig::PNG PkgConfig::JPEG)

# Executables export the C library's regex functions of PosixRegexShim.cpp so
# that the GL driver finds them before oniguruma's.
target_link_options(quorrel_renderer INTERFACE
  "LINKER:--export-dynamic-symbol=regcomp,--export-dynamic-symbol=regexec,--export-dynamic-symbol=regfree")

# The shaders are project files built into the library: each becomes one
# {name, source} entry of a generated include.
file(GLOB QUORREL_SHADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/shaders/*.glsl)
set(QUORREL_SHADER_ENTRIES "")
foreach(shader IN LISTS QUORREL_SHADERS)
  file(READ ${shader} QUORREL_SHADER_TEXT)
  get_filename_component(QUORREL_SHADER_NAME ${shader} NAME)
  string(APPEND QUORREL_SHADER_ENTRIES "{\"${QUORREL_SHADER_NAME}\", R\"glsl(${QUORREL_SHADER_TEXT})glsl\"},\n")
endforeach()
# An edited shader configures again, so that the include holds what the files hold.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUORREL_SHADERS})
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/renderer/ShaderSources.inc
     CONTENT "${QUORREL_SHADER_ENTRIES}" @ONLY)
target_include_directories(quorrel_renderer PRIVATE ${PROJECT_BINARY_DIR}/generated)
# The shim includes the C library's <regex.h>, which clashes with oniguruma's
# POSIX header: it always builds alone.
set_source_files_properties(${PROJECT_SOURCE_DIR}/core/renderer/PosixRegexShim.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
