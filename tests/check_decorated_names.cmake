# Compiles decorated_names.cpp for MSVC x64 and checks that the imported names it emits are
# exactly the decorated names our ScriptHookV.def binds to.
execute_process(
  COMMAND ${CLANGXX} --target=x86_64-pc-windows-msvc -S -o ${WORK}/decorated_names.s ${SOURCE}
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang++ failed: ${errors}")
endif()
file(STRINGS ${WORK}/decorated_names.s asm REGEX "__imp_")
set(emitted "")
foreach(line IN LISTS asm)
  if(line MATCHES "__imp_(\\?[^\" \t]+)")
    list(APPEND emitted "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES emitted)
list(SORT emitted)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/hook_bindings.cmake)
quillon_read_hook_bindings(${DEF} plain bound)
list(SORT bound)

list(LENGTH emitted count)
if(NOT count EQUAL 8)
  message(FATAL_ERROR "expected 8 decorated names from the compiler, got ${count}: ${emitted}")
endif()
if(NOT emitted STREQUAL bound)
  message(FATAL_ERROR "ScriptHookV.def does not match the compiler.\n  compiler: ${emitted}\n  .def:     ${bound}")
endif()
message(STATUS "8 decorated names match: ${emitted}")
