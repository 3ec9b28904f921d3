# The application's resources in the build tree, laid out as an installed copy's
# <prefix>/share/tolvane beside <prefix>/bin: the executable (build/Sources/Tolvane) finds
# build/share/tolvane. "icons" holds the app icons, "terminal" is the terminal core's resources
# directory (the shell integration scripts) and "terminfo" the compiled xterm-quorrel entry.
set(TOLVANE_BUNDLE_DIR ${PROJECT_BINARY_DIR}/share/tolvane)
set(bundle_resources ${PROJECT_SOURCE_DIR}/resources)
set(bundle_stamp ${TOLVANE_BUNDLE_DIR}/.copied)
file(GLOB_RECURSE bundle_files CONFIGURE_DEPENDS LIST_DIRECTORIES false
  ${bundle_resources}/AppIcons/* ${bundle_resources}/shell-integration/*)
add_custom_command(OUTPUT ${bundle_stamp}
  # Copied afresh, so a file removed from resources/ leaves the build tree too.
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TOLVANE_BUNDLE_DIR}/icons ${TOLVANE_BUNDLE_DIR}/terminal
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${bundle_resources}/AppIcons ${TOLVANE_BUNDLE_DIR}/icons
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${bundle_resources}/shell-integration
    ${TOLVANE_BUNDLE_DIR}/terminal/shell-integration
  COMMAND ${CMAKE_COMMAND} -E touch ${bundle_stamp}
  DEPENDS ${bundle_files}
  COMMENT "Copying the app icons and the terminal's shell integration to share/tolvane"
  VERBATIM)
set(bundle_outputs ${bundle_stamp})

# tic writes Linux's layout (x/xterm-quorrel); the core looks for the hexadecimal one of
# case-insensitive file systems (78/xterm-quorrel), so both are there.
find_program(TOLVANE_TIC tic)
set(terminfo_source ${bundle_resources}/terminfo/xterm-quorrel.terminfo)
set(terminfo_tree ${TOLVANE_BUNDLE_DIR}/terminfo)
if(TOLVANE_TIC)
  add_custom_command(OUTPUT ${terminfo_tree}/x/xterm-quorrel ${terminfo_tree}/78/xterm-quorrel
    COMMAND ${CMAKE_COMMAND} -E make_directory ${terminfo_tree}/78
    COMMAND ${TOLVANE_TIC} -x -o ${terminfo_tree} ${terminfo_source}
    COMMAND ${CMAKE_COMMAND} -E copy ${terminfo_tree}/x/xterm-quorrel ${terminfo_tree}/78/xterm-quorrel
    DEPENDS ${terminfo_source}
    COMMENT "Compiling the xterm-quorrel terminfo entry"
    VERBATIM)
  list(APPEND bundle_outputs ${terminfo_tree}/x/xterm-quorrel ${terminfo_tree}/78/xterm-quorrel)
else()
  message(WARNING "tic not found (ncurses-bin): no xterm-quorrel entry is built, terminals run as xterm-256color")
endif()

add_custom_target(tolvane_bundle ALL DEPENDS ${bundle_outputs})
