include(QvUnity)

set(QV_WARNINGS -Wall -Wextra -Werror)
# GCC 12 reports false -Wrestrict overlaps inside std::string concatenation at -O3 (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QV_WARNINGS -Wno-restrict)
endif()

# qv_layer(name [deps...]): static library qv_<name> of every .cpp under src/<name>/.
function(qv_layer name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  add_library(qv_${name} STATIC ${srcs})
  target_include_directories(qv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(qv_${name} PRIVATE ${QV_WARNINGS})
  if(ARGN)
    target_link_libraries(qv_${name} PUBLIC ${ARGN})
  endif()
  qv_unity(qv_${name})
endfunction()

# qv_test_path(target function value): in target, `const char* qvtest::<function>()` returns value
# (support/TestPaths.h). The value names the checkout or the build folder, so it goes into a small
# generated source of its own instead of every object's command line: the other objects then
# compile alike in any clone, and the compiler cache shares them between clones.
function(qv_test_path target fn value)
  set(out ${CMAKE_BINARY_DIR}/testpaths/${target}_${fn}.cpp)
  file(GENERATE OUTPUT ${out} CONTENT
"#include \"support/TestPaths.h\"

const char* qvtest::${fn}() { return R\"qvpath(${value})qvpath\"; }
")
  target_sources(${target} PRIVATE ${out})
endfunction()

# The checkout's and the build's folders for every test program (support/TestPaths.h).
function(qv_test_build_paths target)
  qv_test_path(${target} sourceDir "${PROJECT_SOURCE_DIR}")
  qv_test_path(${target} bundleDir "${PROJECT_SOURCE_DIR}/bundle")
  qv_test_path(${target} binaryDir "${CMAKE_BINARY_DIR}")
  qv_test_path(${target} devserverGeneratedDir "${QV_DEVSERVER_GENERATED_DIR}")
endfunction()

# qv_layer_tests(name libs...): one GoogleTest executable test_<name> of every .cpp under
# tests/<name>/, linked with libs.
function(qv_layer_tests name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_compile_options(test_${name} PRIVATE ${QV_WARNINGS})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  qv_test_path(test_${name} testDataDir "${PROJECT_SOURCE_DIR}/tests/${name}")
  qv_test_build_paths(test_${name})
  qv_unity(test_${name})
  qv_discover_tests(test_${name} ${name})
endfunction()

# The Google Test suites of `target` become CTest tests labelled `label`, each running consecutive
# suites of at least 20 cases together in one process, in the test environment (QV_TEST_ENV). The
# suites are listed when CTest starts and the program is newer than the last listing
# (cmake/QvSuiteTests.cmake), as gtest_discover_tests does for single cases. A failure names its
# case in the output; to run one alone: the program itself, `--gtest_filter=Suite.Case`.
function(qv_discover_tests target label)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(executor ${CMAKE_COMMAND} -E env ${QV_TEST_ENV})
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(exe [==[$<TARGET_FILE:${target}>]==])
if(EXISTS \"\${exe}\")
  if(NOT EXISTS [==[${ctest_file}]==] OR NOT [==[${ctest_file}]==] IS_NEWER_THAN \"\${exe}\"
     OR NOT [==[${ctest_file}]==] IS_NEWER_THAN [==[${PROJECT_SOURCE_DIR}/cmake/QvSuiteTests.cmake]==])
    execute_process(COMMAND [==[${CMAKE_COMMAND}]==] \"-DEXE=\${exe}\" [==[-DEXECUTOR=${executor}]==]
                            [==[-DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}]==] [==[-DLABEL=${label}]==]
                            [==[-DOUT=${ctest_file}]==] -DTIMEOUT=60 -DBATCH=20 -P [==[${PROJECT_SOURCE_DIR}/cmake/QvSuiteTests.cmake]==])
  endif()
  include([==[${ctest_file}]==])
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Every Google Test case of `target` becomes a CTest test of its own, for programs whose cases are
# long (each runs the client) so that they spread over the cores. The environment goes through an
# executor: CMake 3.25 flattens a list-valued ENVIRONMENT property of discovered tests, which loses
# the variables and the label, and its test discovery takes the executor from the target's
# emulator property only.
function(qv_discover_cases target label)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${QV_TEST_ENV})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label})
endfunction()

# Every .cpp under bench/ is one Google Benchmark program; they are built, never run as tests.
function(qv_benchmarks)
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cpp)
  foreach(src IN LISTS srcs)
    get_filename_component(stem ${src} NAME_WE)
    add_executable(bench_${stem} ${src})
    target_compile_options(bench_${stem} PRIVATE ${QV_WARNINGS})
    target_link_libraries(bench_${stem} PRIVATE qv_game benchmark::benchmark)
    # A benchmark that needs more (a library to compare with) says so in bench/<name>.cmake.
    if(EXISTS ${PROJECT_SOURCE_DIR}/bench/${stem}.cmake)
      include(${PROJECT_SOURCE_DIR}/bench/${stem}.cmake)
    endif()
  endforeach()
endfunction()
