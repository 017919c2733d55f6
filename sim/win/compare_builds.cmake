# Runs one scenario through the Linux quillon-sim and through quillon-sim.exe under Wine (or, with
# -DVIA_LINUX=ON, through the Linux one's run --windows, which runs the .exe itself), and fails
# unless both print the same bytes, exit alike and write byte-identical files; a difference is
# shown as the first differing line of each.
# cmake -DLINUX_SIM= -DWINE= -DEXE= -DSCENARIO= -DWORK= [-DFILES=trace=calls.jsonl,events=e.jsonl]
#   [-DARGS=--option,value] [-DEXPECT_EXIT=2] [-DNAMED=how the scenario is named, from its
#   folder; its name by default] -P compare_builds.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS ${LINUX_SIM})
  message(FATAL_ERROR "no Linux quillon-sim at ${LINUX_SIM} to compare with: build the linux "
                      "preset first (scripts/build linux)")
endif()

get_filename_component(folder ${SCENARIO} DIRECTORY)
get_filename_component(name ${SCENARIO} NAME)
if(DEFINED NAMED)
  set(name ${NAMED})
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Both runs name the same output paths, so that what they print about them is the same too;
# each run's files are then moved aside under the build's name.
set(options "")
set(outputs "")
string(REPLACE "," ";" FILES "${FILES}")
string(REPLACE "," ";" ARGS "${ARGS}") # more arguments for both builds
foreach(file IN LISTS FILES)
  string(REPLACE "=" ";" parts ${file})
  list(GET parts 0 option)
  list(GET parts 1 output)
  list(APPEND options --${option} ${WORK}/${output})
  list(APPEND outputs ${output})
endforeach()

foreach(build linux windows)
  if(build STREQUAL "linux")
    set(command ${LINUX_SIM} run)
  elseif(VIA_LINUX)
    set(ENV{QUILLON_SIM_EXE} ${EXE})
    set(command ${LINUX_SIM} run --windows)
  else()
    set(command ${WINE} ${EXE} run)
  endif()
  execute_process(COMMAND ${command} ${ARGS} ${name} ${options} WORKING_DIRECTORY ${folder}
    OUTPUT_FILE ${WORK}/${build}.stdout ERROR_FILE ${WORK}/${build}.stderr
    RESULT_VARIABLE ${build}_exit)
  foreach(output IN LISTS outputs)
    if(EXISTS ${WORK}/${output})
      file(RENAME ${WORK}/${output} ${WORK}/${build}.${output})
    endif()
  endforeach()
endforeach()

set(problems "") # one text: the lines compared may hold semicolons
if(NOT linux_exit STREQUAL windows_exit)
  string(APPEND problems "\n  exit code: Linux ${linux_exit}, Windows ${windows_exit}")
endif()
foreach(output stdout stderr ${outputs})
  set(linux_file ${WORK}/linux.${output})
  set(windows_file ${WORK}/windows.${output})
  if(NOT EXISTS ${linux_file} OR NOT EXISTS ${windows_file})
    if(EXISTS ${linux_file} OR EXISTS ${windows_file})
      string(APPEND problems "\n  ${output}: written by one build only")
    endif()
    continue()
  endif()
  execute_process(COMMAND cmp ${linux_file} ${windows_file} OUTPUT_VARIABLE said
    ERROR_VARIABLE said RESULT_VARIABLE differ)
  if(differ EQUAL 0)
    continue()
  endif()
  if(said MATCHES "line ([0-9]+)")
    set(line ${CMAKE_MATCH_1})
  else() # one file is a beginning of the other: the first line the shorter one lacks
    execute_process(COMMAND sh -c "wc -l < \"$0\"" ${linux_file} OUTPUT_VARIABLE lines
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND sh -c "wc -l < \"$0\"" ${windows_file} OUTPUT_VARIABLE other
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(other LESS lines)
      set(lines ${other})
    endif()
    math(EXPR line "${lines} + 1")
  endif()
  foreach(build linux windows)
    execute_process(COMMAND sed -n "${line}{p;q}" ${WORK}/${build}.${output}
      OUTPUT_VARIABLE ${build}_line OUTPUT_STRIP_TRAILING_WHITESPACE)
  endforeach()
  string(APPEND problems "\n  ${output} differs from line ${line}:"
    "\n    Linux:   ${linux_line}\n    Windows: ${windows_line}")
endforeach()

if(DEFINED EXPECT_EXIT AND NOT linux_exit STREQUAL EXPECT_EXIT)
  string(APPEND problems "\n  exit code ${linux_exit}, where ${EXPECT_EXIT} was expected")
endif()
if(problems)
  message(FATAL_ERROR "${SCENARIO}: the builds disagree (outputs in ${WORK}):${problems}")
endif()
message(STATUS "${SCENARIO}: same bytes from both builds (exit ${linux_exit})")
