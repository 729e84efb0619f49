# Run by CTest (cmake -P) before it reads the tests of a Google Test program: lists the program's
# test suites and writes one CTest test per suite, "<Suite>.*", that runs the suite's cases in one
# process. A process per case spent most of the suite's time starting the sanitizers' runtime.
#
# Input variables: EXE (the program), EXECUTOR (a list: the command that runs it, with its
# environment), WORKDIR, LABEL, OUT (the CTest file to write), TIMEOUT (seconds for the listing).
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND ${EXECUTOR} "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}"
                TIMEOUT ${TIMEOUT}
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  # A program that cannot list its tests still shows up, failing, instead of vanishing.
  file(WRITE "${OUT}" "add_test([=[${LABEL}.listing]=] \"${EXE}\" --gtest_list_tests)\n"
                      "set_tests_properties([=[${LABEL}.listing]=] PROPERTIES LABELS ${LABEL})\n")
  message(WARNING "${EXE} --gtest_list_tests failed (${result}): ${errors}")
  return()
endif()

# Suites are the unindented lines ("Suite." or "Prefix/Suite.  # TypeParam = ..."); the cases
# under them are indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(command "")
foreach(part IN LISTS EXECUTOR)
  string(APPEND command " [==[${part}]==]")
endforeach()
set(content "")
set(suite "")
set(cases 0)
# Each suite gets the time of all its cases, as if they ran one by one, up to 20 minutes: CTest's
# --timeout is meant for one case.
macro(emit_suite)
  if(NOT suite STREQUAL "" AND cases GREATER 0)
    math(EXPR seconds "${cases} * 300")
    if(seconds GREATER 1200)
      set(seconds 1200)
    endif()
    string(APPEND content
      "add_test([=[${suite}*]=]${command} [==[${EXE}]==] [==[--gtest_filter=${suite}*]==])\n"
      "set_tests_properties([=[${suite}*]=] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] LABELS ${LABEL} TIMEOUT ${seconds})\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^ ")
    if(NOT line MATCHES "^  DISABLED_")
      math(EXPR cases "${cases} + 1")
    endif()
    continue()
  endif()
  emit_suite()
  string(REGEX REPLACE "  #.*$" "" suite "${line}")
  string(STRIP "${suite}" suite)
  set(cases 0)
  if(NOT suite MATCHES "\\.$")
    set(suite "")
  endif()
endforeach()
emit_suite()
file(WRITE "${OUT}" "${content}")
