# The Linux plug-in reaches the C runtime's file and number calls only through the host's
# msvcrt-like ones, as the DLL reaches msvcrt's: none of glibc's may be bound directly (glibc's
# headers turn atof into strtod, which reads hexadecimal and infinity as msvcrt does not).
execute_process(COMMAND ${NM} -D --undefined-only ${PLUGIN} OUTPUT_VARIABLE imports
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${PLUGIN}")
endif()
foreach(name fopen fopen64 fclose atof strtod strtof strtold)
  if(imports MATCHES "U ${name}(@|\n)")
    message(FATAL_ERROR "${PLUGIN} imports glibc's ${name}; call it through platform/c_runtime.h")
  endif()
endforeach()
foreach(name crtFopen crtFclose crtAtof)
  if(NOT imports MATCHES "U ${name}\n")
    message(FATAL_ERROR "${PLUGIN} does not import ${name} from the host")
  endif()
endforeach()
