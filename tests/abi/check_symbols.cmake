# Compares the defined dynamic symbols of LIB with the lines of EXPECTED (plus EXTRA),
# checks that each export carries the version node NODE, and that a library meant to
# run without an interpreter references no Python symbol.
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only ${LIB} OUTPUT_VARIABLE defined RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()

file(STRINGS ${EXPECTED} expected)
list(APPEND expected ${EXTRA})
list(SORT expected)

string(REPLACE "\n" ";" lines "${defined}")
set(found "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>[@@<node>]"; the version node itself shows as an absolute symbol.
  if(line MATCHES "^[0-9a-f]+ ([A-Za-z]) ([^@ ]+)(@@?(.*))?$")
    set(type ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    set(node ${CMAKE_MATCH_4})
    if(type STREQUAL "A" AND name STREQUAL NODE)
      continue()
    endif()
    if(NOT node STREQUAL NODE)
      message(SEND_ERROR "${name} carries version node '${node}', not '${NODE}'")
    endif()
    list(APPEND found ${name})
  endif()
endforeach()
list(SORT found)

if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported symbols of ${LIB} differ\n  found:    ${found}\n  expected: ${expected}")
endif()

if(NOT PYTHON_MODULE)
  execute_process(COMMAND ${NM} -D --undefined-only ${LIB} OUTPUT_VARIABLE undefined)
  if(undefined MATCHES "(^|\n| )_?Py")
    message(FATAL_ERROR "${LIB} references Python symbols:\n${undefined}")
  endif()
endif()
list(LENGTH found count)
message(STATUS "${LIB}: ${count} exports, all under ${NODE}")
