# quillon-sim.exe under Wine, and the Linux quillon-sim's run --windows, started in a folder of
# their own with every file option named from there (bare, sub/NAME, ../NAME): each file written
# where the user meant, not in the run's own folder, and the plug-in loaded from where the user
# meant; pictures refused before anything runs.
# cmake -DWINE= -DEXE= -DLINUX_SIM= -DSCENARIO= -DWORK= -P check_relative_paths.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/here/sub)
set(ENV{QUILLON_SIM_EXE} ${EXE})
set(problems "")
get_filename_component(bin ${EXE} DIRECTORY)
foreach(folder "" "sub/" "../") # a copy of the plug-in and its symbol file where each names it
  file(COPY_FILE ${bin}/quillon.asi ${WORK}/here/${folder}q.asi)
  file(COPY_FILE ${bin}/quillon.sym ${WORK}/here/${folder}q.sym)
endforeach()
foreach(via exe linux)
  if(via STREQUAL "exe")
    set(command ${WINE} ${EXE} run)
  else()
    set(command ${LINUX_SIM} run --windows)
  endif()
  foreach(folder "" "sub/" "../")
    set(files ${folder}t.jsonl ${folder}f.csv ${folder}e.jsonl ${folder}j.xml ${folder}r.html)
    execute_process(COMMAND ${command} --plugin ${folder}q.asi --trace ${folder}t.jsonl
      --csv ${folder}f.csv --events ${folder}e.jsonl --junit ${folder}j.xml
      --report ${folder}r.html ${SCENARIO}
      WORKING_DIRECTORY ${WORK}/here OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE code)
    if(NOT code EQUAL 0)
      string(APPEND problems "\n  ${via}, ${folder}NAME: exit ${code}: ${said}")
    endif()
    foreach(name IN LISTS files)
      set(path ${WORK}/here/${name})
      file(SIZE ${path} size) # fails the test (naming the file) when there is none
      if(size EQUAL 0)
        string(APPEND problems "\n  ${via}: ${name} is empty")
      endif()
      file(REMOVE ${path})
    endforeach()
  endforeach()
  execute_process(COMMAND ${command} --plot p.svg ${SCENARIO} WORKING_DIRECTORY ${WORK}/here
    OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE code)
  if(NOT code EQUAL 2 OR NOT said MATCHES "--plot: quillon-sim.exe draws no pictures")
    string(APPEND problems "\n  ${via} --plot: exit ${code}: ${said}")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "relative output paths (outputs in ${WORK}):${problems}")
endif()
