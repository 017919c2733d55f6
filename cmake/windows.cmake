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
# Static runtime (no libstdc++/libgcc/winpthread DLL beside it) and no exports of its own.
target_link_options(quillon_asi PRIVATE -static -static-libgcc -static-libstdc++
  -Wl,--exclude-all-symbols -s)
target_link_libraries(quillon_asi PRIVATE ${QUILLON_HOOK_IMPLIB})

if(EXISTS ${CMAKE_SOURCE_DIR}/sim/win/CMakeLists.txt)
  add_subdirectory(sim/win)
endif()
