#include <gtest/gtest.h>

#include "game/map/QVWorldHex.h"
#include "game/model/QVArmyModel.h"
#include "game/model/QVCommanderModel.h"
#include "game/model/QVRecordClasses.h"
#include "game/model/QVResourceRecord.h"
#include "game/model/QVTownModel.h"
#include "game/social/QVGuildRecords.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "qv/build_settings.h"

using platform::Value;

namespace {

Value decode(const std::string& json) {
    platform::Bundle::setMainRoot(qv::build::kBundleDir);
    qvRegisterRecordClasses();
    return xkDecodeJsonValue(json);
}

template <class T>
std::shared_ptr<T> entry(const Value& reply, const char* key) {
    return reply[key].as<std::shared_ptr<T>>().value_or(nullptr);
}

TEST(RecordClasses, TypedRepliesDecodeIntoTheirRecords) {
    Value reply = decode(R"({
        "player_army": {"_explicitType": "QVArmyModel", "army_id": 9, "town_id": 3, "target_hex_x": -4,
                        "is_returning_home": true, "delta_time_to_destination": 12.5, "units": [{"unit_id": 1, "amount": 5}],
                        "resources": {"1": 20}},
        "player_building": {"_explicitType": "QVPlayerBuildingModel", "building_id": 812, "building_type": 4,
                            "hex_x": 10, "state": "constructing", "unit_production_queue": []},
        "commander": {"_explicitType": "commanders.PlayerCommander", "id": 7, "commander_id": 21, "level": 3,
                      "player_id": "p1", "database_id": 99},
        "player_guild": {"_explicitType": "QVGuildDetails",
                         "guild_summary": {"_explicitType": "QVGuildSummary", "guild_id": "g1", "power": 1.5e6, "member_count": 2},
                         "members": [{"_explicitType": "QVGuildMember", "player_id": "p1", "strength": 10.5}],
                         "resources": {"_explicitType": "QVGuildResources", "resources_amounts": [
                             {"resource_type": "resource", "resource_id": 3, "quantity": 250},
                             {"resource_type": "resource", "resource_id": 42, "quantity": 1},
                             {"resource_type": "item", "resource_id": 305, "quantity": 2}]}}
    })");

    auto army = entry<QVArmyModel>(reply, "player_army");
    ASSERT_TRUE(army) << reply.debugDescription();
    EXPECT_EQ(army->armyId, 9);
    EXPECT_EQ(army->targetHexX, -4);
    EXPECT_TRUE(army->isReturningHome);
    EXPECT_DOUBLE_EQ(army->deltaTimeToDestination, 12.5);
    EXPECT_EQ(army->units.size(), 1u);
    EXPECT_TRUE(army->resources.contains("1"));

    auto building = entry<QVBuildingModel>(reply, "player_building");
    ASSERT_TRUE(building) << reply.debugDescription();
    EXPECT_TRUE(dynamic_cast<QVPlayerBuildingModel*>(building.get()));
    EXPECT_EQ(building->buildingId, 812);
    EXPECT_EQ(building->hexX, 10);
    EXPECT_EQ(building->state, "constructing");

    // The wire's "id" and "commander_id" are the record's own id and its definition.
    auto commander = entry<QVCommanderModel>(reply, "commander");
    ASSERT_TRUE(commander);
    EXPECT_EQ(commander->commanderId, 7);
    EXPECT_EQ(commander->commanderType, 21);
    EXPECT_EQ(commander->playerId, "p1");

    auto guild = entry<QVGuildDetails>(reply, "player_guild");
    ASSERT_TRUE(guild);
    ASSERT_TRUE(guild->guildSummary);
    EXPECT_EQ(guild->guildSummary->key(), "g1");
    EXPECT_EQ(guild->guildSummary->memberCount, 2);
    ASSERT_EQ(guild->members.size(), 1u);
    EXPECT_DOUBLE_EQ(guild->members[0]->strength, 10.5);
    ASSERT_TRUE(guild->resources);
    EXPECT_DOUBLE_EQ(guild->resources->resourceAmounts[3], 250);
    EXPECT_EQ(guild->resources->items.size(), 1u);  // the out-of-range resource type is dropped
    EXPECT_EQ(guild->resources->resourcesAmounts().size(), 3u);
}

Value hex(const std::string& members) { return decode(R"({"h": {"_explicitType": "QVWorldHex", )" + members + "}}")["h"]; }

TEST(WorldHexConvert, SplitsHexesIntoRecords) {
    QVWorldHex::capitalTest() = [](std::int32_t type) { return type == 1; };
    platform::Array hexes{
        hex(R"("hex_x": 1, "hex_y": 2, "building_type": 1, "building_id": 5, "town_id": 8, "player_id": "p1",
               "town_name": "Home", "town_radius": 2)"),
        hex(R"("hex_x": 3, "building_type": 1, "building_id": 6, "event_entity_type": "KOH", "guild_id": "")"),
        hex(R"("hex_x": 4, "building_type": 7, "resource_type": 3, "npc_player_id": "npc", "player_id": "p2")"),
        hex(R"("hex_x": 5, "resource_type": 1)"),
        hex(R"("hex_x": 6, "resource_type": 4, "patch_level": 2)"),
        Value("not a hex"),
    };
    platform::Dictionary d;
    d.set("hexes", Value(std::move(hexes)));
    d.set("server_time", Value(42));
    Value out = QVWorldHex::convert(Value(std::move(d)));
    QVWorldHex::capitalTest() = [](std::int32_t) { return false; };

    EXPECT_FALSE(out.contains("hexes"));
    EXPECT_EQ(out["server_time"].intValue(), 42);
    ASSERT_EQ(out["world_buildings"].size(), 3u);
    ASSERT_EQ(out["world_towns"].size(), 1u);  // the stronghold capital gives no town
    ASSERT_EQ(out["world_strongholds"].size(), 1u);
    ASSERT_EQ(out["limited_resources"].size(), 2u);  // titanium under a building and uranium; iron never

    auto town = out["world_towns"][0].as<std::shared_ptr<QVWorldTownModel>>().value_or(nullptr);
    ASSERT_TRUE(town);
    EXPECT_EQ(town->hexX, 1);
    EXPECT_EQ(town->townId, 8);
    EXPECT_EQ(town->radius, 2);
    EXPECT_EQ(town->displayName, "Home");
    auto stronghold = out["world_strongholds"][0].as<std::shared_ptr<QVStrongholdModel>>().value_or(nullptr);
    ASSERT_TRUE(stronghold);
    EXPECT_TRUE(stronghold->isNPC);
    auto npcBuilding = out["world_buildings"][2].as<std::shared_ptr<QVWorldBuildingModel>>().value_or(nullptr);
    ASSERT_TRUE(npcBuilding);
    EXPECT_EQ(npcBuilding->playerId, "npc");
    auto uranium = out["limited_resources"][1].as<std::shared_ptr<QVResourceRecord>>().value_or(nullptr);
    ASSERT_TRUE(uranium);
    EXPECT_EQ(uranium->patchLevel, 2);
}

TEST(WorldHexConvert, ReplyWithoutHexesGivesEmptyLists) {
    for (const char* json : {R"({"a": 1})", R"({"a": 1, "hexes": "x"})"}) {
        Value out = QVWorldHex::convert(decode(json));
        EXPECT_EQ(out["a"].intValue(), 1);
        for (const char* key : {"world_towns", "world_buildings", "limited_resources", "world_strongholds"}) {
            ASSERT_TRUE(out[key].isArray()) << key;
            EXPECT_EQ(out[key].size(), 0u);
        }
    }
}

}  // namespace
