#pragma once
// Small helpers shared by the scene graph tests.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/Object.h"
#include "scenegraph/SPEvent.h"
#include "scenegraph/SPException.h"

namespace sgtest {

// "Name: reason" of the scene-graph exception the call raises, or "" when it raises none.
inline std::string raised(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const SPException& e) {
        return e.name() + ": " + e.what();
    }
    return "";
}

// Counts the events it hears.
struct EventCounter : platform::Object {
    int count = 0;
    void on(SPEvent&) { ++count; }
};

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace sgtest
