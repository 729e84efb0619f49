/*
 * Decodes JSON replies into typed records and checks their fields and nested records, then splits
 * world hexes into separate lists of towns, buildings, strongholds and limited resources. Replies
 * go through decode, which registers the record classes before it parses, and entry then takes one
 * key as the expected record type. The hex tests pass a whole reply to QVWorldHex::convert and
 * read the lists from its result. That conversion asks a replaceable, process-wide function which
 * building types are capitals, so the test that swaps it must put the old one back.
 */
#include <gtest/gtest.h>

#include "game/model/QVRecordClasses.h"
#include "game/model/QVResourceRecord.h"
#include "game/records/QVActiveBuff.h"
#include "game/records/QVArmyModel.h"
#include "game/records/QVCommanderModel.h"
#include "game/records/QVGuildRecords.h"
#include "game/records/QVItem.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/records/QVLockboxResult.h"
#include "game/records/QVTownModel.h"
#include "game/records/QVWorldDominationRecords.h"
#include "game/records/QVWorldHex.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"

using platform::Value;

namespace {

// Registration comes before parsing, because "_explicitType" names resolve only to classes already
// known. It is repeated on every call, so each test can run alone or in any order, and registering
// twice in one process has to be harmless.
Value decode(const std::string& json) {
    platform::Bundle::resetMain();
    qvRegisterRecordClasses();
    return xkDecodeJsonValue(json);
}

// A value that is not a T gives null instead of an exception. Callers therefore assert the pointer
// before they read a field, and a decoding failure ends the test there rather than crashing it.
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
    // The units carry no "_explicitType" in this reply, so only their number is checked.
    EXPECT_EQ(army->units.size(), 1u);
    EXPECT_TRUE(army->resources.contains("1"));

    // The entry is asked for as the base class although the wire names the player's class. The
    // cast below proves that the object decoded is the derived one and was not cut down to its
    // base.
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
    // Each nested record is asserted before its fields are read, since a nested type that failed
    // to resolve would leave a null pointer.
    ASSERT_TRUE(guild->guildSummary);
    EXPECT_EQ(guild->guildSummary->key(), "g1");
    EXPECT_EQ(guild->guildSummary->memberCount, 2);
    ASSERT_EQ(guild->members.size(), 1u);
    EXPECT_DOUBLE_EQ(guild->members[0]->strength, 10.5);
    ASSERT_TRUE(guild->resources);
    // The wire list is sorted by kind: the "resource" entry with id 3 puts 250 in slot 3, and the
    // "item" entry goes to items. The list itself stays whole, so resourcesAmounts still has three
    // entries, the one with id 42 included.
    EXPECT_DOUBLE_EQ(guild->resources->resourceAmounts[3], 250);
    EXPECT_EQ(guild->resources->items.size(), 1u);  // the out-of-range resource type is dropped
    EXPECT_EQ(guild->resources->resourcesAmounts().size(), 3u);
}

TEST(RecordClasses, ItemBuffEventAndLockboxRecordsDecodeWithTheirNestedRecords) {
    Value reply = decode(R"({
        "player_item": {"_explicitType": "QVItem", "item_type": 305, "player_id": "p1", "item_id": 77, "quantity": 3,
                        "consecutive_days": 2},
        "guild_buff": {"_explicitType": "QVActiveBuff", "buff_id": 12, "start_time": 1.7e9, "duration_hours": 1.5},
        "lockbox_result": {"_explicitType": "QVLockboxResult", "reward_id": 401, "reward_quantity": 2, "did_open": 1},
        "leaderboard_info": {"_explicitType": "QVLeaderboardInfo", "leaderboard_id": 4, "player_rank": 0, "player_score": 12.5,
                             "league_tier": 2, "seconds_left": 3600.5,
                             "leaderboard": [{"_explicitType": "QVPlayerLeaderboardEntry", "player_id": "p2", "score": 99.5, "rank": 1},
                                             {"_explicitType": "QVGuildLeaderboardEntry", "guild_id": "501"}],
                             "rewards": {"_explicitType": "QVPlayerLeaderboardReward", "ranking": 3, "reward_loot_group_id": 40}},
        "wd_war_info": {"_explicitType": "QVWorldDominationInfo", "war_id": "w1", "end_time": "1700000000",
                        "enemies": [{"_explicitType": "QVWDEnemyInfo", "wd_player_id": "e1", "wd_total_unit_value": 350}],
                        "enemy_guild": {"_explicitType": "QVWorldDominationGuild", "name": "Wolves", "wd_guild_battle_points": 20,
                                        "standing_defense_leaders": {"e1": true, "e2": false}},
                        "enemy_fortification": {"_explicitType": "QVWorldDominationGuildFortification", "level": 3, "max_health": 900},
                        "player": {"_explicitType": "QVWorldDominationPlayer", "wd_player_id": "w1", "base_stamina": 5,
                                   "time_stamina_last_updated": 1699990000.5},
                        "player_units": [{"_explicitType": "worlddom.WDPlayerUnit", "unit_id": 1, "amount": 4}]},
        "last_war_report": {"_explicitType": "QVWorldDominationWarResult", "event_id": 6, "win_status": 1,
                            "wd_enemy_origin_guild_name": "Wolves", "wd_next_breakpoint_rank": 10}
    })");

    auto item = entry<QVItem>(reply, "player_item");
    ASSERT_TRUE(item) << reply.debugDescription();
    EXPECT_EQ(item->itemType, 305);
    EXPECT_EQ(item->itemId, 77);
    EXPECT_EQ(item->quantity, 3);
    EXPECT_EQ(item->consecutiveDays, 2);
    EXPECT_EQ(item->playerId, "p1");
    auto buff = entry<QVActiveBuff>(reply, "guild_buff");
    ASSERT_TRUE(buff);
    EXPECT_EQ(buff->buffId, 12);
    EXPECT_DOUBLE_EQ(buff->startTime, 1.7e9);
    EXPECT_DOUBLE_EQ(buff->durationHours, 1.5);
    auto lockbox = entry<QVLockboxResult>(reply, "lockbox_result");
    ASSERT_TRUE(lockbox);
    EXPECT_EQ(lockbox->rewardId, 401);
    EXPECT_EQ(lockbox->rewardQuantity, 2);
    // The field holds a number, not a bool, and keeps the wire's 1.
    EXPECT_EQ(lockbox->didOpen, 1);

    auto board = entry<QVLeaderboardInfo>(reply, "leaderboard_info");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->leaderboardId, 4);
    EXPECT_DOUBLE_EQ(board->playerScore, 12.5);
    EXPECT_EQ(board->leagueTier, 2);
    EXPECT_DOUBLE_EQ(board->secondsLeft, 3600.5);
    // Rows of different classes share this list, so its elements stay generic values and each is
    // cast to its own row type below.
    ASSERT_EQ(board->leaderboard.size(), 2u);
    auto row = board->leaderboard[0].as<std::shared_ptr<QVPlayerLeaderboardEntry>>().value_or(nullptr);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->playerId, "p2");
    EXPECT_EQ(row->rank, 1);
    auto guildRow = board->leaderboard[1].as<std::shared_ptr<QVGuildLeaderboardEntry>>().value_or(nullptr);
    ASSERT_TRUE(guildRow);
    EXPECT_EQ(guildRow->guildId, "501");
    ASSERT_TRUE(board->rewards);
    EXPECT_EQ(board->rewards->rewardLootGroupId, 40);

    auto war = entry<QVWorldDominationInfo>(reply, "wd_war_info");
    ASSERT_TRUE(war);
    EXPECT_EQ(war->warId, "w1");
    // The end time is a string on the wire and stays one, unlike the player's stamina time below.
    EXPECT_EQ(war->endTime, "1700000000");
    ASSERT_EQ(war->enemies.size(), 1u);
    EXPECT_EQ(war->enemies[0]->wdPlayerId, "e1");
    // The total is held as a generic value, hence the intValue call.
    EXPECT_EQ(war->enemies[0]->wdTotalUnitValue.intValue(), 350);
    ASSERT_TRUE(war->enemyGuild);
    EXPECT_EQ(war->enemyGuild->wdGuildBattlePoints, 20);
    // Both leaders are counted, the one marked false as well: an entry's presence and its flag are
    // separate facts.
    EXPECT_EQ(war->enemyGuild->standingDefenseLeaders.size(), 2u);
    // The reply gives no guild for the player's own side, so that pointer stays null while the
    // enemy's is filled.
    EXPECT_FALSE(war->playerGuild);
    ASSERT_TRUE(war->enemyFortification);
    EXPECT_EQ(war->enemyFortification->maxHealth, 900);
    ASSERT_TRUE(war->player);
    EXPECT_EQ(war->player->wdPlayerId, "w1");
    EXPECT_EQ(war->player->baseStamina, 5);
    // The half second survives only in a double; a float cannot tell neighbouring seconds apart at
    // this size.
    EXPECT_DOUBLE_EQ(war->player->timeStaminaLastUpdated, 1699990000.5);
    ASSERT_EQ(war->playerUnits.size(), 1u);
    EXPECT_EQ(war->playerUnits[0]->amount, 4);

    auto result = entry<QVWorldDominationWarResult>(reply, "last_war_report");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->eventId, 6);
    EXPECT_EQ(result->winStatus, 1);
    EXPECT_EQ(result->wdEnemyOriginGuildName, "Wolves");
    EXPECT_EQ(result->wdNextBreakpointRank, 10);
    EXPECT_TRUE(result->allianceRank.isNull());  // absent stays absent
}

// Wraps the members in an object under "h", decodes it and takes the hex out again. The argument
// is one or more "name": value pairs without braces; an empty string would leave a trailing comma
// and break the JSON.
Value hex(const std::string& members) { return decode(R"({"h": {"_explicitType": "QVWorldHex", )" + members + "}}")["h"]; }

TEST(WorldHexConvert, SplitsHexesIntoRecords) {
    const auto installed = QVWorldHex::capitalTest();
    // Makes type 1 the only capital, so the split below does not depend on the building tables.
    QVWorldHex::capitalTest() = [](std::int32_t type) { return type == 1; };
    // Traced in order: the first hex gives a building and a town, the second a building and a
    // stronghold, the third a building and a limited resource. The fourth gives nothing, the fifth
    // only a limited resource, and the string at the end is skipped.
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
    // Restored before the first assertion, because a failed ASSERT returns from the test at once
    // and would leave the replacement in place for later tests.
    QVWorldHex::capitalTest() = installed;

    // The raw list is taken out of the reply, while unrelated keys such as "server_time" pass
    // through.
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
    // The hex has an empty guild id, which marks the stronghold as held by no player guild.
    EXPECT_TRUE(stronghold->isNPC);
    // Output keeps the order of the hexes, so index 2 is the building at x 4. That hex names both
    // an NPC and a player, and the NPC's id wins.
    auto npcBuilding = out["world_buildings"][2].as<std::shared_ptr<QVWorldBuildingModel>>().value_or(nullptr);
    ASSERT_TRUE(npcBuilding);
    EXPECT_EQ(npcBuilding->playerId, "npc");
    auto uranium = out["limited_resources"][1].as<std::shared_ptr<QVResourceRecord>>().value_or(nullptr);
    ASSERT_TRUE(uranium);
    EXPECT_EQ(uranium->patchLevel, 2);
}

TEST(WorldHexConvert, ReplyWithoutHexesGivesEmptyLists) {
    // The second reply has the key with a string in place of a list, which must count as having no
    // hexes.
    for (const char* json : {R"({"a": 1})", R"({"a": 1, "hexes": "x"})"}) {
        Value out = QVWorldHex::convert(decode(json));
        EXPECT_EQ(out["a"].intValue(), 1);
        for (const char* key : {"world_towns", "world_buildings", "limited_resources", "world_strongholds"}) {
            // Each list must be present and empty, not absent, so that readers can loop over it
            // without testing for the key first.
            ASSERT_TRUE(out[key].isArray()) << key;
            EXPECT_EQ(out[key].size(), 0u);
        }
    }
}

}  // namespace
