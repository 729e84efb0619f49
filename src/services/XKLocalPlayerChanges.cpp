/*
 * Keeps a signed quantity change per item ID in one dictionary. Single changes and whole-record
 * merges both pass through addQuantityDelta or subtractQuantityDelta, which read the present
 * delta, compute in 64 bits and store the clamped result. The archive is that dictionary under a
 * single key.
 */
#include "services/XKLocalPlayerChanges.h"

#include "platform/ClassInfo.h"

#include <limits>

PLATFORM_CLASS_IMPL(XKLocalPlayerChanges, platform::Object)

namespace {
// Deltas stay 32-bit; a sum that would overflow is held at the limit rather than wrapping.
std::int32_t clamp32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}
}  // namespace

std::shared_ptr<XKLocalPlayerChanges> XKLocalPlayerChanges::createWithArchive(const platform::Value& archive) {
    auto c = create();
    const platform::Value* map = archive.isDictionary() ? archive.find("player_item_quantity_deltas") : nullptr;
    // An archive of another shape gives an empty record, not a null pointer. Numbers outside the
    // 32-bit range are clamped on the way in.
    if (map && map->isDictionary())
        for (const auto& [k, v] : map->dictionary())
            if (v.isNumber()) c->playerItemQuantityDeltas.set(k, platform::Value(clamp32(v.intValue())));
    return c;
}

platform::Value XKLocalPlayerChanges::archive() const {
    return platform::Value(platform::Dictionary{{"player_item_quantity_deltas", platform::Value(playerItemQuantityDeltas)}});
}

void XKLocalPlayerChanges::addQuantityDelta(std::int32_t delta, const std::string& itemID) {
    // One operand is widened first because a signed 32-bit overflow is undefined: 2147483647 + 1
    // becomes 2147483648 in 64 bits and is stored as 2147483647.
    playerItemQuantityDeltas.set(itemID, platform::Value(clamp32(std::int64_t{quantityDeltaForItemID(itemID)} + delta)));
}

void XKLocalPlayerChanges::subtractQuantityDelta(std::int32_t delta, const std::string& itemID) {
    // Subtracts directly instead of adding -delta, because the lowest 32-bit value has no 32-bit
    // negative.
    playerItemQuantityDeltas.set(itemID, platform::Value(clamp32(std::int64_t{quantityDeltaForItemID(itemID)} - delta)));
}

std::int32_t XKLocalPlayerChanges::quantityDeltaForItemID(const std::string& itemID) const {
    const platform::Value* v = playerItemQuantityDeltas.find(itemID);
    // An item without an entry counts as 0, so the first change to it needs no special case.
    return v ? clamp32(v->intValue()) : 0;
}

void XKLocalPlayerChanges::addPlayerChanges(const XKLocalPlayerChanges& other) {
    const auto entries = other.playerItemQuantityDeltas;  // `other` may be this record
    for (const auto& [k, v] : entries) addQuantityDelta(clamp32(v.intValue()), k);
}

void XKLocalPlayerChanges::subtractPlayerChanges(const XKLocalPlayerChanges& other) {
    // Copied for the same reason as in addPlayerChanges. Subtracting a record from itself turns a
    // delta of 5 into 0, and the entry stays in the dictionary.
    const auto entries = other.playerItemQuantityDeltas;
    for (const auto& [k, v] : entries) subtractQuantityDelta(clamp32(v.intValue()), k);
}
