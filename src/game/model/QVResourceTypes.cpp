/*
 * Maps resource type numbers to their two names in one process-wide table, filled by registration
 * and searched by number or by internal name. Lookups return copies taken under the mutex, so
 * results stay valid after later registrations.
 */
#include "game/model/QVResourceTypes.h"

#include <map>
#include <mutex>

namespace {
struct Entry {
    std::string name, playerFacing;
};
std::mutex gMutex;
// Created on first use; callers hold gMutex while they use the reference.
std::map<std::int32_t, Entry>& table() {
    static std::map<std::int32_t, Entry> t;
    return t;
}
}  // namespace

void QVResourceTypes::registerResourceName(const std::string& name, const std::string& playerFacingName, std::int32_t index) {
    std::lock_guard lock(gMutex);
    // Registering a number again replaces both names.
    table()[index] = {name, playerFacingName};
}

std::optional<std::string> QVResourceTypes::nameForIndex(std::int32_t index) {
    std::lock_guard lock(gMutex);
    auto it = table().find(index);
    return it == table().end() ? std::nullopt : std::optional(it->second.name);
}

std::optional<std::string> QVResourceTypes::playerFacingNameForIndex(std::int32_t index) {
    std::lock_guard lock(gMutex);
    auto it = table().find(index);
    return it == table().end() ? std::nullopt : std::optional(it->second.playerFacing);
}

std::optional<std::int32_t> QVResourceTypes::indexForName(const std::string& name) {
    std::lock_guard lock(gMutex);
    // Scans in ascending number order, so the lowest number wins when names repeat.
    for (const auto& [i, e] : table())
        if (e.name == name) return i;
    return std::nullopt;
}
