# The JSON benchmark compares the client's decoder with nlohmann-json and simdjson's DOM parser.
find_package(simdjson REQUIRED)
target_link_libraries(bench_json_decode PRIVATE simdjson::simdjson nlohmann_json::nlohmann_json)
