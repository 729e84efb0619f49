/*
 * Holds the parts of reply reading that do not depend on a record class: the service type test and
 * the integer reads.
 */
#include "game/records/QVReplyRecords.h"

#include "services/QVMetadataDelegate.h"

namespace qvreply {

bool isFullList(int serviceType) {
    return serviceType == qvservicetype::kLoadGame || serviceType == qvservicetype::kPlayerSync ||
           serviceType == qvservicetype::kFinishTutorial;
}

std::optional<std::int32_t> intEntry(const platform::Value& dictionary, const char* key) {
    const platform::Value* v = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    return v ? v->as<std::int32_t>() : std::nullopt;
}

// Each coordinate falls back on its own: a reply with only "x" as 5 gives (5, 0).
QVHexPair topLeft(const platform::Value& reply) { return {intEntry(reply, "x").value_or(0), intEntry(reply, "y").value_or(0)}; }

}  // namespace qvreply
