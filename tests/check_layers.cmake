# Layers point one way: no source below the command line includes one of its headers. The
# commands' folder is sim/cli/; play, the sweep, the report page and every other folder of sim/,
# and the fuzzers, the test kit and the benchmarks, stay below it.
# cmake -DSOURCE=<the project's folder> -P check_layers.cmake
file(GLOB_RECURSE sources RELATIVE ${SOURCE}
  ${SOURCE}/sim/*.h ${SOURCE}/sim/*.cpp ${SOURCE}/fuzz/*.h ${SOURCE}/fuzz/*.cpp
  ${SOURCE}/testkit/*.h ${SOURCE}/testkit/*.cpp ${SOURCE}/bench/*.h ${SOURCE}/bench/*.cpp)
set(upward "")
foreach(source ${sources})
  if(source MATCHES "^sim/cli/" OR source MATCHES "/node_modules/")
    continue()
  endif()
  file(STRINGS ${SOURCE}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"sim/cli/")
  foreach(include ${includes})
    string(STRIP "${include}" include)
    string(APPEND upward "\n  ${source}: ${include}")
  endforeach()
endforeach()
if(upward)
  message(FATAL_ERROR "below the command line, yet including its headers (sim/cli/):${upward}\n"
    "move what they need to the layer that owns it")
endif()
list(LENGTH sources count)
message(STATUS "none of ${count} sources below sim/cli/ includes its headers")
