# quillon-sim.exe given plug-ins it cannot run: each is exit 2 with a message naming the file and
# why, the reason for a failed load in Windows' own words with its error code.
# cmake -DWINE= -DEXE= -DSCENARIO= -DREFUSING= -DWORK= -P check_bad_plugins.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(bin ${EXE} DIRECTORY)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/copied ${WORK}/other-build)
file(COPY ${bin}/quillon.asi DESTINATION ${WORK}/copied) # without its symbol file
file(COPY ${bin}/quillon.asi DESTINATION ${WORK}/other-build)
file(WRITE ${WORK}/other-build/quillon.sym "image 1234 5678\nboostLevel 0x10\n")

# plug-in | what the message must hold (a ;-list)
set(cases
  "${SCENARIO}|cannot load ;(error 193)"
  "${bin}/ScriptHookV.dll|imports nothing from ScriptHookV.dll"
  "${REFUSING}|cannot load ;(error 1114)"
  "${WORK}/copied/quillon.asi|no symbol file ;quillon.sym"
  "${WORK}/other-build/quillon.asi|was written for another build of "
  "${WORK}/absent.asi|no plug-in at ")
set(problems "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(POP_FRONT parts plugin)
  execute_process(COMMAND ${WINE} ${EXE} run --quiet --plugin ${plugin} ${SCENARIO}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
  set(said "${out}${err}")
  if(NOT code EQUAL 2)
    string(APPEND problems "\n  --plugin ${plugin}: exit ${code}, not 2: ${said}")
  endif()
  foreach(part IN LISTS parts)
    string(FIND "${said}" "${part}" at)
    if(at EQUAL -1)
      string(APPEND problems "\n  --plugin ${plugin}: no \"${part}\" in: ${said}")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "quillon-sim.exe and bad plug-ins:${problems}")
endif()
list(LENGTH cases count)
message(STATUS "${count} bad plug-ins, each exit 2 with the reason")
