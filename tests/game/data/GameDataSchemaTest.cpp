/*
 * Checks the finished game databases against a hand-kept list of tables and columns, and checks
 * that list against the registered row classes. Each database is opened, asked for the structure
 * of each listed table and compared name by name; then the registry is compared with the list in
 * both directions. The expectations don't stop the test, so one run names each gap it finds.
 * Nothing here looks inside the row classes, so a column that a class newly reads has to be added
 * to the list by hand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/data/QVErrorStaticObject.h"
#include "platform/ClassInfo.h"
#include "qv/build_settings.h"
#include "support/TestPaths.h"
#include "services/XKCerodVfs.h"
#include "services/XKDatabase.h"
#include "services/XKGameDataLoader.h"

namespace {

// Every column the row classes read, by table. A database the build makes without one of them
// would give silent zeros in the game.
const std::map<std::string, std::vector<std::string>>& columnsRead() {
    // Built once, on the first call, and shared by the loops below that walk or search it. Names
    // are compared letter for letter, so "isActive" in event_leaderboard_reward has to keep its
    // capital even though SQLite itself ignores case in column names. The order of columns within
    // a table means nothing. A table entered twice would keep just one of its two lists, because a
    // map holds one entry per key, and the columns of the other would go unchecked with no error.
    static const std::map<std::string, std::vector<std::string>> tables = {
        {"error", {"id", "name", "error_key", "icon", "action", "action_item_id", "title", "message", "button"}},
        {"resource_level", {"id", "name", "resource_type_id", "level", "output_rate", "is_depletable", "total_amount", "is_available"}},
        {"town_expansion", {"id", "name", "item_id", "quantity", "num_towns", "resource_pack_multiplier", "is_available"}},
        {"item",
         {"id", "name", "in_store", "in_guild_store", "is_available", "is_buyable", "is_consumable", "is_limited", "is_loot",
          "is_requestable", "is_streamable", "is_special", "is_guild_donatable", "show_description_ltq_event", "consume_chance",
          "speedup_per", "attack", "bonus", "defense", "display_order", "effective_level", "full_repair_money_cost",
          "gold_cost", "buff_id", "max_durability", "min_clan_size", "pvp_bonus_attack", "pvp_bonus_defense", "speedup_abs",
          "unlock_level", "duration", "action_type", "armor_bottom_outfit", "armor_hat_outfit", "armor_mask_outfit",
          "armor_top_outfit", "article", "base_cache_key", "building_type_ids", "loot_base_cache_key", "speedup_type", "type",
          "expiration_date", "start_date", "energy_per", "exp_per", "exp_abs", "bonus_points_abs", "morale_abs",
          "store_category", "display_name", "description", "plural", "limited_ui_title", "limited_ui_subtitle",
          "limited_ui_tab_text", "sale_ui_title", "sale_ui_subtitle", "subtype"}},
        {"item_sale", {"id", "name", "sale_gold_cost", "sale_start_time", "sale_duration_hours", "item_id"}},
        {"item_quantity_price",
         {"id", "name", "item_id", "current_quantity", "iron_cost", "oil_cost", "money_cost", "food_cost", "uranium_cost",
          "titanium_cost", "item_requirement"}},
        {"instant_speedup_cost", {"id", "name", "cost", "min_cost", "max_cost"}},
        {"unit",
         {"id", "name", "in_store", "is_available", "is_scout", "anim_rate", "max_range_damage_scale",
          "max_range_threshold_percent", "move_speed", "attack_damage", "attack_range", "battle_move_speed",
          "building_attack_damage", "building_rank_required", "capacity", "damage_assigning_priority",
          "damage_dealing_priority", "display_order", "food_consumed", "food_cost", "food_sell_cost", "gold_cost", "health",
          "iron_cost", "iron_sell_cost", "min_clan_size", "money_cost", "movement_priority", "num_attack_frames",
          "num_walk_frames", "num_attackwalk_frames", "num_idle_frames", "oil_cost", "oil_sell_cost", "pvp_payout_quantity",
          "range_increase", "required_tech_id", "seconds_to_train", "titanium_cost", "unit_type_id", "unlock_level",
          "uranium_cost", "animation_type", "article", "base_cache_key", "description", "short_description", "plural",
          "short_plural", "pvp_payout_type", "range_type", "launch_frames", "launch_offsets", "attackwalk_launch_frames",
          "attackwalk_launch_offsets", "is_launch_anim_looping", "anim_height", "anim_draw_height",
          "projectile_base_cache_key", "launch_sound_base_cache_key", "is_launch_sound_looping", "attacker_offset_pixels",
          "defender_offset_pixels", "projectile", "explosion_offset", "payload", "damage_soaking_scalar",
          "damage_soaking_exponent"}},
        {"unit_type", {"id", "name", "is_available", "plural"}},
        {"tech",
         {"id", "name", "is_available", "tech_category", "money_cost", "buff_percent", "type", "hours_to_research",
          "min_building_level", "completion_text", "display_name", "description_text", "display_order", "base_cache_key",
          "type_id", "unlock_text"}},
        {"tech_tree", {"id", "name", "tech_id", "dependent_tech_id"}},
        {"buff",
         {"id", "name", "max_stack_count", "value", "target_type", "base_cache_key", "display_order", "duration_hours",
          "effect_type", "value_type", "display_name", "effect_type_name"}},
        {"buff_req", {"id", "name", "value", "type", "buff_id"}},
        {"level", {"id", "name", "exp_increment", "exp_total", "level", "item_reward_list"}},
        {"building",
         {"id", "name", "base_cache_key", "destroyed_base_cache_key", "construction_base_cache_key",
          "base_cache_key_with_patch", "destroyed_base_cache_key_with_patch", "construction_base_cache_key_with_patch",
          "building_type_id", "unlock_level", "money_cost", "gold_cost", "oil_cost", "iron_cost", "uranium_cost",
          "titanium_cost", "food_cost", "max_ownable", "max_upgrade_rank", "display_order", "is_available", "in_store",
          "resource_type_id", "description", "short_description"}},
        {"building_type", {"id", "name", "is_available", "max_ownable_base"}},
        {"building_level",
         {"id", "name", "building_id", "building_type_id", "upgrade_rank", "health", "health_hourly_regen_rate",
          "max_armies", "max_allied_armies", "max_commanders", "max_deployed_army_size", "max_morale_amount", "money_cost",
          "gold_cost", "oil_cost", "iron_cost", "uranium_cost", "titanium_cost", "food_cost", "money_sell_cost",
          "oil_sell_cost", "iron_sell_cost", "uranium_sell_cost", "titanium_sell_cost", "food_sell_cost",
          "iron_storage_amount", "oil_storage_amount", "titanium_storage_amount", "uranium_storage_amount",
          "money_storage_amount", "food_storage_amount", "destroyed_food_storage_amount", "destroyed_iron_storage_amount",
          "destroyed_money_storage_amount", "destroyed_oil_storage_amount", "destroyed_titanium_storage_amount",
          "destroyed_uranium_storage_amount", "iron_protected_amount", "oil_protected_amount", "titanium_protected_amount",
          "uranium_protected_amount", "money_protected_amount", "food_protected_amount", "hours_to_repair",
          "hours_to_demolish", "hours_to_upgrade", "is_available", "output_rate", "destroyed_output_rate", "defense_damage",
          "defense_target_type", "battle_start_dist", "sensor_time_radius", "unit_slots", "description"}},
        {"resource_type", {"id", "name", "display_name", "base_cache_key", "is_available"}},
        {"commander", {"id", "name", "is_available", "unlock_level", "base_cache_key"}},
        {"commander_level", {"id", "name", "is_available", "exp_increment", "exp_total", "level"}},
        {"commander_tier_stat",
         {"id", "name", "is_available", "base_damage", "base_health", "base_leadership", "commander_id", "max_energy",
          "max_level", "tier", "min_possible_max_bonus_points", "max_possible_max_bonus_points"}},
        {"commander_trait_condensed",
         {"id", "name", "commander_id", "max_bonus_points", "is_available", "trait1_name", "trait1_boost_type",
          "trait1_unit_type_id", "trait1_starting_percent_boost", "trait1_increment", "trait1_final_percent_boost",
          "trait2_name", "trait2_boost_type", "trait2_unit_type_id", "trait2_starting_percent_boost", "trait2_increment",
          "trait2_final_percent_boost", "trait3_name", "trait3_boost_type", "trait3_unit_type_id",
          "trait3_starting_percent_boost", "trait3_increment", "trait3_final_percent_boost"}},
        {"commander_with_stats",
         {"id", "name", "is_available", "bonus_points_max", "bonus_points_min", "commander_id", "level", "tier"}},
        {"commander_gear", {"id", "name", "is_available", "base_cache_key"}},
        {"commander_gear_level",
         {"id", "name", "commander_gear_id", "level", "money_cost", "damage_boost", "health_boost", "leadership_boost",
          "item_req_json", "is_available"}},
        {"commander_gear_rank",
         {"id", "name", "commander_gear_id", "rank", "money_cost", "damage_boost", "health_boost", "leadership_boost",
          "item_id", "is_available", "min_success_chance", "max_success_chance", "min_experiment_items",
          "max_experiment_items", "experiment_item_id", "num_ranks_lost"}},
        {"loot", {"id", "name", "is_available", "loot_group_id", "loot_id", "loot_weight", "quantity", "loot_type", "tag"}},
        {"loot_table",
         {"id", "name", "attacker_min_level", "defender_min_level", "is_available", "attacker_max_level",
          "building_upgrade_level", "defender_max_level", "loot_group_id", "source_id", "action_type", "building_type"}},
        {"lockbox_loot_table", {"id", "name", "loot_group_id", "lockbox_id", "min_tokens_required"}},
        {"loot_group",
         {"id", "name", "is_available", "min_resources_killed", "probability_divisor", "max_probability", "min_probability"}},
        {"event_leaderboard",
         {"id", "name", "is_active", "recurrence_start_time", "recurrence_end_time", "preevent_popup_hours",
          "postevent_popup_hours", "pre_description", "during_description", "leaderboard_description",
          "winner_description", "title", "metric_name", "type", "metric", "league_id", "war_duration_minutes",
          "wd_stamina_refill_gold_cost"}},
        {"event_league", {"id", "name", "is_available", "league_id", "tier", "size", "base_cache_key"}},
        {"event_leaderboard_reward",
         {"id", "name", "event_leaderboard_id", "isActive", "max_ranking", "loot_group_id", "event_league_id"}},
        {"lockbox_event",
         {"id", "name", "novice_lockpick_kit_money_cost_per_level", "novice_lockpick_kit_gold_cost",
          "expert_lockpick_kit_money_cost_per_level", "expert_lockpick_kit_gold_cost",
          "master_lockpick_kit_money_cost_per_level", "master_lockpick_kit_gold_cost", "lockbox_id",
          "is_lockbox_cooldown_cost_per_hour", "lockbox_cooldown_gold_cost", "token_id", "welcome_header_1",
          "welcome_description_1", "help_description", "start_date", "duration_hours", "description"}},
        {"event_loot_table", {"id", "name", "event_id", "is_available", "start_date", "duration_hours"}},
        {"event_loot_popup",
         {"id", "name", "event_id", "event_base_cache_key", "popup_title", "popup_subtitle", "popup_description", "button",
          "item_reward_json", "action"}},
        {"invasion",
         {"id", "name", "invasion_id", "wave_id", "units", "commander_with_stats_id", "min_seconds_to_arrive",
          "max_seconds_to_arrive", "is_available", "points_awarded"}},
        {"koh_hill",
         {"id", "name", "hill_count", "is_available", "inner_radius", "outer_radius", "league_id", "league_tier",
          "tech_level", "points_per_second"}},
        {"wd_fortification", {"id", "name", "fortification_id", "display_name", "level", "health", "item_requirement_json"}},
        {"npc_hex_unit", {"id", "name", "outer_radius", "inner_radius", "amount", "unit_id"}},
        {"teleport_outpost_restriction", {"id", "name", "item_id", "level_requirement", "distance_from_center"}},
        {"goal",
         {"id", "name", "chain_id", "chain_step", "xp_reward", "oil_reward", "iron_reward", "uranium_reward",
          "titanium_reward", "money_reward", "food_reward", "unlock_date", "item_reward_json", "is_available",
          "unlock_level", "type", "suppress_limited_login_popup", "recommended_priority", "fbstream_action",
          "fbstream_object_id", "fbstream_object_type", "display_name", "body_text", "display_category", "ticker_text",
          "limited_text", "limited_title_text"}},
        {"goal_requirement",
         {"id", "name", "goal_id", "type", "target_type", "target_id", "target_json", "target_arrow_id", "area_id",
          "num_required", "required_value", "description", "fb_credit_cost", "gold_cost", "is_consumed", "icon",
          "showme_type", "showme_target_id", "showme_level", "showme_distance_from_center", "showme_is_npc",
          "showme_is_experimental", "showme_zoom", "showme_text"}},
        {"daily_reward", {"id", "name", "item_reward_json", "day", "is_available"}},
        {"login_popup_config",
         {"id", "name", "type", "contributes_to_limit", "min_level", "display_order", "priority", "cooldown_hours"}},
        {"game_news", {"id", "name", "title", "subtitle", "body", "button", "start_time", "duration_hours", "action"}},
        {"guild_default_rank_list", {"id", "name", "rank_order", "rank_tag", "description", "permissions", "is_default"}},
        {"commerce_bundle",
         {"id", "name", "group_id", "commerce_product_id", "min_user_age", "max_user_age", "min_level", "max_level",
          "purchase_cooldown_days", "max_per_world_purchasable", "unlock_cooldown_days", "spend_cooldown_days",
          "max_global_purchasable", "allow_spenders", "unlock_duration_hours", "is_available", "allow_non_spenders",
          "unlock_date", "notification_enabled", "notification_text", "notification_remaining_hours"}},
        {"commerce_product",
         {"id", "name", "description", "type", "item_bundle_json", "guild_gift_bundle_json", "app_store_key", "base_cache_key",
          "bonus_percent", "base_amount", "actual_amount", "gold_cost", "usd_cost", "in_store", "is_available", "display_order",
          "best_value", "cant_be_on_sale", "group_id", "group_display_order", "popup_title", "popup_subtitle",
          "popup_description", "popup_tab_text", "sales_end_date"}},
        {"ui_strings", {"id", "string", "i18n_string"}},
    };
    return tables;
}

struct Built {
    // Goes into failure messages only, so that a gap reads "server: buff.value" and points at the
    // database it was found in.
    std::string label;
    std::filesystem::path file;
    // Picks the way in. True makes the name with xkcerod::nameFor and the build's passphrase and
    // sets no key afterwards; false opens the plain path and then has to pass setKey.
    bool cerod;
};

// Opens one database and hands over ownership, or returns null after recording why it failed. It
// uses EXPECT rather than ASSERT because GoogleTest's ASSERT macros return without a value and so
// don't compile in a function that returns something. A refused key is recorded too, but the open
// handle still comes back; the column checks then run on it and may add failures of their own, so
// the key failure is the one to read first.
std::unique_ptr<XKDatabase> openBuilt(const Built& b) {
    std::string error;
    // For a cerod file the passphrase goes into making the name, so the choice between the two
    // ways has to be made before the open call.
    const std::string name = b.cerod ? xkcerod::nameFor(qv::build::kGameDataPassphrase, b.file.string()) : b.file.string();
    auto db = XKDatabase::open(name, true, &error);
    EXPECT_TRUE(db) << b.label << ": " << error;
    // The null test comes first because the failed expectation above doesn't leave the function,
    // and setKey is called through the pointer. The key is set here, straight after opening, so
    // that it's in place before the caller's first query.
    if (db && !b.cerod) {
        EXPECT_TRUE(db->setKey(XKGameDataLoader::fastInverseSquareRoot())) << b.label;
    }
    return db;
}

}  // namespace

// Both databases the build makes hold every column every registered row class reads, and every
// registered table has its columns listed here.
TEST(GameDataSchema, BuiltDatabasesHoldEveryColumnRead) {
    // Fills the registry that the last two loops ask about, so it has to come before them. The
    // database loop needs only the list.
    qvRegisterStaticTables();
    const std::filesystem::path root(qvtest::sourceDir()), server(qvtest::devserverGeneratedDir());
    // The bundled file sits in the source tree and the two server files under the generated
    // directory, so all three have to be built before this test runs.
    const Built built[] = {
        {"bundle", root / "bundle/game_data/GameDataProvider.db", false},
        {"server", server / "sqlite/qv_20140601_1/GameDataProvider_en-US.db", false},
        {"server cerod", server / "sqlite/qv_20140601_1/GameDataProvider_en-US_cerod.db", true},
    };
    for (const auto& b : built) {
        auto db = openBuilt(b);
        // openBuilt has already recorded the failure, so the test still fails; going on to the
        // next database lets the others be checked in the same run.
        if (!db) continue;
        for (const auto& [table, columns] : columnsRead()) {
            // Starts empty for each table. If it were shared between tables, an "id" or "name"
            // found in one would hide its absence from the next.
            std::set<std::string> present;
            db->query("PRAGMA table_info(" + table + ")", [&](const platform::Dictionary& row) {
                present.insert(xkrow::text(row, "name"));
                return true;
            });
            // One expectation per column, so a table lacking two of them reports both. The check
            // goes one way: a column in the database that the list doesn't have passes unnoticed,
            // so the build may add columns without a change here.
            for (const auto& column : columns) EXPECT_TRUE(present.count(column)) << b.label << ": " << table << "." << column;
        }
    }
    // Registration doesn't depend on a database, so this runs once, outside the loop above, and
    // still runs when no database could be opened.
    for (const auto& [table, columns] : columnsRead()) {
        // The columns of ui_strings are checked in each database like the others, but no
        // registered row class is expected for it, so it's left out of the lookup.
        if (table != "ui_strings") {
            // Helps to tell a wrong list entry from a table the build left out. A misspelt name
            // fails both here and in the column checks, while a table missing only from the
            // database is still registered and passes here.
            EXPECT_TRUE(XKGameDataLoader::classFromTableType(table)) << table << " is not registered";
        }
    }
    // Tests register row classes of their own; the game's are the "QV" ones.
    for (const auto& [table, cls] : XKGameDataLoader::tableNamesMap()) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: "QVItemStaticObject" gives 0, while a name with QV only further in gives
        // npos and is skipped.
        if (cls->name().rfind("QV", 0) == 0) {
            // The reverse of the loop before it. A row class registered without an entry in the
            // list would otherwise have none of its columns looked at, and the test would pass
            // without having checked it.
            EXPECT_TRUE(columnsRead().count(table)) << table << " has no columns listed";
        }
    }
}
