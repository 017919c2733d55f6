# Two runs' compare page (quillon-sim report A.jsonl B.jsonl -o diff.html) from both builds: the
# Linux quillon-sim writes the events of the demo at two maxVel values, then it and
# quillon-sim.exe under Wine each make the page from those same two files. Both must exit 0,
# print the same bytes and write byte-identical pages; a difference is shown as the first
# differing byte and the text around it.
# cmake -DLINUX_SIM= -DWINE= -DEXE= -DWORK= -P check_compare_page.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS ${LINUX_SIM})
  message(FATAL_ERROR "no Linux quillon-sim at ${LINUX_SIM} to compare with: build the linux "
                      "preset first (scripts/build linux)")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/runs)

execute_process(COMMAND ${LINUX_SIM} demo OUTPUT_VARIABLE demo RESULT_VARIABLE failed)
if(failed OR NOT demo MATCHES "maxVel=300")
  message(FATAL_ERROR "quillon-sim demo printed no scenario with maxVel=300 (exit ${failed})")
endif()
# Named from a folder, which the page leaves out of the names it shows: alike on both builds.
set(events "")
foreach(maxVel 150 300)
  string(REPLACE "maxVel=300" "maxVel=${maxVel}" scenario "${demo}")
  file(WRITE ${WORK}/runs/maxvel-${maxVel}.toml "${scenario}")
  execute_process(COMMAND ${LINUX_SIM} run --quiet --events runs/maxvel-${maxVel}.jsonl
    runs/maxvel-${maxVel}.toml WORKING_DIRECTORY ${WORK} RESULT_VARIABLE exit OUTPUT_VARIABLE said
    ERROR_VARIABLE said)
  if(NOT exit MATCHES "^[01]$") # 1: an expectation of the demo's failed at this maxVel
    message(FATAL_ERROR "the demo at maxVel ${maxVel} did not run (exit ${exit}): ${said}")
  endif()
  list(APPEND events runs/maxvel-${maxVel}.jsonl)
endforeach()

# Both name the same page, so that what they print is the same too; each page is then moved
# aside under the build's name.
foreach(build linux windows)
  if(build STREQUAL "linux")
    set(command ${LINUX_SIM})
  else()
    set(command ${WINE} ${EXE})
  endif()
  execute_process(COMMAND ${command} report ${events} -o diff.html WORKING_DIRECTORY ${WORK}
    OUTPUT_FILE ${WORK}/${build}.stdout ERROR_FILE ${WORK}/${build}.stderr
    RESULT_VARIABLE ${build}_exit)
  if(EXISTS ${WORK}/diff.html)
    file(RENAME ${WORK}/diff.html ${WORK}/${build}.html)
  endif()
endforeach()

set(problems "")
foreach(build linux windows)
  if(NOT ${build}_exit STREQUAL "0")
    file(READ ${WORK}/${build}.stderr said)
    string(APPEND problems "\n  ${build}: exit ${${build}_exit}: ${said}")
  elseif(NOT EXISTS ${WORK}/${build}.html)
    string(APPEND problems "\n  ${build}: no page written")
  endif()
endforeach()
if(NOT problems)
  file(READ ${WORK}/linux.html page)
  if(NOT page MATCHES "maxvel-150\\.jsonl" OR NOT page MATCHES "maxvel-300\\.jsonl")
    string(APPEND problems "\n  the page does not hold both runs")
  endif()
  foreach(output stdout stderr html)
    execute_process(COMMAND cmp ${WORK}/linux.${output} ${WORK}/windows.${output}
      OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE differ)
    if(differ EQUAL 0)
      continue()
    endif()
    string(APPEND problems "\n  ${output}: ${said}")
    if(said MATCHES "(byte|char) ([0-9]+)") # the text around the first difference, in each
      set(from 0) # cmp counts from 1
      if(CMAKE_MATCH_2 GREATER 80)
        math(EXPR from "${CMAKE_MATCH_2} - 81")
      endif()
      foreach(build linux windows)
        file(READ ${WORK}/${build}.${output} around OFFSET ${from} LIMIT 160)
        string(APPEND problems "    ${build}: ${around}\n")
      endforeach()
    endif()
  endforeach()
endif()
if(problems)
  message(FATAL_ERROR "the compare page: the builds disagree (outputs in ${WORK}):${problems}")
endif()
message(STATUS "the compare page: same bytes from both builds")
