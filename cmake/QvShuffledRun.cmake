# Run by CTest (cmake -P): the Google Test program EXE, all its cases in one process, in an order
# shuffled by a seed. The seed is QV_TEST_SEED from the environment when set, else a new one; it is
# printed before and after the run, so that a failing order can be run again:
#   QV_TEST_SEED=<seed> ctest -R <NAME>
# Input variables: EXE, EXECUTOR (a list: the command that runs it, with its environment), NAME
# (the CTest test's name).
cmake_minimum_required(VERSION 3.20)

if(DEFINED ENV{QV_TEST_SEED} AND NOT "$ENV{QV_TEST_SEED}" STREQUAL "")
  set(seed "$ENV{QV_TEST_SEED}")
else()
  # Google Test takes seeds from 1 to 99999.
  string(RANDOM LENGTH 5 ALPHABET 0123456789 seed)
  math(EXPR seed "${seed} % 99999 + 1")
endif()
if(NOT seed MATCHES "^[0-9]+$" OR seed LESS 1 OR seed GREATER 99999)
  message(FATAL_ERROR "QV_TEST_SEED must be a number from 1 to 99999, not \"${seed}\"")
endif()

set(again "to run this order again: QV_TEST_SEED=${seed} ctest -R '^${NAME}$'")
message(STATUS "Shuffled with seed ${seed}; ${again}")
execute_process(COMMAND ${EXECUTOR} "${EXE}" --gtest_shuffle "--gtest_random_seed=${seed}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Failed (${result}) in the order of seed ${seed}; ${again}")
endif()
message(STATUS "Passed in the order of seed ${seed}")
