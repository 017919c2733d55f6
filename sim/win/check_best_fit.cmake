# The best-fit table the Linux profile reader keeps, written afresh by the system (Wine): the same
# bytes, or the first line that differs and how to write it again.
# cmake -DWINE= -DPROBE= -DTABLE= -DWORK= -P check_best_fit.cmake
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${WINE} ${PROBE} --best-fit OUTPUT_FILE ${WORK}/system.h
  ERROR_VARIABLE said RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "quillon-profile-probe --best-fit: exit ${code}: ${said}")
endif()
file(STRINGS ${TABLE} kept)
file(STRINGS ${WORK}/system.h written)
if(NOT kept STREQUAL written)
  message(FATAL_ERROR "${TABLE} is not the system's best-fit table any more: compare it with "
    "${WORK}/system.h, and write it again with quillon-profile-probe --best-fit under Wine")
endif()
