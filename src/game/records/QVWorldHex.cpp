/*
 * Describes the world hex to the class system, prints it for logs, and sorts the hexes of a map
 * reply into lists of towns, buildings, limited resources and strongholds. convert does the
 * sorting and asks each hex what it is. Two replaceable functions take part: capitalTest decides
 * which buildings also count as towns, and limitedResourceRecord makes the resource records. Both
 * are shared by the whole class, so replacing one affects later conversions everywhere.
 */
#include "game/records/QVWorldHex.h"

#include "game/data/QVErrorStaticObject.h"
#include "game/records/QVTownModel.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

namespace {
void describeWorldHex(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVWorldHex, hexX);
    XK_PROPERTY(i, QVWorldHex, hexY);
    XK_PROPERTY(i, QVWorldHex, hexType);
    XK_PROPERTY(i, QVWorldHex, playerId);
    XK_PROPERTY(i, QVWorldHex, playerName);
    XK_PROPERTY(i, QVWorldHex, playerLevel);
    XK_PROPERTY(i, QVWorldHex, guildId);
    XK_PROPERTY(i, QVWorldHex, guildName);
    XK_PROPERTY(i, QVWorldHex, kohOccupyingGuildId);
    XK_PROPERTY(i, QVWorldHex, kohOccupyingGuildName);
    XK_PROPERTY(i, QVWorldHex, townId);
    XK_PROPERTY(i, QVWorldHex, townName);
    XK_PROPERTY(i, QVWorldHex, townRadius);
    XK_PROPERTY(i, QVWorldHex, deltaImmuneUntil);
    XK_PROPERTY(i, QVWorldHex, resourceType);
    XK_PROPERTY(i, QVWorldHex, patchLevel);
    XK_PROPERTY(i, QVWorldHex, npcPlayerId);
    XK_PROPERTY(i, QVWorldHex, buildingType);
    XK_PROPERTY(i, QVWorldHex, buildingId);
    XK_PROPERTY(i, QVWorldHex, destroyed);
    XK_PROPERTY(i, QVWorldHex, leagueTier);
    XK_PROPERTY(i, QVWorldHex, eventEntityType);
}

// The numbers are the hexType values; one outside 0 to 3 still prints, as HEX_UNKNOWN.
const char* hexTypeName(std::int32_t t) {
    switch (t) {
        case 0: return "HEX_RESOURCE";
        case 1: return "HEX_TOWN";
        case 2: return "HEX_BUILDING";
        case 3: return "HEX_NON_BUILDABLE";
        default: return "HEX_UNKNOWN";
    }
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVWorldHex, XKGameObject, describeWorldHex)

std::function<platform::Value(const QVWorldHex&)>& QVWorldHex::limitedResourceRecord() {
    // Starts empty. convert tests it before calling, so limited_resources stays an empty array
    // until a maker is assigned through the returned reference.
    static std::function<platform::Value(const QVWorldHex&)> make;
    return make;
}

std::function<bool(std::int32_t)>& QVWorldHex::capitalTest() {
    // The table check must come first: it keeps the building lookup from running before the static
    // tables are registered. Until then no building counts as a capital.
    static std::function<bool(std::int32_t)> test = [](std::int32_t type) { return qvStaticTablesRegistered() && qvIsCapitalBuilding(type); };
    return test;
}

std::string QVWorldHex::description() const {
    auto n = [](std::int32_t v) { return std::to_string(v); };
    std::string s = "{\n";
    s += "hexX: " + n(hexX) + "\n";
    s += "hexY: " + n(hexY) + "\n";
    s += std::string("hexType: ") + hexTypeName(hexType) + "\n";
    s += "playerId: " + playerId + "\n";
    s += "playerName: " + playerName + "\n";
    s += "playerLevel: " + n(playerLevel) + "\n";
    s += "guildId: " + guildId + "\n";
    s += "guildName: " + guildName + "\n";
    s += "townId: " + n(townId) + "\n";
    s += "townName: " + townName + "\n";
    s += "townRadius: " + n(townRadius) + "\n";
    s += "deltaImmuneUntil: " + n(deltaImmuneUntil) + "\n";
    s += "resourceType: " + n(resourceType) + "\n";
    s += "patchLevel: " + n(patchLevel) + "\n";
    s += "npcPlayerId: " + npcPlayerId + "\n";
    s += "buildingType: " + n(buildingType) + "\n";
    // The label differs from the field name: this is buildingId.
    s += "buildingUniqueId: " + n(buildingId) + "\n";
    s += "destroyed: " + n(destroyed ? 1 : 0) + "\n";
    s += "eventEntityType: " + eventEntityType + "\n";
    return s + "}\n";
}

// Builds a new value and leaves the reply untouched. One hex can enter several lists: a capital
// with a limited resource yields a building, a town and a resource record. A hex that is neither a
// building nor a limited resource yields nothing.
platform::Value QVWorldHex::convert(const platform::Value& reply) {
    platform::Array towns, buildings, resources, strongholds;
    // When "hexes" is absent or not an array, the loop is skipped and the four lists are still
    // set, empty.
    const platform::Value* hexes = reply.find("hexes");
    if (hexes && hexes->isArray()) {
        for (const auto& v : hexes->array()) {
            // Two cases are tested below: the value holds no world hex pointer, or it holds a null
            // one.
            auto hex = v.as<std::shared_ptr<QVWorldHex>>();
            if (!hex || !*hex) {
                // Not a world hex: nothing to place; the rest of the reply still counts.
                platform::logWarning("get_map_data: skipping a hex that is not a world hex: %s", v.description().c_str());
                continue;
            }
            const QVWorldHex& h = **hex;
            if (h.isBuilding()) {
                buildings.emplace_back(QVWorldBuildingModel::initWithWorldHex(h));
                // A stronghold is not tested as a capital, so a hex never enters both strongholds
                // and towns.
                if (h.isStronghold()) strongholds.emplace_back(QVStrongholdModel::initWithWorldHex(h));
                else if (capitalTest() && capitalTest()(h.buildingType)) towns.emplace_back(QVWorldTownModel::initWithWorldHex(h));
            }
            // Outside the building branch, so a hex without a building can still yield a resource
            // record.
            if (h.hasLimitedResource() && limitedResourceRecord()) resources.emplace_back(limitedResourceRecord()(h));
        }
    }
    // The reply's other entries are carried over; a reply that is no dictionary starts from an
    // empty one.
    platform::Dictionary out = reply.isDictionary() ? reply.dictionary() : platform::Dictionary{};
    // Only the copy loses the raw hexes, whose content the four lists now replace.
    out.erase("hexes");
    out.set("world_towns", platform::Value(std::move(towns)));
    out.set("world_buildings", platform::Value(std::move(buildings)));
    out.set("limited_resources", platform::Value(std::move(resources)));
    out.set("world_strongholds", platform::Value(std::move(strongholds)));
    return platform::Value(std::move(out));
}
