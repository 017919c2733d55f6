# Windows x64 (mingw-w64): quillon.asi, bound to the hook's decorated exports.

# Import library for ScriptHookV.dll, mapping our plain names to its decorated ones.
set(QUILLON_HOOK_IMPLIB ${CMAKE_BINARY_DIR}/libScriptHookV.a)
add_custom_command(
  OUTPUT ${QUILLON_HOOK_IMPLIB}
  COMMAND ${CMAKE_DLLTOOL} -d ${CMAKE_SOURCE_DIR}/host/ScriptHookV.def -l ${QUILLON_HOOK_IMPLIB}
  DEPENDS ${CMAKE_SOURCE_DIR}/host/ScriptHookV.def
  COMMENT "Import library for ScriptHookV.dll")
add_custom_target(quillon_hook_implib DEPENDS ${QUILLON_HOOK_IMPLIB})

add_library(quillon_asi SHARED ${QUILLON_PLUGIN_SOURCES})
add_dependencies(quillon_asi quillon_hook_implib)
set_target_properties(quillon_asi PROPERTIES OUTPUT_NAME quillon PREFIX "" SUFFIX ".asi")
target_include_directories(quillon_asi PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(quillon_asi PRIVATE quillon_version)
# Static runtime (no libstdc++/libgcc/winpthread DLL beside it) and no exports of its own,
# not even an empty export table.
set(QUILLON_NO_EXPORT_TABLE ${CMAKE_SOURCE_DIR}/cmake/no-export-table.ld)
target_link_options(quillon_asi PRIVATE -static -static-libgcc -static-libstdc++
  -Wl,--exclude-all-symbols -Wl,-T,${QUILLON_NO_EXPORT_TABLE} -s)
set_target_properties(quillon_asi PROPERTIES LINK_DEPENDS ${QUILLON_NO_EXPORT_TABLE})
target_link_libraries(quillon_asi PRIVATE ${QUILLON_HOOK_IMPLIB})

# The release: quillon.asi, the recommended quillon.ini and the player's readme, zipped, with
# Windows line ends.
set(QUILLON_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(QUILLON_RELEASE_ZIP ${CMAKE_BINARY_DIR}/quillon-${PROJECT_VERSION}-win64.zip)
foreach(file quillon.ini README.txt)
  configure_file(packaging/${file} ${QUILLON_PACKAGE_DIR}/${file} @ONLY NEWLINE_STYLE CRLF)
endforeach()
add_custom_command(
  OUTPUT ${QUILLON_RELEASE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quillon_asi> ${QUILLON_PACKAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${QUILLON_RELEASE_ZIP} --format=zip
    quillon.asi quillon.ini README.txt
  WORKING_DIRECTORY ${QUILLON_PACKAGE_DIR}
  DEPENDS quillon_asi ${QUILLON_PACKAGE_DIR}/quillon.ini ${QUILLON_PACKAGE_DIR}/README.txt
  COMMENT "Packing ${QUILLON_RELEASE_ZIP}")
add_custom_target(quillon_release ALL DEPENDS ${QUILLON_RELEASE_ZIP})

if(QUILLON_TESTS)
  enable_testing()
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/sim/win/CMakeLists.txt)
  add_subdirectory(sim/win)
endif()
