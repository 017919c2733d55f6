# Writes the symbol file beside a plug-in DLL (quillon.asi -> quillon.sym) from its linker map:
# the DLL's check sum and image size, which the reader matches against the loaded DLL, then each
# global defined in the plug-in's own objects with its offset from the image base.
# cmake -DMAP= -DDLL= -DOBJDUMP= -DOBJECTS=<object folder name> -P symbol_file.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0
   OR NOT headers MATCHES "\nCheckSum[ \t]+([0-9a-fA-F]+)"
   OR NOT headers MATCHES "\nSizeOfImage[ \t]+([0-9a-fA-F]+)")
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} gave no check sum and image size")
endif()
string(REGEX MATCH "\nCheckSum[ \t]+([0-9a-fA-F]+)" ignored "${headers}")
set(check_sum ${CMAKE_MATCH_1})
string(REGEX MATCH "\nSizeOfImage[ \t]+([0-9a-fA-F]+)" ignored "${headers}")
set(image_size ${CMAKE_MATCH_1})

# Input sections name their object file on their own line or, for long names, on the next;
# the symbols they define follow as "address name".
file(STRINGS ${MAP} lines)
set(base "")
set(section "")
set(object "")
set(symbols "")
foreach(line IN LISTS lines)
  if(line MATCHES "^ +0x([0-9a-f]+) +__image_base__ = ")
    set(base ${CMAKE_MATCH_1})
  elseif(line MATCHES "^ (\\.[^ ]+)( +0x[0-9a-f]+ +0x[0-9a-f]+ (.+))?$")
    set(section ${CMAKE_MATCH_1})
    set(object "${CMAKE_MATCH_3}")
  elseif(line MATCHES "^ +0x[0-9a-f]+ +0x[0-9a-f]+ (.+)$")
    set(object "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ +0x([0-9a-f]+) +([^ .][^ ]*)$")
    set(symbol "${CMAKE_MATCH_2} ${CMAKE_MATCH_1}") # before the tests below match again
    if(section MATCHES "^\\.(data|bss|rdata)" AND object MATCHES "/${OBJECTS}/")
      list(APPEND symbols "${symbol}")
    endif()
  endif()
endforeach()
if(base STREQUAL "" OR NOT symbols)
  message(FATAL_ERROR "${MAP}: no image base or no globals of ${OBJECTS}")
endif()

math(EXPR base "0x${base}" OUTPUT_FORMAT HEXADECIMAL)
get_filename_component(name ${DLL} NAME)
set(text "# ${name}: its globals' offsets from the image base, from the linker map\n")
string(APPEND text "image ${check_sum} ${image_size}\n")
foreach(symbol IN LISTS symbols)
  string(REPLACE " " ";" parts "${symbol}")
  list(GET parts 0 symbol_name)
  list(GET parts 1 address)
  math(EXPR offset "0x${address} - ${base}" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND text "${symbol_name} ${offset}\n")
endforeach()
get_filename_component(directory ${DLL} DIRECTORY)
get_filename_component(stem ${DLL} NAME_WE)
file(WRITE ${directory}/${stem}.sym "${text}")
