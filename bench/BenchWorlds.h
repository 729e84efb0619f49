#pragma once
// The generator's fixture worlds (tests/mapdata/fixtures), read once per name for benchmarks.
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "game/records/QVWorldReader.h"
#include "kit/JSONValue.h"

inline std::shared_ptr<QVWorld> qvBenchWorld(const std::string& name) {
    static std::map<std::string, std::shared_ptr<QVWorld>> worlds;
    auto& world = worlds[name];
    if (!world) {
        std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "../tests/mapdata/fixtures" / (name + ".json"));
        std::stringstream s;
        s << in.rdbuf();
        platform::Error error;
        world = qvWorldFromValue(JSONValue(s.str()).value_or(platform::Value()), &error);
    }
    return world;
}
