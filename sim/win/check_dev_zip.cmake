# Unpacks the developer's zip and runs its scenarios under Wine, as a mod developer would on
# Windows: it holds the runner, the stand-in hook, the plug-in and its settings file (the release
# zip's very bytes) and the plug-in's symbol file, the docs and the scenarios.
# cmake -DZIP= -DRELEASE_ZIP= -DWINE= -DWORK= -P check_dev_zip.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/dev ${WORK}/release)
foreach(zip dev release)
  set(file ${ZIP})
  if(zip STREQUAL "release")
    set(file ${RELEASE_ZIP})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${file} WORKING_DIRECTORY ${WORK}/${zip}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${file}")
  endif()
endforeach()

foreach(needed quillon-sim.exe ScriptHookV.dll quillon.asi quillon.sym quillon.ini README.txt
               docs/scenarios.md scenarios/vehicles.toml)
  if(NOT EXISTS ${WORK}/dev/${needed})
    message(FATAL_ERROR "${ZIP} holds no ${needed}")
  endif()
endforeach()
foreach(shipped quillon.asi quillon.ini)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/dev/${shipped}
    ${WORK}/release/${shipped} RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${shipped} in ${ZIP} is not the release zip's")
  endif()
endforeach()

# Every scenario of the zip in one call, as its readme shows.
execute_process(COMMAND ${WINE} ${WORK}/dev/quillon-sim.exe run -q scenarios
  WORKING_DIRECTORY ${WORK}/dev OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR NOT out MATCHES "\nvehicles: ok, .*, 0 FAILED, 0 not run")
  message(FATAL_ERROR "quillon-sim.exe from ${ZIP}: exit ${code}\n${out}${err}")
endif()
message(STATUS "${ZIP}: ${out}")

# The readme's settings check, on the zip's own quillon.ini named bare: the shipped file has
# nothing to warn about.
execute_process(COMMAND ${WINE} ${WORK}/dev/quillon-sim.exe ini quillon.ini
  WORKING_DIRECTORY ${WORK}/dev OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "maxVel +300 km/h")
  message(FATAL_ERROR "quillon-sim.exe ini quillon.ini from ${ZIP}: exit ${code}\n${out}${err}")
endif()
