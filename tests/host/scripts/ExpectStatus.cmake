# Runs k3host with a script and checks that it ends with EXPECTED_STATUS and
# prints EXPECTED_LINE exactly once on standard error (cmake -P, from
# examples/CMakeLists.txt).
execute_process(COMMAND ${K3HOST} --script ${SCRIPT} --service none --level warn
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "${EXPECTED_STATUS}")
  message(FATAL_ERROR "k3host ended with ${status}, not ${EXPECTED_STATUS}\n${out}\n${err}")
endif()
string(REGEX MATCHALL "[^\n]*\n" lines "${err}")
set(count 0)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL EXPECTED_LINE)
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(NOT count EQUAL 1)
  message(FATAL_ERROR "\"${EXPECTED_LINE}\" printed ${count} times, not once\n${err}")
endif()
