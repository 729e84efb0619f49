#pragma once
// Reading the live objects' records out of a reply dictionary, the same way for towns and
// buildings: single records of one class, lists of records, integers, the map data's top-left.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "game/core/QVHexPair.h"
#include "platform/Log.h"
#include "platform/Value.h"

namespace qvreply {

// Service types 1 to 3 (load game, player sync, finished tutorial) list all of the player's things.
bool isFullList(int serviceType);

// The integer under a key of a dictionary, when it fits.
std::optional<std::int32_t> intEntry(const platform::Value& dictionary, const char* key);

// A map-data reply's top-left hex ("x", "y"); meaningless for other replies.
QVHexPair topLeft(const platform::Value& reply);

// Appends the record under the key when it is a T.
template <class T, class Record>
void takeOne(const platform::Value& reply, const char* key, std::vector<std::shared_ptr<Record>>& out) {
    const platform::Value* v = reply.find(key);
    if (!v || !v->isObject()) return;
    if (auto record = std::dynamic_pointer_cast<T>(v->object())) out.push_back(record);
}

// Appends the records of the list under the key; false when the key is there but holds no list.
template <class Record>
bool takeList(const platform::Value& reply, const char* key, std::vector<std::shared_ptr<Record>>& out, const char* reader) {
    const platform::Value* v = reply.find(key);
    if (!v) return true;
    if (!v->isArray()) {
        platform::logWarning("%s: reply's \"%s\" is not a list; ignored", reader, key);
        return false;
    }
    for (const auto& e : v->array()) {
        auto record = e.isObject() ? std::dynamic_pointer_cast<Record>(e.object()) : nullptr;
        if (record)
            out.push_back(record);
        else
            platform::logWarning("%s: an entry of \"%s\" is not a record of its kind; skipped", reader, key);
    }
    return true;
}

}  // namespace qvreply
