/*
 * Builds and sends the calls for invasions, world domination, guild fortifications, leaderboards,
 * lockboxes and strongholds, and decides how their replies are used. A static factory creates the
 * command, initWithDelegate sets the target's two operations with the service, method and
 * positional parameters, and then the command is sent. For recipe commands the recipe next to the
 * class says what is checked, what the model receives and what the success operation is given. The
 * stronghold and defense leader commands have no recipe and do those steps in their own
 * sendSuccessResultWithDictionary.
 */
#include "game/commands/QVEventCommands.h"

#include "scenegraph/QVBroadcaster.h"
#include "platform/ClassInfo.h"

using platform::Value;
using namespace qvreply;

// A null reply is refused before the fan-out. The "invasion_info" entry is optional and of any
// type, so when it is missing the delegate still gets a success, with null as its argument.
PLATFORM_CLASS_IMPL(QVGetInvasionCommand, QVCommand)
QV_COMMAND_RECIPE(QVGetInvasionCommand, QVReplyRecipe{qvservicetype::kOrdinary, {QVReplyEntry{"", QVReplyType::Dictionary, nullptr, true}}, {plain("invasion_info")}, false})
std::shared_ptr<QVGetInvasionCommand> QVGetInvasionCommand::getInvasionWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // initAndSend default-constructs the command, runs the initWithDelegate below and sends it, so
    // the returned command is already on its way.
    return initAndSend<QVGetInvasionCommand>(delegate);
}
void QVGetInvasionCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // qvParams() with no arguments makes an empty list, which the server sees as different from
    // having no list at all; qvNoParams() would change the call.
    initWithDelegateAndCall(delegate, &QVGetInvasionCommandProtocol::serviceDidFinishGetInvasion, &QVGetInvasionCommandProtocol::serviceDidFinishGetInvasionWithError, "invasions.invasions", "get_invasion_info", qvParams());
}

// Uses the same reply handling as fetching an invasion, so a started invasion also reaches the
// delegate as "invasion_info", or as null when the reply lacks it.
PLATFORM_CLASS_IMPL(QVStartInvasionCommand, QVCommand)
QV_COMMAND_RECIPE(QVStartInvasionCommand, QVReplyRecipe{qvservicetype::kOrdinary, {QVReplyEntry{"", QVReplyType::Dictionary, nullptr, true}}, {plain("invasion_info")}, false})
std::shared_ptr<QVStartInvasionCommand> QVStartInvasionCommand::startInvasionWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t townId) {
    return initAndSend<QVStartInvasionCommand>(delegate, townId);
}
void QVStartInvasionCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t townId) {
    // The town id is the single positional parameter: town 12 is sent as [12].
    initWithDelegateAndCall(delegate, &QVStartInvasionCommandProtocol::serviceDidFinishStartInvasion, &QVStartInvasionCommandProtocol::serviceDidFinishStartInvasionWithError, "invasions.invasions", "start_invasion", qvParams(townId));
}

// The delegate gets the whole reply rather than one entry, and gets it after the model has been
// updated from it.
PLATFORM_CLASS_IMPL(QVWorldDominationStartWarCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVWorldDominationStartWarCommand, QVReplyRecipe{qvservicetype::kOrdinary, {QVReplyEntry{"", QVReplyType::Dictionary, nullptr, true}}, {whole()}, false})
std::shared_ptr<QVWorldDominationStartWarCommand> QVWorldDominationStartWarCommand::worldDominationStartWarWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVWorldDominationStartWarCommand>(delegate);
}
void QVWorldDominationStartWarCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    initWithDelegateAndCall(delegate, &QVWorldDominationStartWarCommandProtocol::serviceDidFinishWorldDominationStartWar, &QVWorldDominationStartWarCommandProtocol::serviceDidFinishWorldDominationStartWarWithError, "worlddom.worlddom", "declare_war", qvParams());
}

// The record is optional: if "wd_war_info" is missing or is not a QVWorldDominationInfo, the
// delegate is told of success with null. A delegate must therefore test the value before reading
// it.
PLATFORM_CLASS_IMPL(QVWorldDominationGetWarInfoCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVWorldDominationGetWarInfoCommand, QVReplyRecipe{qvservicetype::kOrdinary, {QVReplyEntry{"", QVReplyType::Dictionary, nullptr, true}}, {optRecord<QVWorldDominationInfo>("wd_war_info")}, false})
std::shared_ptr<QVWorldDominationGetWarInfoCommand> QVWorldDominationGetWarInfoCommand::worldDominationGetWarInfoWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVWorldDominationGetWarInfoCommand>(delegate);
}
void QVWorldDominationGetWarInfoCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    initWithDelegateAndCall(delegate, &QVWorldDominationGetWarInfoCommandProtocol::serviceDidFinishWorldDominationGetWarInfo, &QVWorldDominationGetWarInfoCommandProtocol::serviceDidFinishWorldDominationGetWarInfoWithError, "worlddom.worlddom", "get_war_info", qvParams());
}

// The same request and recipe as the command above, but based on QVCommand instead of
// QVBlockingCommand and reporting through its own protocol.
PLATFORM_CLASS_IMPL(QVWorldDominationGetWarInfoCommandNonBlocking, QVCommand)
QV_COMMAND_RECIPE(QVWorldDominationGetWarInfoCommandNonBlocking, QVReplyRecipe{qvservicetype::kOrdinary, {QVReplyEntry{"", QVReplyType::Dictionary, nullptr, true}}, {optRecord<QVWorldDominationInfo>("wd_war_info")}, false})
std::shared_ptr<QVWorldDominationGetWarInfoCommandNonBlocking> QVWorldDominationGetWarInfoCommandNonBlocking::worldDominationGetWarInfoWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVWorldDominationGetWarInfoCommandNonBlocking>(delegate);
}
void QVWorldDominationGetWarInfoCommandNonBlocking::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // Service, method and parameters repeat those of the blocking version; a change to the call
    // has to be made in both places.
    initWithDelegateAndCall(delegate, &QVWorldDominationGetWarInfoCommandNonBlockingProtocol::serviceDidFinishWorldDominationGetWarInfo, &QVWorldDominationGetWarInfoCommandNonBlockingProtocol::serviceDidFinishWorldDominationGetWarInfoWithError, "worlddom.worlddom", "get_war_info", qvParams());
}

// The nil() entry makes the success operation receive null whatever the reply holds. The war state
// itself travels through the fan-out, so the delegate should read it from the model.
PLATFORM_CLASS_IMPL(QVWorldDominationGetWarStateCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVWorldDominationGetWarStateCommand, QVReplyRecipe{qvservicetype::kOrdinary, {QVReplyEntry{"", QVReplyType::Dictionary, nullptr, true}}, {nil()}, false})
std::shared_ptr<QVWorldDominationGetWarStateCommand> QVWorldDominationGetWarStateCommand::worldDominationGetWarStateWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVWorldDominationGetWarStateCommand>(delegate);
}
void QVWorldDominationGetWarStateCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    initWithDelegateAndCall(delegate, &QVWorldDominationGetWarStateCommandProtocol::serviceDidFinishWorldDominationGetWarState, &QVWorldDominationGetWarStateCommandProtocol::serviceDidFinishWorldDominationGetWarStateWithError, "worlddom.worlddom", "get_war_state", qvParams());
}

// What the server calls the two kinds of attack.
static const char* worldDominationAttackType(bool powerAttack) {
    // These strings are part of the call's parameters, so they must match what the server expects,
    // letter for letter.
    return powerAttack ? "wd_attack_type_power" : "wd_attack_type_normal";
}

// The argument list is empty, so the success operation is called without values and the battle's
// results reach the game through the fan-out alone. A null reply is refused before that.
PLATFORM_CLASS_IMPL(QVWorldDominationBattlePlayerCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVWorldDominationBattlePlayerCommand, QVReplyRecipe{qvservicetype::kOrdinary, {QVReplyEntry{"", QVReplyType::Dictionary, nullptr, true}}, {}, false})
std::shared_ptr<QVWorldDominationBattlePlayerCommand> QVWorldDominationBattlePlayerCommand::worldDominationBattlePlayerWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& worldDominationPlayerId, bool powerAttack) {
    return initAndSend<QVWorldDominationBattlePlayerCommand>(delegate, worldDominationPlayerId, powerAttack);
}
void QVWorldDominationBattlePlayerCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& worldDominationPlayerId, bool powerAttack) {
    // The player id is passed on as the Value it came in, followed by the attack type. A power
    // attack on player 42 goes out as [42, "wd_attack_type_power"].
    initWithDelegateAndCall(delegate, &QVWorldDominationBattlePlayerCommandProtocol::serviceDidFinishWorldDominationBattlePlayer, &QVWorldDominationBattlePlayerCommandProtocol::serviceDidFinishWorldDominationBattlePlayerWithError, "worlddom.worlddom", "battle_player", qvParams(worldDominationPlayerId, worldDominationAttackType(powerAttack)));
}

// The list is named twice on purpose. The first check keeps a bad reply away from the model; the
// second picks the same list as the delegate's argument. An empty list passes, but one malformed
// report in it refuses the whole reply with "BAD_RESPONSE".
PLATFORM_CLASS_IMPL(QVWorldDominationGetBattleReportsCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVWorldDominationGetBattleReportsCommand, QVReplyRecipe{qvservicetype::kOrdinary, {need("wd_battle_reports", QVReplyType::Array)}, {need("wd_battle_reports", QVReplyType::Array)}, false})
std::shared_ptr<QVWorldDominationGetBattleReportsCommand> QVWorldDominationGetBattleReportsCommand::worldDominationGetBattleReportsWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVWorldDominationGetBattleReportsCommand>(delegate);
}
void QVWorldDominationGetBattleReportsCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // The method name carries a "wd_" that the service name does not make redundant; it is the
    // exact string sent.
    initWithDelegateAndCall(delegate, &QVWorldDominationGetBattleReportsCommandProtocol::serviceDidFinishWorldDominationGetBattleReports, &QVWorldDominationGetBattleReportsCommandProtocol::serviceDidFinishWorldDominationGetBattleReportsWithError, "worlddom.worlddom", "get_wd_battle_reports", qvParams());
}

// As with a player battle, the delegate gets no values and the outcome is left to the fan-out.
PLATFORM_CLASS_IMPL(QVWorldDominationBattleFortificationCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVWorldDominationBattleFortificationCommand, QVReplyRecipe{qvservicetype::kOrdinary, {QVReplyEntry{"", QVReplyType::Dictionary, nullptr, true}}, {}, false})
std::shared_ptr<QVWorldDominationBattleFortificationCommand> QVWorldDominationBattleFortificationCommand::worldDominationBattleFortificationWithDelegate(const std::shared_ptr<platform::Object>& delegate, bool powerAttack) {
    return initAndSend<QVWorldDominationBattleFortificationCommand>(delegate, powerAttack);
}
void QVWorldDominationBattleFortificationCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, bool powerAttack) {
    // No target is sent, just the attack type: a normal attack goes out as
    // ["wd_attack_type_normal"].
    initWithDelegateAndCall(delegate, &QVWorldDominationBattleFortificationCommandProtocol::serviceDidFinishWorldDominationBattleFortification, &QVWorldDominationBattleFortificationCommandProtocol::serviceDidFinishWorldDominationBattleFortificationWithError, "worlddom.worlddom", "battle_fortification", qvParams(worldDominationAttackType(powerAttack)));
}

// Shares its recipe and parameters with the fortification battle; the method name and the protocol
// are what set the two apart.
PLATFORM_CLASS_IMPL(QVWorldDominationBattleBunkerCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVWorldDominationBattleBunkerCommand, QVReplyRecipe{qvservicetype::kOrdinary, {QVReplyEntry{"", QVReplyType::Dictionary, nullptr, true}}, {}, false})
std::shared_ptr<QVWorldDominationBattleBunkerCommand> QVWorldDominationBattleBunkerCommand::worldDominationBattleBunkerWithDelegate(const std::shared_ptr<platform::Object>& delegate, bool powerAttack) {
    return initAndSend<QVWorldDominationBattleBunkerCommand>(delegate, powerAttack);
}
void QVWorldDominationBattleBunkerCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, bool powerAttack) {
    initWithDelegateAndCall(delegate, &QVWorldDominationBattleBunkerCommandProtocol::serviceDidFinishWorldDominationBattleBunker, &QVWorldDominationBattleBunkerCommandProtocol::serviceDidFinishWorldDominationBattleBunkerWithError, "worlddom.worlddom", "battle_bunker", qvParams(worldDominationAttackType(powerAttack)));
}

// fanOutOnly() checks nothing and picks nothing, so even a null reply is passed to the fan-out and
// then reported as success.
PLATFORM_CLASS_IMPL(QVWorldDominationRefreshStaminaCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVWorldDominationRefreshStaminaCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVWorldDominationRefreshStaminaCommand> QVWorldDominationRefreshStaminaCommand::worldDominationRefreshStaminaWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVWorldDominationRefreshStaminaCommand>(delegate);
}
void QVWorldDominationRefreshStaminaCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // The amount is fixed here, so callers cannot choose it. The explicit std::int32_t selects the
    // 32-bit integer form of a parameter, and the list sent is [500].
    initWithDelegateAndCall(delegate, &QVWorldDominationRefreshStaminaCommandProtocol::serviceDidFinishWorldDominationRefreshStamina, &QVWorldDominationRefreshStaminaCommandProtocol::serviceDidFinishWorldDominationRefreshStaminaWithError, "worlddom.worlddom", "debug_set_stamina", qvParams(std::int32_t{500}));
}

// The report is optional, so a reply without "last_war_report", or with a record of another class
// there, ends in success with null. The delegate has to allow for having no report to show.
PLATFORM_CLASS_IMPL(QVWorldDominationGetWarResultCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVWorldDominationGetWarResultCommand, QVReplyRecipe{qvservicetype::kOrdinary, {QVReplyEntry{"", QVReplyType::Dictionary, nullptr, true}}, {optRecord<QVWorldDominationWarResult>("last_war_report")}, false})
std::shared_ptr<QVWorldDominationGetWarResultCommand> QVWorldDominationGetWarResultCommand::worldDominationGetWarResultWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& eventId) {
    return initAndSend<QVWorldDominationGetWarResultCommand>(delegate, eventId);
}
void QVWorldDominationGetWarResultCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& eventId) {
    // The event id is forwarded as given. A null id still takes its place, so the list is [null]
    // and not an empty one.
    initWithDelegateAndCall(delegate, &QVWorldDominationGetWarResultCommandProtocol::serviceDidFinishWorldDominationGetWarResult, &QVWorldDominationGetWarResultCommandProtocol::serviceDidFinishWorldDominationGetWarResultWithError, "worlddom.worlddom", "get_last_war_report", qvParams(eventId));
}

// The delegate receives the whole reply after the fan-out, unlike the refresh command above, whose
// success operation gets no values.
PLATFORM_CLASS_IMPL(QVWorldDominationRefillStaminaCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVWorldDominationRefillStaminaCommand, QVReplyRecipe{qvservicetype::kOrdinary, {QVReplyEntry{"", QVReplyType::Dictionary, nullptr, true}}, {whole()}, false})
std::shared_ptr<QVWorldDominationRefillStaminaCommand> QVWorldDominationRefillStaminaCommand::refillStamina(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVWorldDominationRefillStaminaCommand>(delegate);
}
void QVWorldDominationRefillStaminaCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // No amount is sent with this call; the parameter list is empty.
    initWithDelegateAndCall(delegate, &QVWorldDominationRefillStaminaCommandProtocol::serviceDidFinishRefillStamina, &QVWorldDominationRefillStaminaCommandProtocol::serviceDidFinishRefillStaminaWithError, "worlddom.worlddom", "refill_stamina", qvParams());
}

// "guild_fortifications" must be an array whose records are all well formed, or nothing is fanned
// out and the delegate hears "BAD_RESPONSE". A guild without fortifications can be answered with
// an empty array, which passes.
PLATFORM_CLASS_IMPL(QVGetGuildFortificationsCommand, QVCommand)
QV_COMMAND_RECIPE(QVGetGuildFortificationsCommand, QVReplyRecipe{qvservicetype::kOrdinary, {need("guild_fortifications", QVReplyType::Array)}, {need("guild_fortifications", QVReplyType::Array)}, false})
std::shared_ptr<QVGetGuildFortificationsCommand> QVGetGuildFortificationsCommand::getGuildForitifications(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVGetGuildFortificationsCommand>(delegate);
}
void QVGetGuildFortificationsCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    initWithDelegateAndCall(delegate, &QVGetGuildFortificationsCommandProtocol::serviceDidFinishGetGuildFortificationsWithFortifications, &QVGetGuildFortificationsCommandProtocol::serviceDidFinishGetGuildFortificationsWithError, "guilds.guilds", "get_fortifications", qvParams());
}

// The reply is expected to hold the array under the same key as the fetch command. The delegate is
// given that array, not a single record, although its operation is named in the singular.
PLATFORM_CLASS_IMPL(QVBuyGuildFortificationsCommand, QVCommand)
QV_COMMAND_RECIPE(QVBuyGuildFortificationsCommand, QVReplyRecipe{qvservicetype::kOrdinary, {need("guild_fortifications", QVReplyType::Array)}, {need("guild_fortifications", QVReplyType::Array)}, false})
std::shared_ptr<QVBuyGuildFortificationsCommand> QVBuyGuildFortificationsCommand::buyGuildForitification(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVBuyGuildFortificationsCommand>(delegate);
}
void QVBuyGuildFortificationsCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // Nothing is sent to say which fortification is bought; the list is empty.
    initWithDelegateAndCall(delegate, &QVBuyGuildFortificationsCommandProtocol::serviceDidFinishBuyGuildFortificationWithFortification, &QVBuyGuildFortificationsCommandProtocol::serviceDidFinishBuyGuildFortificationWithError, "guilds.guilds", "buy_fortification", qvParams());
}

// Keeps the same check as fetching and buying, so these three commands accept the same reply
// shape. A change to the key or to the record list affects each of them.
PLATFORM_CLASS_IMPL(QVUpgradeGuildFortificationCommand, QVCommand)
QV_COMMAND_RECIPE(QVUpgradeGuildFortificationCommand, QVReplyRecipe{qvservicetype::kOrdinary, {need("guild_fortifications", QVReplyType::Array)}, {need("guild_fortifications", QVReplyType::Array)}, false})
std::shared_ptr<QVUpgradeGuildFortificationCommand> QVUpgradeGuildFortificationCommand::upgradeGuildForitification(const std::shared_ptr<platform::Object>& delegate, std::int32_t level) {
    return initAndSend<QVUpgradeGuildFortificationCommand>(delegate, level);
}
void QVUpgradeGuildFortificationCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t level) {
    // The level is sent unchanged and without a range check here: level 3 goes out as [3], and so
    // would 0 or a negative number.
    initWithDelegateAndCall(delegate, &QVUpgradeGuildFortificationCommandProtocol::serviceDidFinishUpgradeGuildFortificationWithFortification, &QVUpgradeGuildFortificationCommandProtocol::serviceDidFinishUpgradeGuildFortificationWithError, "guilds.guilds", "upgrade_fortification", qvParams(level));
}

// checkedWithPopup uses its one list both as the check before the fan-out and as the arguments
// after it. A missing or malformed "leaderboard_infos" leaves the model alone, reports the error
// to the delegate and also shows the error popup, unless the reason is a silent one.
PLATFORM_CLASS_IMPL(QVGetLeaderboardInfosCommand, QVCommand)
QV_COMMAND_RECIPE(QVGetLeaderboardInfosCommand, QVReplyRecipe::checkedWithPopup({need("leaderboard_infos", QVReplyType::Array)}))
std::shared_ptr<QVGetLeaderboardInfosCommand> QVGetLeaderboardInfosCommand::getLeaderboardInfosWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVGetLeaderboardInfosCommand>(delegate);
}
void QVGetLeaderboardInfosCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    initWithDelegateAndCall(delegate, &QVGetLeaderboardInfosCommandProtocol::serviceDidFinishGetLeaderboardInfosWithInfos, &QVGetLeaderboardInfosCommandProtocol::serviceDidFinishGetLeaderboardInfosWithError, "leaderboard.leaderboard", "get_leaderboard_infos", qvParams());
}

// The entry must be a non-null QVLeaderboardInfo, or a subclass, with no malformed field. Because
// it is required, the success operation never receives null for it.
PLATFORM_CLASS_IMPL(QVGetLeaderboardInfoCommand, QVCommand)
QV_COMMAND_RECIPE(QVGetLeaderboardInfoCommand, QVReplyRecipe::checkedWithPopup({needRecord<QVLeaderboardInfo>("leaderboard_info")}))
std::shared_ptr<QVGetLeaderboardInfoCommand> QVGetLeaderboardInfoCommand::getLeaderboardInfoWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t leaderboardId, std::int32_t startRank, double endTime) {
    return initAndSend<QVGetLeaderboardInfoCommand>(delegate, leaderboardId, startRank, endTime);
}
void QVGetLeaderboardInfoCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t leaderboardId, std::int32_t startRank, double endTime) {
    // An end time of exactly 0 means none was given and is sent as null, which keeps the list at
    // three elements. Leaderboard 4 from rank 1 gives [4, 1, null] for 0 and [4, 1, 1500.5] for
    // 1500.5.
    initWithDelegateAndCall(delegate, &QVGetLeaderboardInfoCommandProtocol::serviceDidFinishGetLeaderboardInfoWithInfo, &QVGetLeaderboardInfoCommandProtocol::serviceDidFinishGetLeaderboardInfoWithError, "leaderboard.leaderboard", "get_leaderboard_info", qvParams(leaderboardId, startRank, endTime == 0 ? Value() : Value(endTime)));
}

// The event is not picked out for the delegate; it reaches the game through the fan-out, and the
// success operation, called without values, is the signal that this has happened.
PLATFORM_CLASS_IMPL(QVGetPlayerLockboxEventCommand, QVCommand)
QV_COMMAND_RECIPE(QVGetPlayerLockboxEventCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVGetPlayerLockboxEventCommand> QVGetPlayerLockboxEventCommand::getPlayerLockboxEventWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVGetPlayerLockboxEventCommand>(delegate);
}
void QVGetPlayerLockboxEventCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    initWithDelegateAndCall(delegate, &QVGetPlayerLockboxEventCommandProtocol::serviceDidFinishGetPlayerLockboxEvent, &QVGetPlayerLockboxEventCommandProtocol::serviceDidFinishGetPlayerLockboxEventWithError, "lockboxes.lockboxes", "get_player_lockbox_event", qvParams());
}

// There is no check before the fan-out, so the model takes in the reply first. The result is
// optional, which means this recipe never refuses: a missing "lockbox_result" or one of another
// class arrives as null.
PLATFORM_CLASS_IMPL(QVOpenLockboxCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVOpenLockboxCommand, QVReplyRecipe::fanOutThen({optRecord<QVLockboxResult>("lockbox_result")}))
std::shared_ptr<QVOpenLockboxCommand> QVOpenLockboxCommand::openLockboxWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t eventId, std::int32_t lockpickLevel) {
    return initAndSend<QVOpenLockboxCommand>(delegate, eventId, lockpickLevel);
}
void QVOpenLockboxCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t eventId, std::int32_t lockpickLevel) {
    // The event comes first and the lockpick level second. Both are 32-bit integers, so swapping
    // them would compile without complaint and send the wrong call.
    initWithDelegateAndCall(delegate, &QVOpenLockboxCommandProtocol::serviceDidFinishOpenLockboxWithResult, &QVOpenLockboxCommandProtocol::serviceDidFinishOpenLockboxWithError, "lockboxes.lockboxes", "open_lockbox", qvParams(eventId, lockpickLevel));
}

// The delegate learns just that the call succeeded; the new cooldown has to be read from what the
// fan-out updated.
PLATFORM_CLASS_IMPL(QVResetLockboxCooldownCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVResetLockboxCooldownCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVResetLockboxCooldownCommand> QVResetLockboxCooldownCommand::resetLockboxCooldownWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t eventId) {
    return initAndSend<QVResetLockboxCooldownCommand>(delegate, eventId);
}
void QVResetLockboxCooldownCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t eventId) {
    // The event id alone identifies the lockbox event whose cooldown is reset; event 9 is sent as
    // [9].
    initWithDelegateAndCall(delegate, &QVResetLockboxCooldownCommandProtocol::serviceDidFinishResetLockboxCooldown, &QVResetLockboxCooldownCommandProtocol::serviceDidFinishResetLockboxCooldownWithError, "lockboxes.lockboxes", "reset_lockbox_cooldown", qvParams(eventId));
}

// This command handles its reply by hand because the list may come under either of two keys, a
// choice a recipe entry with its single key cannot express.
PLATFORM_CLASS_IMPL(QVGetStrongholdsCommand, QVCommand)
std::shared_ptr<QVGetStrongholdsCommand> QVGetStrongholdsCommand::getStrongholdsWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t eventId, std::int32_t worldId) {
    // The free qvInitAndSend does the same work as the initAndSend that recipe commands inherit
    // from QVCatalogueCommand.
    return qvInitAndSend<QVGetStrongholdsCommand>(delegate, eventId, worldId);
}
void QVGetStrongholdsCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t eventId, std::int32_t worldId) {
    using P = QVGetStrongholdsCommandProtocol;
    // Event id first, world id second. The service calls these places hills, which is why the
    // method name differs from the class name.
    initWithTarget(delegate, qvSelector(&P::serviceDidFinishGetStrongholds), qvSelector(&P::serviceDidFinishGetStrongholdsWithError), "koh.koh", "get_hills", qvParams(eventId, worldId));
}

void QVGetStrongholdsCommand::sendSuccessResultWithDictionary(const Value& reply) {
    // Checked before the fan-out, so a reply that is not a dictionary is refused without reaching
    // the model; it also makes the lookups below meaningful.
    if (!reply.isDictionary()) {
        sendErrorResultWithReason("BAD_RESPONSE");
        return;
    }
    QVServicesCommon::handleResponseWithDictionary(reply);
    // "hills" wins when both keys are present, and "strongholds" is read just when "hills" is not
    // found.
    const Value* list = reply.find("hills");
    if (!list) list = reply.find("strongholds");
    // With neither key in the reply the delegate still gets a success, with null in place of the
    // list. The entry is not checked to be an array, so the delegate must do that itself.
    communicateSuccess({list ? *list : Value()});
}

// Success is announced as a broadcast event instead of through communicateSuccess, so a screen
// that wants to know has to listen for kAssignedEvent.
PLATFORM_CLASS_IMPL(QVGuildAssignDefenseLeadersCommand, QVBlockingCommand)
std::shared_ptr<QVGuildAssignDefenseLeadersCommand> QVGuildAssignDefenseLeadersCommand::assignDefenseLeadersWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Array& promoteIds, const platform::Array& demoteIds) {
    return qvInitAndSend<QVGuildAssignDefenseLeadersCommand>(delegate, promoteIds, demoteIds);
}
void QVGuildAssignDefenseLeadersCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Array& promoteIds, const platform::Array& demoteIds) {
    using P = QVGuildAssignDefenseLeadersCommandProtocol;
    // Each list becomes one element of the parameters, so an empty one keeps its place: promoting
    // 3 and 5 and demoting nobody is sent as [[3, 5], []]. Promotions must stay first.
    initWithTarget(delegate, qvSelector(&P::serviceDidFinishAssignDefenseLeaders), qvSelector(&P::serviceDidFinishAssignDefenseLeadersWithError), "guilds.guilds", "assign_defense_leaders", qvParams(promoteIds, demoteIds));
}

void QVGuildAssignDefenseLeadersCommand::sendSuccessResultWithDictionary(const Value& reply) {
    // The fan-out goes before the event, so that listeners who read the model on kAssignedEvent
    // find this reply already applied.
    QVServicesCommon::handleResponseWithDictionary(reply);
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVEvent>(kAssignedEvent));
}

// Follows the same path as the stronghold list above, with its own pair of keys and no ids in the
// call.
PLATFORM_CLASS_IMPL(QVGetOwnedStrongholdsCommand, QVCommand)
std::shared_ptr<QVGetOwnedStrongholdsCommand> QVGetOwnedStrongholdsCommand::getOwnedStrongholdsWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return qvInitAndSend<QVGetOwnedStrongholdsCommand>(delegate);
}
void QVGetOwnedStrongholdsCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    using P = QVGetOwnedStrongholdsCommandProtocol;
    initWithTarget(delegate, qvSelector(&P::serviceDidFinishGetOwnedStrongholds), qvSelector(&P::serviceDidFinishGetOwnedStrongholdsWithError), "koh.koh", "get_owned_hills", qvParams());
}

void QVGetOwnedStrongholdsCommand::sendSuccessResultWithDictionary(const Value& reply) {
    // As above, a reply of another kind ends in "BAD_RESPONSE" with the model unchanged.
    if (!reply.isDictionary()) {
        sendErrorResultWithReason("BAD_RESPONSE");
        return;
    }
    // The model is updated first, so the delegate can rely on it while handling the list.
    QVServicesCommon::handleResponseWithDictionary(reply);
    // "owned_hills" is preferred and "owned_strongholds" is the fallback. If both are missing, the
    // call still counts as done and the delegate receives null rather than an empty list.
    const Value* list = reply.find("owned_hills");
    if (!list) list = reply.find("owned_strongholds");
    communicateSuccess({list ? *list : Value()});
}
