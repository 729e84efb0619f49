/*
 * Loads error texts, resource levels and town expansions, and ties table names to the classes that
 * hold their rows. qvRegisterStaticTables makes each class known to both the class registry and
 * the game data loader, and it does its work a single time per process. The row classes then fill
 * themselves from a dictionary, and their static lookups query by where clause and take the first
 * match. Error texts fall back to the key, so a caller gets a string even for an unknown error.
 */
#include "game/data/QVErrorStaticObject.h"

#include <atomic>

#include <mutex>

#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVEventStaticObjects.h"
#include "game/data/QVGoalStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/data/QVLootStaticObject.h"
#include "game/data/QVRewardStaticObjects.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/data/XKCommerceProduct.h"

#include "platform/ClassInfo.h"
#include "services/XKDatabase.h"
#include "services/XKGameDataLoader.h"

PLATFORM_CLASS_IMPL(QVErrorStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVResourceLevelStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVTownExpansionStaticObject, XKStaticObject)

void QVErrorStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    errorKey = xkrow::text(row, "error_key");
    icon = xkrow::text(row, "icon");
    action = xkrow::text(row, "action");
    actionItemId = xkrow::text(row, "action_item_id");
    title = xkrow::text(row, "title");
    message = xkrow::text(row, "message");
    button = xkrow::text(row, "button");
}

std::shared_ptr<QVErrorStaticObject> QVErrorStaticObject::getErrorStaticObjectForErrorString(const std::string& key) {
    // The key is free text, so it goes through xkSqlQuoted before it enters the clause; the
    // integer lookups further down need no quoting. With duplicate keys the first row returned is
    // used, and without a match the result is null.
    auto rows = getAllObjectsByClassWithWhereClause<QVErrorStaticObject>("where error_key=" + xkSqlQuoted(key));
    return rows.empty() ? nullptr : rows.front();
}

// An error without a row shows its own key. A row whose message is empty still returns that empty
// text, because the fallback depends on the row and not on the text.
std::string QVErrorStaticObject::getMessageForErrorString(const std::string& key) {
    auto row = getErrorStaticObjectForErrorString(key);
    return row ? row->message : key;
}

// Runs its own query, separate from the one for the message. To show both, fetch the row once with
// getErrorStaticObjectForErrorString and read its fields.
std::string QVErrorStaticObject::getTitleForErrorString(const std::string& key) {
    auto row = getErrorStaticObjectForErrorString(key);
    return row ? row->title : key;
}

void QVResourceLevelStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    const auto type = xkrow::integer(row, "resource_type_id");
    // Zero and negative type ids both become 0, so resourceType does not go negative: -4 is held
    // as 0, while 3 stays 3.
    resourceType = type > 0 ? static_cast<std::int32_t>(type) : 0;
    // Copies the name held by the base class, so it must come after the base initWithDictionary
    // call; a later change of name does not reach displayName.
    displayName = name;
    level = static_cast<std::int32_t>(xkrow::integer(row, "level"));
    outputRate = static_cast<float>(xkrow::real(row, "output_rate"));
    isDepletable = xkrow::boolean(row, "is_depletable");
    totalAmount = static_cast<float>(xkrow::real(row, "total_amount"));
    isAvailable = xkrow::boolean(row, "is_available");
}

// A resource level is identified by type and level together. The clause compares the stored
// column, not the clamped resourceType field, so a row stored with a negative type is not found by
// asking for 0.
std::shared_ptr<QVResourceLevelStaticObject> QVResourceLevelStaticObject::resourceLevelWithType(std::int32_t type, std::int32_t level) {
    auto rows = getAllObjectsByClassWithWhereClause<QVResourceLevelStaticObject>(
        "where resource_type_id = " + std::to_string(type) + " and level = " + std::to_string(level));
    return rows.empty() ? nullptr : rows.front();
}

void QVTownExpansionStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    requiredItemID = static_cast<std::int32_t>(xkrow::integer(row, "item_id"));
    quantityOfRequiredItem = static_cast<std::int32_t>(xkrow::integer(row, "quantity"));
    townNumber = static_cast<std::int32_t>(xkrow::integer(row, "num_towns"));
    resourcePackMultiplier = static_cast<float>(xkrow::real(row, "resource_pack_multiplier"));
    isAvailable = xkrow::boolean(row, "is_available");
    const platform::Value* n = row.find("name");
    // The column can be absent, which gives a null pointer, or hold something other than a string.
    // In both cases the name from the base class is kept.
    if (n && n->isString()) setName(n->string());
}

// Follows two links, from the building to its building type, because the capital flag belongs to
// the type. An unknown building id or a missing type answers false, so callers need no check of
// their own.
bool qvIsCapitalBuilding(std::int32_t buildingId) {
    auto building = XKStaticObject::lookupObjectById<QVBuildingStaticObject>(buildingId);
    auto category = building ? building->buildingTypeStaticObject() : nullptr;
    return category && category->isCapital();
}

namespace {
// Atomic because qvStaticTablesRegistered reads it outside the call_once below, possibly from
// another thread.
std::atomic<bool> gStaticTablesRegistered{false};
}

bool qvStaticTablesRegistered() { return gStaticTablesRegistered; }

void qvRegisterStaticTables() {
    static std::once_flag once;
    // Repeated calls do nothing, and a thread that arrives during the first run waits for it to
    // finish. The tables are therefore registered when this function returns normally, whichever
    // thread did the work.
    std::call_once(once, [] {
        gStaticTablesRegistered = true;
        auto& classes = platform::ClassRegistry::shared();
        // Does the two registrations together so that no table gets only one of them. A new static
        // table needs its header included above and one line below, pairing the exact table name
        // with the class that reads its rows.
        auto add = [&](const char* table, const platform::ClassInfo& cls) {
            classes.registerClass(cls);
            XKGameDataLoader::registerTableName(table, cls);
        };
        add("error", QVErrorStaticObject::staticClassInfo());
        add("resource_level", QVResourceLevelStaticObject::staticClassInfo());
        add("town_expansion", QVTownExpansionStaticObject::staticClassInfo());
        add("loot", QVLootStaticObject::staticClassInfo());
        add("loot_table", QVLootTableStaticObject::staticClassInfo());
        add("lockbox_event", QVLockboxEventStaticObject::staticClassInfo());
        add("event_loot_table", QVLootEventStaticObject::staticClassInfo());
        add("event_loot_popup", QVLootEventPopupStaticObject::staticClassInfo());
        add("lockbox_loot_table", QVLockboxLootTable::staticClassInfo());
        add("loot_group", QVLootGroupStaticObject::staticClassInfo());
        add("item", QVItemStaticObject::staticClassInfo());
        add("item_sale", QVItemSaleStaticObject::staticClassInfo());
        add("item_quantity_price", QVItemQuantityPriceStaticObject::staticClassInfo());
        add("instant_speedup_cost", QVInstantSpeedupCostStaticObject::staticClassInfo());
        add("unit", QVUnitStaticObject::staticClassInfo());
        add("unit_type", QVUnitTypeStaticObject::staticClassInfo());
        add("tech", QVTechStaticObject::staticClassInfo());
        add("tech_tree", QVTechTreeStaticObject::staticClassInfo());
        add("buff", QVBuffStaticObject::staticClassInfo());
        add("buff_req", QVBuffReqStaticObject::staticClassInfo());
        // Table and class names do not always correspond: "level" holds player levels, while
        // building and commander levels have tables of their own. Go by the pair written here when
        // looking for the class behind a table.
        add("level", QVPlayerLevelStaticObject::staticClassInfo());
        add("building", QVBuildingStaticObject::staticClassInfo());
        add("building_type", QVBuildingTypeStaticObject::staticClassInfo());
        add("building_level", QVBuildingLevelStaticObject::staticClassInfo());
        add("resource_type", QVResourceStaticObject::staticClassInfo());
        add("commander", QVCommanderStaticObject::staticClassInfo());
        add("commander_level", QVCommanderLevelStaticObject::staticClassInfo());
        add("commander_tier_stat", QVCommanderTierStatStaticObject::staticClassInfo());
        // Traits are read from the condensed table, where one row carries all three trait slots of
        // a commander.
        add("commander_trait_condensed", QVCommanderTraitsStaticObject::staticClassInfo());
        add("commander_with_stats", QVCommanderWithStatsStaticObject::staticClassInfo());
        add("commander_gear", QVCommanderGearStaticObject::staticClassInfo());
        add("commander_gear_level", QVCommanderGearLevelStaticObject::staticClassInfo());
        add("commander_gear_rank", QVCommanderGearRankStaticObject::staticClassInfo());
        add("event_leaderboard", QVEventLeaderboardStaticObject::staticClassInfo());
        add("event_league", QVEventLeagueStaticObject::staticClassInfo());
        add("event_leaderboard_reward", QVEventLeaderboardRewardStaticObject::staticClassInfo());
        add("invasion", QVInvasionEventStaticObject::staticClassInfo());
        add("koh_hill", QVStrongholdStaticObject::staticClassInfo());
        add("wd_fortification", QVFortificationStaticObject::staticClassInfo());
        add("npc_hex_unit", QVNPCHexUnitStaticObject::staticClassInfo());
        add("teleport_outpost_restriction", QVTeleportOutpostRestrictionStaticObject::staticClassInfo());
        add("goal", QVGoalStaticObject::staticClassInfo());
        add("goal_requirement", QVGoalRequirementStaticObject::staticClassInfo());
        add("daily_reward", QVDailyRewardStaticObject::staticClassInfo());
        add("login_popup_config", QVLoginPopupConfigStaticObject::staticClassInfo());
        add("game_news", QVGameNewsStaticObject::staticClassInfo());
        add("guild_default_rank_list", QVGuildRankStaticObject::staticClassInfo());
        add("commerce_bundle", QVCommerceBundleStaticObject::staticClassInfo());
        add("commerce_product", XKCommerceProduct::staticClassInfo());
    });
}
