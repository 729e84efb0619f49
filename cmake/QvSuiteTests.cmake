# Run by CTest (cmake -P) before it reads the tests of a Google Test program: lists the program's
# test suites and writes CTest tests that each run, in one process, consecutive suites until they
# hold BATCH cases or more; a test is named by its filter ("A.*" or "A.*:B.*:C.*"). Starting and
# ending a sanitizer build's process takes about two seconds, which was most of a short suite's
# time, so small suites share one.
#
# Input variables: EXE (the program), EXECUTOR (a list: the command that runs it, with its
# environment), WORKDIR, LABEL, OUT (the CTest file to write), TIMEOUT (seconds for the listing),
# BATCH (cases per process; 1 gives a test per suite).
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
if(NOT DEFINED BATCH)
  set(BATCH 1)
endif()
set(content "")
set(suite "")
set(cases 0)
set(filter "")
set(batch_cases 0)
# A test gets the time of all its cases, as if they ran one by one, up to 20 minutes: CTest's
# --timeout is meant for one case.
macro(emit_batch)
  if(NOT filter STREQUAL "")
    math(EXPR seconds "${batch_cases} * 300")
    if(seconds GREATER 1200)
      set(seconds 1200)
    endif()
    string(APPEND content
      "add_test([=[${filter}]=]${command} [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([=[${filter}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] LABELS ${LABEL} TIMEOUT ${seconds})\n")
  endif()
  set(filter "")
  set(batch_cases 0)
endmacro()
macro(end_suite)
  if(NOT suite STREQUAL "" AND cases GREATER 0)
    if(filter STREQUAL "")
      set(filter "${suite}*")
    else()
      string(APPEND filter ":${suite}*")
    endif()
    math(EXPR batch_cases "${batch_cases} + ${cases}")
    if(NOT batch_cases LESS BATCH)
      emit_batch()
    endif()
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
  end_suite()
  string(REGEX REPLACE "  #.*$" "" suite "${line}")
  string(STRIP "${suite}" suite)
  set(cases 0)
  if(NOT suite MATCHES "\\.$")
    set(suite "")
  endif()
endforeach()
end_suite()
emit_batch()
file(WRITE "${OUT}" "${content}")
