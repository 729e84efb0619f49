# The performance benchmark runs the whole client against the development server: it needs the
# client's run, the server's binary and the generated bundle.
target_link_libraries(bench_profile_scene PRIVATE qv_client)
target_sources(bench_profile_scene PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/DevServerProcess.cpp
                                           ${PROJECT_SOURCE_DIR}/tests/support/TempDir.cpp)
target_include_directories(bench_profile_scene PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_profile_scene PRIVATE QV_DEVSERVER_BINARY="$<TARGET_FILE:devserver>")
add_dependencies(bench_profile_scene qvclient devserver)
