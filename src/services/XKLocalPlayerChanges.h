#pragma once
// Item quantity deltas a command applied on the client before the server confirmed them.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Object.h"
#include "platform/Value.h"

class XKLocalPlayerChanges : public platform::Object {
    PLATFORM_CLASS(XKLocalPlayerChanges)
public:
    static std::shared_ptr<XKLocalPlayerChanges> create() { return platform::makeObject<XKLocalPlayerChanges>(); }
    // Reads the archived form {"player_item_quantity_deltas": {...}}; bad members are skipped.
    static std::shared_ptr<XKLocalPlayerChanges> createWithArchive(const platform::Value& archive);
    platform::Value archive() const;

    void addQuantityDelta(std::int32_t delta, const std::string& itemID);
    void subtractQuantityDelta(std::int32_t delta, const std::string& itemID);
    std::int32_t quantityDeltaForItemID(const std::string& itemID) const;
    void addPlayerChanges(const XKLocalPlayerChanges& other);
    void subtractPlayerChanges(const XKLocalPlayerChanges& other);
    bool hasPlayerItemChanges() const { return !playerItemQuantityDeltas.empty(); }
    std::size_t sizeInBytes() const { return 0; }

    platform::Dictionary playerItemQuantityDeltas;
};
