# Windows x64 (mingw-w64): quillon.asi, bound to the hook's decorated exports.

# Import library for ScriptHookV.dll, mapping our plain names to its decorated ones.
set(QUILLON_HOOK_IMPLIB ${CMAKE_BINARY_DIR}/libScriptHookV.a)
add_custom_command(
  OUTPUT ${QUILLON_HOOK_IMPLIB}
  COMMAND ${CMAKE_DLLTOOL} -d ${CMAKE_SOURCE_DIR}/host/ScriptHookV.def -l ${QUILLON_HOOK_IMPLIB}
  DEPENDS ${CMAKE_SOURCE_DIR}/host/ScriptHookV.def
  COMMENT "Import library for ScriptHookV.dll")
add_custom_target(quillon_hook_implib DEPENDS ${QUILLON_HOOK_IMPLIB})

add_library(quillon_asi_objects OBJECT ${QUILLON_PLUGIN_SOURCES})
target_include_directories(quillon_asi_objects PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(quillon_asi_objects PRIVATE quillon_version)

# quillon.asi from those objects: static runtime (no libstdc++/libgcc/winpthread DLL beside it),
# no exports of its own, not even an empty export table; and reproducible (no time stamp, the
# default base address rather than one taken from the output path), so the same sources give
# the same bytes.
set(QUILLON_NO_EXPORT_TABLE ${CMAKE_SOURCE_DIR}/cmake/no-export-table.ld)
function(quillon_link_asi target)
  add_library(${target} SHARED $<TARGET_OBJECTS:quillon_asi_objects>)
  add_dependencies(${target} quillon_hook_implib)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME quillon PREFIX "" SUFFIX ".asi"
    LINK_DEPENDS ${QUILLON_NO_EXPORT_TABLE})
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
    -Wl,--exclude-all-symbols -Wl,-T,${QUILLON_NO_EXPORT_TABLE} -s
    -Wl,--no-insert-timestamp -Wl,--disable-auto-image-base)
  target_link_libraries(${target} PRIVATE ${QUILLON_HOOK_IMPLIB})
endfunction()
quillon_link_asi(quillon_asi)

# The linker's map of quillon.asi, and from it the symbol file beside it: where each of the
# plug-in's globals lies, which the runner reads as a debugger reads symbols, since the DLL
# exports nothing. Names stay mangled, as the plug-in state module looks them up.
set(QUILLON_ASI_MAP ${CMAKE_BINARY_DIR}/bin/quillon.asi.map)
target_link_options(quillon_asi PRIVATE -Wl,-Map=${QUILLON_ASI_MAP},--no-demangle)
add_custom_command(TARGET quillon_asi POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DMAP=${QUILLON_ASI_MAP} -DDLL=$<TARGET_FILE:quillon_asi>
    -DOBJDUMP=${CMAKE_OBJDUMP} -DOBJECTS=quillon_asi_objects.dir
    -P ${CMAKE_SOURCE_DIR}/sim/win/symbol_file.cmake
  COMMENT "Symbol file for quillon.asi"
  VERBATIM)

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

# The developer's zip: quillon-sim.exe with the stand-in hook, the shipped quillon.asi and
# quillon.ini (the same bytes as the release's) and the plug-in's symbol file, the docs and the
# scenarios, so that a mod developer on Windows runs scenarios against the DLL without Linux.
set(QUILLON_DEV_DIR ${CMAKE_BINARY_DIR}/package-dev)
set(QUILLON_DEV_ZIP ${CMAKE_BINARY_DIR}/quillon-${PROJECT_VERSION}-win64-dev.zip)
file(MAKE_DIRECTORY ${QUILLON_DEV_DIR})
configure_file(packaging/README-dev.txt ${CMAKE_BINARY_DIR}/package-dev-readme/README.txt @ONLY
  NEWLINE_STYLE CRLF)
file(GLOB_RECURSE dev_scenarios CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scenarios/*)
file(GLOB dev_docs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
add_custom_command(
  OUTPUT ${QUILLON_DEV_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf docs scenarios # nothing left of a file since removed
  COMMAND ${CMAKE_COMMAND} -E make_directory docs
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quillon_sim> $<TARGET_FILE:quillon_standin_host>
    $<TARGET_FILE:quillon_asi> ${CMAKE_BINARY_DIR}/bin/quillon.sym
    ${QUILLON_PACKAGE_DIR}/quillon.ini ${CMAKE_BINARY_DIR}/package-dev-readme/README.txt
    ${QUILLON_DEV_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/scenarios
    ${QUILLON_DEV_DIR}/scenarios
  COMMAND ${CMAKE_COMMAND} -E copy ${dev_docs} ${QUILLON_DEV_DIR}/docs
  COMMAND ${CMAKE_COMMAND} -E tar cf ${QUILLON_DEV_ZIP} --format=zip quillon-sim.exe
    ScriptHookV.dll quillon.asi quillon.sym quillon.ini README.txt docs scenarios
  WORKING_DIRECTORY ${QUILLON_DEV_DIR}
  DEPENDS quillon_sim quillon_standin_host quillon_asi ${dev_scenarios} ${dev_docs}
    ${QUILLON_PACKAGE_DIR}/quillon.ini ${CMAKE_BINARY_DIR}/package-dev-readme/README.txt
  COMMENT "Packing ${QUILLON_DEV_ZIP}")
add_custom_target(quillon_dev_release ALL DEPENDS ${QUILLON_DEV_ZIP})

# The settings reader alone, over Windows' own GetPrivateProfileStringA and atof, for tools that
# read a quillon.ini as the DLL does.
add_library(quillon_settings_reader STATIC settings/read.cpp)
target_include_directories(quillon_settings_reader PUBLIC ${CMAKE_SOURCE_DIR})

if(QUILLON_TESTS)
  enable_testing()
  # The same link without the map, for the check that writing the map changes no byte.
  quillon_link_asi(quillon_asi_without_map)
  set_target_properties(quillon_asi_without_map PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/without-map
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/without-map
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/without-map)
endif()
# quillon-sim.exe, then the Windows stand-ins and the tests that run them under Wine.
foreach(dir sim sim/win)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()
