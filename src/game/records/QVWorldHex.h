#pragma once
// One hex of a map-data reply, and the conversion of such a reply into town, building, resource
// and stronghold records.
#include <cstdint>
#include <memory>
#include <functional>
#include <string>

#include "game/data/QVBuildingStaticObject.h"
#include "kit/XKGameObject.h"
#include "platform/Value.h"

class QVWorldHex : public XKGameObject {
    PLATFORM_CLASS(QVWorldHex)
public:
    static std::shared_ptr<QVWorldHex> create() { return platform::makeObject<QVWorldHex>(); }
    std::int32_t hexX = 0;
    std::int32_t hexY = 0;
    std::int32_t hexType = 0;
    std::string playerId;
    std::string playerName;
    std::int32_t playerLevel = 0;
    std::string guildId;
    std::string guildName;
    std::string kohOccupyingGuildId;
    std::string kohOccupyingGuildName;
    std::int32_t townId = 0;
    std::string townName;
    std::int32_t townRadius = 0;
    std::int32_t deltaImmuneUntil = 0;
    std::int32_t resourceType = 0;
    std::int32_t patchLevel = 0;
    std::string npcPlayerId;
    std::int32_t buildingType = 0;
    std::int32_t buildingId = 0;
    bool destroyed = false;
    std::int32_t leagueTier = 0;
    std::string eventEntityType;

    bool isBuilding() const { return buildingType > 0; }
    bool isNPC() const { return !npcPlayerId.empty(); }
    // Uranium and titanium patches.
    bool hasLimitedResource() const { return qvIsLimitedResource(qvResourceTypeFromWire(resourceType)); }
    bool isStronghold() const { return eventEntityType == "KOH"; }
    std::string description() const;

    // A copy of the reply without "hexes" and with "world_towns", "world_buildings",
    // "limited_resources" and "world_strongholds" (each present, possibly empty).
    static platform::Value convert(const platform::Value& reply);

    // Whether a building type is a capital: answered by the static building rows. Until they are
    // loaded no type is a capital.
    static std::function<bool(std::int32_t buildingType)>& capitalTest();
    // The record of a hex's limited resource patch: the model's resource record, which fills this
    // when it is linked in.
    static std::function<platform::Value(const QVWorldHex&)>& limitedResourceRecord();
};
