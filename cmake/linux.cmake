# Linux: the plug-in as a shared library that the stand-in host loads, and everything around it.

# The world, linked into the host library, whose own calls need not allow for interposed
# definitions: each native's answer compiles into one small function.
target_compile_options(quillon_world PRIVATE -fno-semantic-interposition)

# The stand-in host: hook entry points, scheduler, virtual clock, and the Windows and C runtime
# calls the plug-in imports. A shared library so a loaded plug-in resolves its imports against it.
add_library(quillon_standin_host SHARED
  sim/core/fiber.cpp sim/core/standin_host.cpp platform/profile.cpp platform/c_runtime.cpp)
set_target_properties(quillon_standin_host PROPERTIES OUTPUT_NAME quillon-standin-host)
target_link_libraries(quillon_standin_host PUBLIC quillon_world quillon_plugin_state ${CMAKE_DL_LIBS})
target_include_directories(quillon_standin_host PUBLIC ${CMAKE_SOURCE_DIR})

# quillon.so: imports resolved from the host at load; its own globals bound to itself, and no
# unique symbols, so unloading really unloads and a fresh load gets fresh globals.
add_library(quillon_plugin MODULE ${QUILLON_PLUGIN_SOURCES})
set_target_properties(quillon_plugin PROPERTIES OUTPUT_NAME quillon PREFIX "")
target_include_directories(quillon_plugin PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(quillon_plugin PRIVATE quillon_version)
target_link_options(quillon_plugin PRIVATE -Wl,-Bsymbolic)
# Host imports called through the GOT directly, as a DLL calls through its import table.
target_compile_options(quillon_plugin PRIVATE -fno-plt)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(quillon_plugin PRIVATE -fno-gnu-unique)
endif()

# Another program started and waited for: the tools, tests and benchmarks that run one.
add_library(quillon_child_process STATIC sim/core/child_process.cpp)
target_include_directories(quillon_child_process PUBLIC ${CMAKE_SOURCE_DIR})

# The settings reader alone, for tools that read a quillon.ini as the plug-in does.
add_library(quillon_settings_reader STATIC settings/read.cpp)
target_include_directories(quillon_settings_reader PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quillon_settings_reader PUBLIC quillon_standin_host)

# The test kit, simulator tools, fuzzers and benchmarks, each in its own folder.
foreach(dir testkit sim fuzz bench)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()

if(QUILLON_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()
