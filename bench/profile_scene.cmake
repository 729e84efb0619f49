# The performance benchmark runs the whole client against the development server: it needs the
# client's run, the server's binary and the generated bundle.
target_link_libraries(bench_profile_scene PRIVATE qv_client)
target_sources(bench_profile_scene PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/DevServerProcess.cpp
                                           ${PROJECT_SOURCE_DIR}/tests/support/TempDir.cpp)
target_include_directories(bench_profile_scene PRIVATE ${PROJECT_SOURCE_DIR}/tests)
qv_test_path(bench_profile_scene devserverPath "$<TARGET_FILE:devserver>")
add_dependencies(bench_profile_scene qvclient devserver)
