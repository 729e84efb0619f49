/*
 * Holds a table of game commands for tests to walk through, with a function in each row that makes
 * the command and, beside it, the service, the method and the parameters expected on the wire.
 * Small helpers build the composite arguments, such as army lists and bookmarks, and their values
 * reappear in the expected JSON, so the two have to be changed together. Making the table makes no
 * command: that happens when a test calls a row's function with its delegate. The end-to-end test
 * does so for the whole table, in order, and finds some of its special cases by row name.
 */
#include "CommandCatalogueRows.h"

#include "game/commands/QVArmyCommands.h"
#include "game/commands/QVBuildingCommands.h"
#include "game/commands/QVEventCommands.h"
#include "game/commands/QVGuildCommands.h"
#include "game/commands/QVItemCommands.h"
#include "game/commands/QVMapCommands.h"
#include "game/commands/QVPlayerSyncCommand.h"
#include "game/commands/QVSocialCommands.h"
#include "game/commands/QVUplinkSubscribeCommand.h"
#include "game/model/QVCommanderCommands.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace catalogue {

// The cancel construct row passes a Building instead of a number, and its expected parameters are
// [812], so this value is what the command has to send. The training, repair and upgrade rows
// write the same 812 out by hand.
std::int32_t Building::buildingId() const { return 812; }
// Makes a new model on each call, so callers do not share one. Only the building id is set; the
// other fields keep their defaults.
std::shared_ptr<QVDeletedBuildingModel> Building::deletedBuildingModel() const {
    auto d = std::make_shared<QVDeletedBuildingModel>();
    // Has to stay equal to buildingId(), so that the building and its deleted model name the same
    // id.
    d->buildingId = 812;
    return d;
}

namespace {

// Shared by the attack and stronghold rows, where its three values follow the army list as
// "p2",6,31. The reinforce row uses the same "p2" and 6 but passes them as separate arguments.
QVArmyTarget target() { return QVArmyTarget{"p2", 6, 31}; }
// A list with a single entry, expected on the wire as [{"unit_id":1,"amount":5}]. It is called
// inside the row functions, so each command gets a list of its own.
Array armies() {
    Dictionary a;
    // The keys are set in the order in which they stand in the expected JSON of the army rows; a
    // changed name or amount has to be changed in each of those rows too.
    a.set("unit_id", Value(1));
    a.set("amount", Value(5));
    // The dictionary is wrapped in an array because the commands take a list of units, even for
    // one kind of unit. It is moved, as it is not needed here afterwards.
    return Array{Value(std::move(a))};
}

// Input for the boost row. The command takes a dictionary but sends a plain list: the two values
// come out as [7,305], the commander id first and the item id second, with the keys left behind.
Value boost() {
    Dictionary d;
    d.set("player_commander_id", Value(7));
    d.set("item_id", Value(305));
    return Value(std::move(d));
}

// Used by the chat info row and not by the boost row. As there, the command takes a dictionary and
// sends only the value, here ["p2"], so the key has to be spelled as the command looks it up.
Value boostLikePlayer() {
    Dictionary d;
    d.set("player_id", Value("p2"));
    return Value(std::move(d));
}

// Builds the same dictionary for all three bookmark rows, apart from the method name. What differs
// between their expected parameters therefore comes from how the command treats that name: adding
// sends ["Home",3,-2], deleting sends [3,-2].
Value bookmark(const char* method) {
    Dictionary d;
    // The method called on the server is chosen by this entry and not by the command class, so the
    // text passed in has to match the method column of the same row.
    d.set("method_name", Value(method));
    // Present for deletion as well, where the expected [3,-2] shows that the command leaves it
    // out.
    d.set("label", Value("Home"));
    d.set("hex_x", Value(3));
    // A negative coordinate, so the rows also check that the sign survives into the parameters.
    d.set("hex_y", Value(-2));
    return Value(std::move(d));
}

}  // namespace

// Returns the rows in a fixed order. The end-to-end test files each outcome under its row's index
// and looks some rows up by name, so names matter. Renaming "fuse" or "enhance" would silently
// drop the check of the delivered commander, while renaming "teleport outpost" or "defense
// leaders" would make the test fail, because their special treatment would no longer apply. Two
// rows may call the same method: "war info" and "war info quietly" both expect get_war_info with
// [], and differ in the command class and in the flag after the method.
const std::vector<Row>& rows() {
    using L = std::shared_ptr<platform::Object>;
    // Columns run: name, maker, service, method, a flag, expected parameters as JSON. A nullptr
    // there gives no parameter text, unlike "[]", an empty list. An optional last true stands on
    // war info, which uses the world-domination dispatcher, but not on war result, which goes with
    // the main batch. The JSON shows each command's own conventions: without a commander, attack
    // sends null while outpost leaves the place out; attack turns true into 1 while the token
    // exchange keeps true; a leaderboard time of 0 becomes null and 1.5 becomes 1.500; the guild
    // buff adds a 1 after its id.
    static const std::vector<Row> r = {
        // map, worlds, towns, sync, tutorial
        {"map data", [](const L& l) { return QVGetMapDataCommand::getMapDataWithDelegate(l, 10, -4, 16, 16); }, "world.world", "get_map_data", false, "[[[10,-4,16,16]]]"},
        {"all map data", [](const L& l) { return QVGetAllMapDataCommand::getAllMapDataWithDelegate(l, 1, 2, 3, 4); }, "world.world", "get_all_world_data", true, "[[[1,2,3,4]]]"},
        {"worlds", [](const L& l) { return QVGetWorldsCommand::getWorldsWithDelegate(l); }, "world.world", "get_worlds", false, "[]"},
        {"join world", [](const L& l) { return QVJoinWorldCommand::joinWorldWithDelegate(l, 7); }, "world.world", "join_world", true, "[7]"},
        {"switch world", [](const L& l) { return QVSwitchWorldCommand::switchWorldWithDelegate(l, 8); }, "world.world", "switch_world", true, "[8]"},
        {"construct town", [](const L& l) { return QVConstructTownCommand::constructTownWithDelegate(l, 5, 6); }, "towns.towns", "construct_town", true, "[5,6]"},
        {"abandon town", [](const L& l) { return QVAbandonTownCommand::abandonTownWithDelegate(l, std::make_shared<Town>()); }, "towns.towns", "abandon_town", true, "[4]"},
        {"teleport outpost", [](const L& l) { return QVTeleportOutpostCommand::teleportOutpostWithDelegate(l, 4, 9, 10, 305); }, "towns.towns", "teleport_outpost", true, "[4,9,10,305]"},
        {"find npc town", [](const L& l) { return QVFindNpcTownCommand::findNpcTownWithDelegate(l, 3, 0); }, "towns.towns", "find_npc_town", true, R"([{"npc_town_level":3,"npc_building_id":0}])"},
        {"add bookmark", [](const L& l) { return QVBookmarkCommand::bookmarkWithDelegate(l, bookmark("add_bookmark")); }, "profile.profile", "add_bookmark", true, R"(["Home",3,-2])"},
        {"delete bookmark", [](const L& l) { return QVBookmarkCommand::bookmarkWithDelegate(l, bookmark("delete_bookmark")); }, "profile.profile", "delete_bookmark", true, "[3,-2]"},
        {"other bookmark", [](const L& l) { return QVBookmarkCommand::bookmarkWithDelegate(l, bookmark("list_bookmarks")); }, "profile.profile", "list_bookmarks", true, nullptr},
        {"blocking sync", [](const L& l) { return QVBlockingPlayerSyncCommand::playerSyncWithDelegate(l); }, "players.players", "sync", true, "[]"},
        {"sync", [](const L& l) { return QVPlayerSyncCommand::playerSyncWithDelegate(l); }, "players.players", "sync", false, "[]"},
        {"uplink subscribe", [](const L& l) { return QVUplinkSubscribeCommand::uplinkSubscribeWithDelegate(l); }, "uplinkservice.uplinkservice", "subscribe", false, nullptr},
        {"finish tutorial", [](const L& l) { return QVFinishTutorialCommand::finishTutorialWithDelegate(l); }, "profile.profile", "finish_tutorial", true, "[]"},
        // buildings, training, research
        {"construct building", [](const L& l) { return QVConstructBuildingCommand::constructBuildingWithDelegate(l, 4, 1, 2); }, "buildings.buildings", "construct_building", true, "[4,1,2]"},
        {"construct instant", [](const L& l) { return QVConstructBuildingInstantCommand::constructBuildingInstantWithDelegate(l, 4, 1, 2); }, "buildings.buildings", "construct_building_instant", true, "[4,1,2]"},
        {"cancel construct", [](const L& l) { return QVCancelConstructBuildingCommand::cancelConstructBuildingWithDelegate(l, std::make_shared<Building>()); }, "buildings.buildings", "cancel_construct_building", true, "[812]"},
        {"upgrade", [](const L& l) { return QVUpgradeBuildingCommand::upgradeBuildingWithDelegate(l, 812); }, "buildings.buildings", "upgrade_building", true, "[812]"},
        {"upgrade instant", [](const L& l) { return QVUpgradeBuildingInstantCommand::upgradeBuildingInstantWithDelegate(l, 812); }, "buildings.buildings", "upgrade_building_instant", true, "[812]"},
        {"cancel upgrade", [](const L& l) { return QVCancelUpgradeBuildingCommand::cancelUpgradeBuildingWithDelegate(l, 812); }, "buildings.buildings", "cancel_upgrade_building", true, "[812]"},
        {"repair", [](const L& l) { return QVRepairBuildingCommand::repairBuildingWithDelegate(l, 812); }, "buildings.buildings", "repair_building", true, "[812]"},
        {"cancel repair", [](const L& l) { return QVCancelRepairBuildingCommand::cancelRepairBuildingWithDelegate(l, 812); }, "buildings.buildings", "cancel_repair_building", true, "[812]"},
        {"demolish", [](const L& l) { return QVDemolishBuildingCommand::demolishBuildingWithDelegate(l, 812); }, "buildings.buildings", "demolish_building", true, "[812]"},
        {"cancel demolish", [](const L& l) { return QVCancelDemolishBuildingCommand::cancelDemolishBuildingWithDelegate(l, 812); }, "buildings.buildings", "cancel_demolish_building", true, "[812]"},
        {"train units", [](const L& l) { return QVTrainUnitsCommand::trainUnitsWithDelegate(l, 812, 3, 25); }, "buildings.buildings", "train_units", true, "[812,3,25]"},
        {"train instant", [](const L& l) { return QVTrainUnitsInstantCommand::trainUnitsInstantWithDelegate(l, 812, 3, 25); }, "buildings.buildings", "train_units_instant", true, "[812,3,25]"},
        {"cancel training", [](const L& l) { return QVCancelTrainUnitsCommand::cancelTrainUnitsWithDelegate(l, 812, 2); }, "buildings.buildings", "cancel_units_training", true, "[812,2]"},
        {"start research", [](const L& l) { return QVStartResearchCommand::startResearchWithDelegate(l, 11, 812); }, "research.research", "start_research", true, "[11,812]"},
        {"cancel research", [](const L& l) { return QVCancelResearchCommand::cancelResearchWithDelegate(l, 812); }, "research.research", "cancel_research", true, "[812]"},
        {"dismiss units", [](const L& l) { return QVDismissUnitsCommand::dismissUnitsWithDelegate(l, 4, 3, 10); }, "townreserves.townreserves", "dismiss_units", true, "[4,3,10]"},
        // armies, battle reports, speed-ups
        {"attack", [](const L& l) { return QVSendArmyToAttackCommand::sendArmyToAttackWithDelegate(l, target(), 4, armies(), std::nullopt, true); }, "army.army", "send_army_to_attack", true, R"([4,[{"unit_id":1,"amount":5}],"p2",6,31,null,1])"},
        {"attack with commander", [](const L& l) { return QVSendArmyToAttackCommand::sendArmyToAttackWithDelegate(l, target(), 4, armies(), 12, false); }, "army.army", "send_army_to_attack", true, R"([4,[{"unit_id":1,"amount":5}],"p2",6,31,12,0])"},
        {"attack stronghold", [](const L& l) { return QVSendArmyToAttackStrongholdCommand::sendArmyToAttackStrongholdWithDelegate(l, target(), 4, armies(), std::nullopt); }, "army.army", "send_army_to_attack_hill", true, R"([4,[{"unit_id":1,"amount":5}],"p2",6,31,null])"},
        {"outpost", [](const L& l) { return QVSendArmyBuildOutpostCommand::sendArmyBuildOutpostWithDelegate(l, 4, armies(), 7, 8, std::nullopt); }, "army.army", "send_army_to_build_outpost", true, R"([4,[{"unit_id":1,"amount":5}],7,8])"},
        {"outpost with commander", [](const L& l) { return QVSendArmyBuildOutpostCommand::sendArmyBuildOutpostWithDelegate(l, 4, armies(), 7, 8, 12); }, "army.army", "send_army_to_build_outpost", true, R"([4,[{"unit_id":1,"amount":5}],7,8,12])"},
        {"reinforce", [](const L& l) { return QVSendArmyToReinforceCommand::sendArmyToReinforceWithDelegate(l, "p2", 6, 4, armies(), std::nullopt); }, "army.army", "send_army_to_reinforce", true, R"([4,[{"unit_id":1,"amount":5}],"p2",6])"},
        {"to town", [](const L& l) { return QVSendArmyToTownCommand::sendArmyToTownWithDelegate(l, 6, 4, armies(), 12); }, "army.army", "send_army_to_town", true, R"([4,[{"unit_id":1,"amount":5}],6,12])"},
        {"army home", [](const L& l) { return QVSendArmyHomeCommand::sendArmyHomeWithDelegate(l, 9); }, "army.army", "send_army_home", true, "[9]"},
        {"allied home", [](const L& l) { return QVSendAlliedArmyHomeCommand::sendAlliedArmyHomeWithDelegate(l, "p2", 9); }, "army.army", "send_allied_army_home", true, R"(["p2",9])"},
        {"allied stronghold home", [](const L& l) { return QVSendAlliedStrongholdArmyHomeCommand::sendAlliedStrongholdArmyHomeWithDelegate(l, "p2", 9); }, "army.army", "send_allied_koh_army_home", true, R"(["p2",9])"},
        {"speed up army", [](const L& l) { return QVSpeedUpArmyCommand::speedUpWithDelegate(l, 1, 9, 305); }, "army.army", "speedup", true, R"(["absolute","armytravel",9,305])"},
        {"speed up building", [](const L& l) { return QVSpeedUpBuildingCommand::speedUpWithDelegate(l, 2, 9, 812, 305); }, "buildings.buildings", "speedup", true, R"(["percentage","none",812,305])"},
        {"request allied speed-up", [](const L& l) { return QVRequestAlliedSpeedupCommand::requestAlliedSpeedupWithDelegate(l, 5u, 812); }, "speedup.speedup", "request_allied_speedup", true, "[5,812]"},
        {"help allied speed-up", [](const L& l) { return QVHelpAlliedSpeedupCommand::helpAlliedSpeedupWithDelegate(l, Value("as-1")); }, "speedup.speedup", "help_allied_speedup", true, R"(["as-1"])"},
        {"battle reports", [](const L& l) { return QVRequestBattleReportsCommand::requestBattleReportsWithDelegate(l, {17, 42}); }, "battles.battle", "get_battle_reports", false, "[[17,42]]"},
        {"no battle reports", [](const L& l) { return QVRequestBattleReportsCommand::requestBattleReportsWithDelegate(l, {}); }, "battles.battle", "get_battle_reports", false, "[[]]"},
        {"allied battle reports", [](const L& l) { return QVRequestAlliedBattleReportsCommand::requestAlliedBattleReportsWithDelegate(l, {3}); }, "battles.battle", "get_guild_battle_reports", false, "[[3]]"},
        {"allied battle list", [](const L& l) { return QVRequestAlliedBattleReportListCommand::requestAlliedBattleReportListWithDelegate(l); }, "battles.battle", "get_all_guild_battles", false, "[]"},
        {"capture report", [](const L& l) { return QVGetCaptureReportCommand::getCaptureReportWithDelegate(l, "p2", 6); }, "battles.battle", "get_capture_details", false, R"(["p2",6])"},
        // guilds
        {"create guild", [](const L& l) { return QVCreateGuildCommand::createGuildWithDelegate(l, "Wolves", "WLF", ""); }, "guilds.guilds", "create_guild", true, R"(["Wolves","WLF",""])"},
        {"guild list", [](const L& l) { return QVLoadGuildListCommand::loadGuildListWithDelegate(l); }, "guilds.guilds", "load_guild_list", false, "[]"},
        {"player guild", [](const L& l) { return QVLoadPlayerGuildCommand::loadPlayerGuildWithDelegate(l); }, "guilds.guilds", "load_player_guild", false, "[]"},
        {"find guild", [](const L& l) { return QVFindGuildByNameCommand::findGuildByNameWithDelegate(l, "Wol"); }, "guilds.guilds", "find_guild_by_guildname", false, R"(["Wol"])"},
        {"leave guild", [](const L& l) { return QVLeaveGuildCommand::leaveGuildWithDelegate(l); }, "guilds.guilds", "leave_guild", true, "[]"},
        {"remove member", [](const L& l) { return QVRemovePlayerFromGuildCommand::removePlayerFromGuildWithDelegate(l, "p2"); }, "guilds.guilds", "remove_member", true, R"(["p2"])"},
        {"join request", [](const L& l) { return QVSendJoinRequestCommand::sendJoinRequestWithDelegate(l, "g1"); }, "guilds.guilds", "send_join_request", true, R"(["g1"])"},
        {"join requests", [](const L& l) { return QVSendJoinRequestsCommand::sendJoinRequestsWithDelegate(l, Array{Value("g1"), Value("g2")}); }, "guilds.guilds", "send_join_requests", true, R"([["g1","g2"]])"},
        {"accept all", [](const L& l) { return QVAcceptAllJoinRequestsCommand::acceptAllJoinRequestsWithDelegate(l); }, "guilds.guilds", "accept_all_join_requests", true, "[]"},
        {"reject all", [](const L& l) { return QVRejectAllJoinRequestsCommand::rejectAllJoinRequestsWithDelegate(l); }, "guilds.guilds", "reject_all_join_requests", true, "[]"},
        {"accept one", [](const L& l) { return QVAcceptJoinRequestCommand::acceptJoinRequestWithDelegate(l, "p3"); }, "guilds.guilds", "accept_join_request", true, R"(["p3"])"},
        {"reject one", [](const L& l) { return QVRejectJoinRequestCommand::rejectJoinRequestWithDelegate(l, "p3"); }, "guilds.guilds", "reject_join_request", true, R"(["p3"])"},
        {"member rank", [](const L& l) { return QVUpdateGuildMemberRankCommand::updateGuildMemberRankWithDelegate(l, "p3", 2); }, "guilds.guilds", "update_member_rank", true, R"(["p3",2])"},
        {"guild by id", [](const L& l) { return QVLoadGuildByGuildIdCommand::loadGuildByGuildId(l, "g1"); }, "guilds.guilds", "load_guild_by_guild_id", false, R"(["g1"])"},
        {"wall posts", [](const L& l) { return QVGetGuildWallPostsCommand::getGuildWallPosts(l); }, "guilds.guilds", "get_guild_wall_posts", false, "[]"},
        {"add wall post", [](const L& l) { return QVAddGuildWallPostCommand::addGuildWallPost(l, "hi"); }, "guilds.guilds", "add_guild_wall_post", true, R"(["hi"])"},
        {"delete wall post", [](const L& l) { return QVDeleteGuildWallPostCommand::deleteGuildWallPost(l, Value(77)); }, "guilds.guilds", "delete_guild_wall_post", false, "[77]"},
        {"donate", [](const L& l) { return QVDonateToGuildCommand::donateToGuildWithDelegate(l, Value("resource"), 3, 250); }, "guilds.guilds", "donate_to_guild", true, R"(["resource",3,250])"},
        {"guild buff", [](const L& l) { return QVItemBuyCommand::itemBuyWithDelegate(l, 44); }, "guilds.guilds", "item_buy", true, "[44,1]"},
        {"claim gifts", [](const L& l) { return QVClaimGuildGiftsCommand::claimGuildGiftsWithDelegate(l); }, "guilds.guilds", "claim_guild_gifts", true, "[]"},
        // commanders
        {"dismiss commander", [](const L& l) { return QVDismissCommanderCommand::dismissCommanderWithDelegate(l, 7); }, "commanders.commanders", "dismiss", true, "[7]"},
        {"fuse", [](const L& l) { return QVFuseCommandersCommand::fuseCommandersWithDelegate(l, 7, 8); }, "commanders.commanders", "fuse", true, "[7,8]"},
        {"enhance", [](const L& l) { return QVEnhanceCommanderCommand::enhanceCommanderWithDelegate(l, 7, Array{Value(8), Value(9)}); }, "commanders.commanders", "enhance_commander", true, "[7,[8,9]]"},
        {"gear level", [](const L& l) { return QVUpgradeCommanderGearLevelCommand::upgradeCommanderGearLevelWithDelegate(l, 3); }, "commanders.gear", "upgrade_level", true, "[3]"},
        {"gear rank", [](const L& l) { return QVUpgradeCommanderGearRankCommand::upgradeCommanderGearRankWithDelegate(l, 3, 2); }, "commanders.gear", "upgrade_rank", true, "[3,2]"},
        {"open crate", [](const L& l) { return QVOpenCommanderCrateCommand::openCommanderCrateWithDelegate(l, 305, 4); }, "commanders.commanders", "open_crate", true, "[305,4]"},
        {"boost", [](const L& l) { return QVBoostCommand::boostWithDelegate(l, boost()); }, "commanders.commanders", "consume_item", true, "[7,305]"},
        // chat, social network, account
        {"chat", [](const L& l) { return QVSendChatMessageCommand::sendChatMessageWithDelegate(l, "world_1", "hello"); }, "chatservice.chatservice", "channels", false, R"(["world_1","hello"])"},
        {"chat history", [](const L& l) { return QVGetChatHistoryCommand::getChatHistoryWithDelegate(l, 50u); }, "chatservice.chatservice", "channels_history", false, "[50]"},
        {"whisper history", [](const L& l) { return QVGetWhispersHistoryCommand::getWhispersHistoryWithDelegate(l, 50u); }, "chatservice.chatservice", "whispers_history", false, nullptr},
        {"whisper", [](const L& l) { return QVWhisperChatMessageCommand::whisperChatMessageWithDelegate(l, "p2", "psst"); }, "chatservice.chatservice", "whispers", false, R"(["p2","psst"])"},
        {"whisper by name", [](const L& l) { return QVWhisperChatMessageByNameCommand::whisperChatMessageByNameWithDelegate(l, "Ann", "psst"); }, "chatservice.chatservice", "whispers_by_name", false, R"(["Ann","psst"])"},
        {"chat info", [](const L& l) { return QVGetChatInfoCommand::getChatInfoWithDelegate(l, boostLikePlayer()); }, "chatservice.chatservice", "get_player_info", false, R"(["p2"])"},
        {"ignore", [](const L& l) { return QVIgnoreCommand::addWithDelegate(l, "p2"); }, "chatservice.chatservice", "add_to_chat_ignore_list", true, R"(["p2"])"},
        {"unignore", [](const L& l) { return QVIgnoreCommand::removeWithDelegate(l, "p2"); }, "chatservice.chatservice", "remove_from_chat_ignore_list", true, R"(["p2"])"},
        {"fb token", [](const L& l) { return QVFacebookExchangeTokenCommand::facebookExchangeTokenWithDelegate(l, "tok", true); }, "facebook.facebook", "get_long_term_token", false, R"(["tok",true])"},
        {"fb reward", [](const L& l) { return QVFacebookClaimLoginRewardCommand::facebookClaimLoginRewardWithDelegate(l, "tok"); }, "facebook.facebook", "claim_login_reward", false, R"(["tok"])"},
        {"fb logout", [](const L& l) { return QVFacebookLogoutCommand::facebookLogoutWithDelegate(l); }, "facebook.facebook", "logout", false, "[]"},
        {"fb account", [](const L& l) { return QVFacebookAccountCommand::facebookAccountWithDelegate(l); }, "facebook.facebook", "get_facebook_account", false, "[]"},
        {"check link", [](const L& l) { return QVCheckLinkDeviceToAccountCommand::checkLinkDeviceToAccountWithDelegate(l, "u1", "gc", "a1"); }, "players.players", "check_link_device_to_account", false, R"(["u1","gc","a1"])"},
        {"link", [](const L& l) { return QVLinkDeviceToAccountCommand::linkDeviceAccountWithDelegate(l, "u1", "gc", "a1"); }, "players.players", "link_device_to_account", true, R"(["u1","gc","a1"])"},
        {"rename", [](const L& l) { return QVUpdatePlayerNameCommand::updatePlayerNameWithDelegate(l, "Ann"); }, "players.players", "update_name", true, R"(["Ann"])"},
        {"push token", [](const L& l) { return QVSetRemoteNotificationTokenCommand::setRemoteNotificationTokenWithDelegate(l, Value("abc")); }, "players.players", "register_device_token", false, R"(["abc"])"},
        {"invite rewards", [](const L& l) { return QVClaimInviteInstallerCommand::claimInstallerRewardsWithDelegate(l); }, "kinvite.kinviteservice", "claim_installer_rewards", true, "[]"},
        // items, rewards, commerce
        {"buy item", [](const L& l) { return QVPurchaseItemCommand::purchaseItemWithDelegate(l, 305, 2); }, "items.items", "buy", true, "[305,2]"},
        {"use player item", [](const L& l) { return QVConsumePlayerItemCommand::consumePlayerItemWithDelegate(l, 305); }, "players.players", "consume_item", true, "[305]"},
        {"use town item", [](const L& l) { return QVConsumeTownItemCommand::consumeTownItemWithDelegate(l, 4, 305); }, "towns.towns", "consume_item", true, "[4,305]"},
        {"grant buff", [](const L& l) { return QVGrantBuffCommand::grantBuffWithDelegate(l, 305); }, "items.items", "grant_buff", true, "[305]"},
        {"item crate", [](const L& l) { return QVOpenItemCrateCommand::openItemCrateWithDelegate(l, 305, 3); }, "items.items", "open_crate", true, "[305,3]"},
        {"resource pack", [](const L& l) { return QVOpenResourcePackCommand::openResourcePackWithDelegate(l, 305); }, "resourcepacks.resourcepacks", "open_resource_pack", true, "[305]"},
        {"goals", [](const L& l) { return QVGoalGetGoalsCommand::getGoalsWithDelegate(l); }, "goals.goals", "get_goals", false, "[]"},
        {"goal reward", [](const L& l) { return QVGoalClaimRewardCommand::claimRewardWithDelegate(l, 12); }, "goals.goals", "claim_reward", true, "[12]"},
        {"daily reward", [](const L& l) { return QVClaimDailyRewardCommand::claimDailyRewardWithDelegate(l); }, "rewards.rewards", "claim_daily_reward", true, "[]"},
        {"timed reward", [](const L& l) { return QVClaimRandomTimedRewardCommand::claimRandomTimedRewardWithDelegate(l); }, "rewards.rewards", "claim_random_timed_reward", false, "[]"},
        {"validate product", [](const L& l) { return QVValidateIAPProductIdCommand::validateIAPProductIdWithDelegate(l, Value("gold_1")); }, "iap.purchase", "check_can_buy_iap_item", true, R"(["gold_1"])"},
        {"bundles", [](const L& l) { return QVGetAvailableBundlesCommand::getAvailableBundlesWithDelegate(l); }, "iap.bundles", "get_available_bundles", false, "[]"},
        {"sales", [](const L& l) { return QVGetSalesInfoCommand::getSalesInfoWithDelegate(l); }, "start.game", "get_sales_info", false, nullptr},
        {"xpromo", [](const L& l) { return QVGetXPromoDetailsCommand::getXPromoDetailsWithDelegate(l); }, "promos.xpromos", "get_xpromo_details", false, "[]"},
        // live events, world domination, leaderboards, lockboxes
        {"invasion", [](const L& l) { return QVGetInvasionCommand::getInvasionWithDelegate(l); }, "invasions.invasions", "get_invasion_info", false, "[]"},
        {"start invasion", [](const L& l) { return QVStartInvasionCommand::startInvasionWithDelegate(l, 6); }, "invasions.invasions", "start_invasion", false, "[6]"},
        {"declare war", [](const L& l) { return QVWorldDominationStartWarCommand::worldDominationStartWarWithDelegate(l); }, "worlddom.worlddom", "declare_war", true, "[]"},
        {"war info", [](const L& l) { return QVWorldDominationGetWarInfoCommand::worldDominationGetWarInfoWithDelegate(l); }, "worlddom.worlddom", "get_war_info", true, "[]", true},
        {"war info quietly", [](const L& l) { return QVWorldDominationGetWarInfoCommandNonBlocking::worldDominationGetWarInfoWithDelegate(l); }, "worlddom.worlddom", "get_war_info", false, "[]", true},
        {"war state", [](const L& l) { return QVWorldDominationGetWarStateCommand::worldDominationGetWarStateWithDelegate(l); }, "worlddom.worlddom", "get_war_state", true, "[]"},
        {"battle player", [](const L& l) { return QVWorldDominationBattlePlayerCommand::worldDominationBattlePlayerWithDelegate(l, Value("wd-2"), true); }, "worlddom.worlddom", "battle_player", true, R"(["wd-2","wd_attack_type_power"])", true},
        {"battle player normally", [](const L& l) { return QVWorldDominationBattlePlayerCommand::worldDominationBattlePlayerWithDelegate(l, Value("wd-2"), false); }, "worlddom.worlddom", "battle_player", true, R"(["wd-2","wd_attack_type_normal"])", true},
        {"wd reports", [](const L& l) { return QVWorldDominationGetBattleReportsCommand::worldDominationGetBattleReportsWithDelegate(l); }, "worlddom.worlddom", "get_wd_battle_reports", true, "[]", true},
        {"battle fortification", [](const L& l) { return QVWorldDominationBattleFortificationCommand::worldDominationBattleFortificationWithDelegate(l, false); }, "worlddom.worlddom", "battle_fortification", true, R"(["wd_attack_type_normal"])", true},
        {"battle bunker", [](const L& l) { return QVWorldDominationBattleBunkerCommand::worldDominationBattleBunkerWithDelegate(l, true); }, "worlddom.worlddom", "battle_bunker", true, R"(["wd_attack_type_power"])", true},
        {"refresh stamina", [](const L& l) { return QVWorldDominationRefreshStaminaCommand::worldDominationRefreshStaminaWithDelegate(l); }, "worlddom.worlddom", "debug_set_stamina", true, "[500]", true},
        {"war result", [](const L& l) { return QVWorldDominationGetWarResultCommand::worldDominationGetWarResultWithDelegate(l, Value(3)); }, "worlddom.worlddom", "get_last_war_report", true, "[3]"},
        {"refill stamina", [](const L& l) { return QVWorldDominationRefillStaminaCommand::refillStamina(l); }, "worlddom.worlddom", "refill_stamina", true, "[]", true},
        {"fortifications", [](const L& l) { return QVGetGuildFortificationsCommand::getGuildForitifications(l); }, "guilds.guilds", "get_fortifications", false, "[]"},
        {"buy fortification", [](const L& l) { return QVBuyGuildFortificationsCommand::buyGuildForitification(l); }, "guilds.guilds", "buy_fortification", false, "[]"},
        {"upgrade fortification", [](const L& l) { return QVUpgradeGuildFortificationCommand::upgradeGuildForitification(l, 2); }, "guilds.guilds", "upgrade_fortification", false, "[2]"},
        {"leaderboards", [](const L& l) { return QVGetLeaderboardInfosCommand::getLeaderboardInfosWithDelegate(l); }, "leaderboard.leaderboard", "get_leaderboard_infos", false, "[]"},
        {"leaderboard", [](const L& l) { return QVGetLeaderboardInfoCommand::getLeaderboardInfoWithDelegate(l, 4, 1, 0); }, "leaderboard.leaderboard", "get_leaderboard_info", false, "[4,1,null]"},
        {"leaderboard until", [](const L& l) { return QVGetLeaderboardInfoCommand::getLeaderboardInfoWithDelegate(l, 4, 1, 1.5); }, "leaderboard.leaderboard", "get_leaderboard_info", false, "[4,1,1.500]"},
        {"lockbox event", [](const L& l) { return QVGetPlayerLockboxEventCommand::getPlayerLockboxEventWithDelegate(l); }, "lockboxes.lockboxes", "get_player_lockbox_event", false, "[]"},
        {"open lockbox", [](const L& l) { return QVOpenLockboxCommand::openLockboxWithDelegate(l, 3, 2); }, "lockboxes.lockboxes", "open_lockbox", true, "[3,2]"},
        {"lockbox cooldown", [](const L& l) { return QVResetLockboxCooldownCommand::resetLockboxCooldownWithDelegate(l, 3); }, "lockboxes.lockboxes", "reset_lockbox_cooldown", true, "[3]"},
        {"strongholds", [](const L& l) { return QVGetStrongholdsCommand::getStrongholdsWithDelegate(l, 3, 1); }, "koh.koh", "get_hills", false, "[3,1]"},
        {"owned strongholds", [](const L& l) { return QVGetOwnedStrongholdsCommand::getOwnedStrongholdsWithDelegate(l); }, "koh.koh", "get_owned_hills", false, "[]"},
        {"defense leaders", [](const L& l) { return QVGuildAssignDefenseLeadersCommand::assignDefenseLeadersWithDelegate(l, Array{Value("p2")}, Array{}); }, "guilds.guilds", "assign_defense_leaders", true, R"([["p2"],[]])"},
        // Receipts as the local store writes them, one per transaction, so the server credits each.
        {"redeem", [](const L& l) { return QVRedeemIAPCommand::redeemIAPWithDelegate(l, QVRedeemReceipt{"eyJwcm9kdWN0X2lkIjoiZ29sZF8xIiwicHVyY2hhc2VfZGF0ZSI6IjIwMDEtMDEtMDEgMDA6MDA6MDAiLCJzdG9yZSI6ImxvY2FsIiwidHJhbnNhY3Rpb25faWQiOiJ0LTkifQ==", 100, "gold_1", "t-9", platform::Date{0}}, Value("v")); }, "iap.purchase", "redeem_ios", true, R"(["eyJwcm9kdWN0X2lkIjoiZ29sZF8xIiwicHVyY2hhc2VfZGF0ZSI6IjIwMDEtMDEtMDEgMDA6MDA6MDAiLCJzdG9yZSI6ImxvY2FsIiwidHJhbnNhY3Rpb25faWQiOiJ0LTkifQ==",100,"gold_1","t-9","2001-01-01 00:00:00","v"])"},
        {"redeem without data", [](const L& l) { return QVRedeemIAPCommand::redeemIAPWithDelegate(l, QVRedeemReceipt{"eyJwcm9kdWN0X2lkIjoiZ29sZF8xIiwicHVyY2hhc2VfZGF0ZSI6IjIwMDEtMDEtMDEgMDA6MDA6MDAiLCJzdG9yZSI6ImxvY2FsIiwidHJhbnNhY3Rpb25faWQiOiJ0LTEwIn0=", 100, "gold_1", "t-10", platform::Date{0}}, Value()); }, "iap.purchase", "redeem_ios", true, R"(["eyJwcm9kdWN0X2lkIjoiZ29sZF8xIiwicHVyY2hhc2VfZGF0ZSI6IjIwMDEtMDEtMDEgMDA6MDA6MDAiLCJzdG9yZSI6ImxvY2FsIiwidHJhbnNhY3Rpb25faWQiOiJ0LTEwIn0=",100,"gold_1","t-10","2001-01-01 00:00:00"])"},
    };
    // The table is a function-local static, built on the first call and kept until the program
    // ends, so the reference stays valid and later calls cost nothing. It is shared by all callers
    // and therefore const. What it keeps are functions without captures, so a row can be used
    // again and each use makes a fresh command. A new row is picked up by the end-to-end test
    // without further changes there, and so needs a server reply that leads to the success
    // operation.
    return r;
}

}  // namespace catalogue
