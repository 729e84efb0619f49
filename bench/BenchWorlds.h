/*
 * Parses a named fixture's JSON into a world and keeps it in a static map, so later calls share
 * one object.
 */
#pragma once
// The generator's fixture worlds (tests/mapdata/fixtures), read once per name for benchmarks.
#include <map>
#include <memory>
#include <string>

#include "BenchSources.h"
#include "game/records/QVWorldReader.h"
#include "kit/JSONValue.h"

inline std::shared_ptr<QVWorld> qvBenchWorld(const std::string& name) {
    static std::map<std::string, std::shared_ptr<QVWorld>> worlds;
    auto& world = worlds[name];
    if (!world) {
        const auto text = qvBenchSourceText("tests/mapdata/fixtures/" + name + ".json");
        // The entry made above stays null, so the next call tries the file again.
        if (!text) return nullptr;
        platform::Error error;
        world = qvWorldFromValue(JSONValue(*text).value_or(platform::Value()), &error);
    }
    return world;
}
