/*
 * Builds army, speed-up and battle-report requests as a service name, a method name and a
 * positional parameter list, and names the two delegate methods that hear the outcome. A static
 * entry point goes through sendTo in one step, or through initWithDelegate, which also lets a
 * caller prepare a command and send it later. On the way back the recipe beside a command says
 * what is taken from the reply; a command that overrides sendSuccessResultWithDictionary reads the
 * reply there and reports the result itself. The parameters carry no names, so their order is part
 * of the contract with the server.
 */
#include "game/commands/QVArmyCommands.h"

#include "game/records/QVCheckedRecord.h"
#include "kit/XKLog.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

using platform::Array;
using platform::Value;
using namespace qvreply;

// A type other than 1 or 2, zero and negatives included, becomes "none", so the caller gets a
// string to send for whatever number it passes.
std::string qvStringFromSpeedupType(std::int32_t type) {
    switch (type) {
        case 1: return "absolute";
        case 2: return "percentage";
        default: return "none";
    }
}

std::string qvStringFromSpeedupAction(std::int32_t action) {
    static const char* const names[] = {"construct", "repair", "demolish", "upgrade", "unittrain", "research", "armytravel"};
    // Actions count from 1 and the table from 0: action 1 reads names[0], "construct", and 7 reads
    // names[6], "armytravel", while 0 and 8 give "none". The bound 7 is the table's length written
    // by hand, so a longer table needs it raised, and a name put in the middle renumbers those
    // after it.
    return action >= 1 && action <= 7 ? names[action - 1] : "none";
}

namespace {
// Optional trailing commander: one more element only when a commander goes.
Value withCommander(Value list, const std::optional<std::int32_t>& commanderId) {
    // Presence decides, not the value, so a commander id of 0 is appended too. With commander 7
    // the list [12, armies, 40] becomes [12, armies, 40, 7]; without one it stays at three
    // elements, with no null in the last place.
    if (commanderId) list.mutableArray().push_back(Value(*commanderId));
    return list;
}
}  // namespace

Array qvReportIdList(const std::vector<std::int32_t>& ids) {
    Array a;
    // Order and duplicates are kept, and no ids give an empty array.
    for (auto id : ids) a.emplace_back(id);
    return a;
}
static Array idList(const std::vector<std::int32_t>& ids) { return qvReportIdList(ids); }

// The recipe asks for "player_army" as a QVArmyModel, which is the argument the success method
// takes, so this command does without an override to read its reply.
PLATFORM_CLASS_IMPL(QVSendArmyToAttackCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVSendArmyToAttackCommand, QVReplyRecipe::fanOutThen({needRecord<QVArmyModel>("player_army")}))
std::shared_ptr<QVSendArmyToAttackCommand> QVSendArmyToAttackCommand::sendArmyToAttackWithDelegate(const std::shared_ptr<platform::Object>& delegate, const QVArmyTarget& building, std::int32_t fromTownId, const platform::Array& armies, std::optional<std::int32_t> commanderId, bool isCommandCenterAttack) {
    // The target's player, town and building follow the departure town and the armies. The
    // commander is handed over as an optional in a fixed place and not through withCommander,
    // because the flag comes after it: leaving an element out here would move the flag into the
    // commander's position. The flag goes as the number 1 or 0.
    return sendTo<QVSendArmyToAttackCommand>(delegate, &QVSendArmyToAttackCommandProtocol::serviceDidFinishSendArmyToAttackWithResult, &QVSendArmyToAttackCommandProtocol::serviceDidFinishSendArmyToAttackWithError, "army.army", "send_army_to_attack",
                         qvParams(fromTownId, armies, building.playerId, building.townId, building.buildingId, commanderId, std::int32_t{isCommandCenterAttack ? 1 : 0}));
}

PLATFORM_CLASS_IMPL(QVSendArmyToAttackStrongholdCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVSendArmyToAttackStrongholdCommand, QVReplyRecipe::fanOutThen({needRecord<QVArmyModel>("player_army")}))
std::shared_ptr<QVSendArmyToAttackStrongholdCommand> QVSendArmyToAttackStrongholdCommand::sendArmyToAttackStrongholdWithDelegate(const std::shared_ptr<platform::Object>& delegate, const QVArmyTarget& building, std::int32_t fromTownId, const platform::Array& armies, std::optional<std::int32_t> commanderId) {
    // The parameters are those of the ordinary attack without the flag at the end. The remote
    // method says "hill" where the class says stronghold, so the two names have to be searched for
    // separately.
    return sendTo<QVSendArmyToAttackStrongholdCommand>(delegate, &QVSendArmyToAttackStrongholdCommandProtocol::serviceDidFinishSendArmyToAttackStrongholdWithResult, &QVSendArmyToAttackStrongholdCommandProtocol::serviceDidFinishSendArmyToAttackStrongholdWithError, "army.army", "send_army_to_attack_hill",
                         qvParams(fromTownId, armies, building.playerId, building.townId, building.buildingId, commanderId));
}

// The recipe lists no entries, in line with a success method that takes no arguments; the army
// record is checked in sendSuccessResultWithDictionary instead.
PLATFORM_CLASS_IMPL(QVSendArmyBuildOutpostCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVSendArmyBuildOutpostCommand, QVReplyRecipe{qvservicetype::kOrdinary, {}, {}, false})
std::shared_ptr<QVSendArmyBuildOutpostCommand> QVSendArmyBuildOutpostCommand::sendArmyBuildOutpostWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t fromTownId, const platform::Array& armies, std::int32_t hexX, std::int32_t hexY, std::optional<std::int32_t> commanderId) {
    // The destination is a hex and not a town: hexX and hexY come third and fourth, and a
    // commander, if there is one, fifth.
    return sendTo<QVSendArmyBuildOutpostCommand>(delegate, &QVSendArmyBuildOutpostCommandProtocol::serviceDidFinishSendArmyBuildOutpost, &QVSendArmyBuildOutpostCommandProtocol::serviceDidFinishSendArmyBuildOutpostWithError, "army.army", "send_army_to_build_outpost",
                         withCommander(qvParams(fromTownId, armies, hexX, hexY), commanderId));
}

void QVSendArmyBuildOutpostCommand::sendSuccessResultWithDictionary(const Value& reply) {
    // The shared handling runs before the army is checked, so it has already taken place when the
    // delegate is told of BAD_RESPONSE.
    QVServicesCommon::handleResponseWithDictionary(reply);
    if (!qvReplyEntry(reply, needRecord<QVArmyModel>("player_army"))) {
        sendErrorResultWithReason("BAD_RESPONSE");
        // Without this return one reply would report an error and then a success.
        return;
    }
    communicateSuccess({});
}

PLATFORM_CLASS_IMPL(QVSendArmyToReinforceCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVSendArmyToReinforceCommand, QVReplyRecipe{qvservicetype::kOrdinary, {}, {}, false})
std::shared_ptr<QVSendArmyToReinforceCommand> QVSendArmyToReinforceCommand::sendArmyToReinforceWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& toPlayerId, std::int32_t toTownId, std::int32_t fromTownId, const platform::Array& armies, std::optional<std::int32_t> commanderId) {
    // The signature begins with the receiver, but the list sent begins with the departure town and
    // the armies; the receiving player and town come next, then the optional commander.
    return sendTo<QVSendArmyToReinforceCommand>(delegate, &QVSendArmyToReinforceCommandProtocol::serviceDidFinishSendArmyToReinforce, &QVSendArmyToReinforceCommandProtocol::serviceDidFinishSendArmyToReinforceWithError, "army.army", "send_army_to_reinforce",
                         withCommander(qvParams(fromTownId, armies, toPlayerId, toTownId), commanderId));
}

void QVSendArmyToReinforceCommand::sendSuccessResultWithDictionary(const Value& reply) {
    QVServicesCommon::handleResponseWithDictionary(reply);
    // The army has to be in the reply although the delegate is not given it: its presence decides
    // between success and BAD_RESPONSE.
    if (!qvReplyEntry(reply, needRecord<QVArmyModel>("player_army"))) {
        sendErrorResultWithReason("BAD_RESPONSE");
        return;
    }
    communicateSuccess({});
}

PLATFORM_CLASS_IMPL(QVSendArmyToTownCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVSendArmyToTownCommand, QVReplyRecipe{qvservicetype::kOrdinary, {}, {}, false})
std::shared_ptr<QVSendArmyToTownCommand> QVSendArmyToTownCommand::sendArmyToTownWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t toTownId, std::int32_t fromTownId, const platform::Array& armies, std::optional<std::int32_t> commanderId) {
    // Both town ids are plain integers, so the compiler does not notice if they are swapped. The
    // destination is first in the signature but third in the list sent, after the departure town
    // and the armies.
    return sendTo<QVSendArmyToTownCommand>(delegate, &QVSendArmyToTownCommandProtocol::serviceDidFinishSendArmyTown, &QVSendArmyToTownCommandProtocol::serviceDidFinishSendArmyTownWithError, "army.army", "send_army_to_town",
                         withCommander(qvParams(fromTownId, armies, toTownId), commanderId));
}

void QVSendArmyToTownCommand::sendSuccessResultWithDictionary(const Value& reply) {
    QVServicesCommon::handleResponseWithDictionary(reply);
    // The outpost, reinforce and town orders have the same reply check written out separately, so
    // a change to the rule has to be made in each of them.
    if (!qvReplyEntry(reply, needRecord<QVArmyModel>("player_army"))) {
        sendErrorResultWithReason("BAD_RESPONSE");
        return;
    }
    communicateSuccess({});
}

PLATFORM_CLASS_IMPL(QVSendArmyHomeCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVSendArmyHomeCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVSendArmyHomeCommand> QVSendArmyHomeCommand::sendArmyHomeWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t deployedArmyId) {
    // The army is named by its deployed id alone. With fanOutOnly and a success method without
    // arguments, the delegate learns that the order succeeded but gets no data from the reply.
    return sendTo<QVSendArmyHomeCommand>(delegate, &QVSendArmyHomeCommandProtocol::serviceDidFinishSendArmyHome, &QVSendArmyHomeCommandProtocol::serviceDidFinishSendArmyHomeWithError, "army.army", "send_army_home",
                         qvParams(deployedArmyId));
}

PLATFORM_CLASS_IMPL(QVSendAlliedArmyHomeCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVSendAlliedArmyHomeCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVSendAlliedArmyHomeCommand> QVSendAlliedArmyHomeCommand::sendAlliedArmyHomeWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId, std::int32_t armyId) {
    // An allied army is named by a player id and an army id together, where send_army_home takes a
    // single id.
    return sendTo<QVSendAlliedArmyHomeCommand>(delegate, &QVSendAlliedArmyHomeCommandProtocol::serviceDidFinishSendAlliedArmyHome, &QVSendAlliedArmyHomeCommandProtocol::serviceDidFinishSendAlliedArmyHomeWithError, "army.army", "send_allied_army_home",
                         qvParams(playerId, armyId));
}

PLATFORM_CLASS_IMPL(QVSendAlliedStrongholdArmyHomeCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVSendAlliedStrongholdArmyHomeCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVSendAlliedStrongholdArmyHomeCommand> QVSendAlliedStrongholdArmyHomeCommand::sendAlliedStrongholdArmyHomeWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId, std::int32_t armyId) {
    // Takes the same two parameters as send_allied_army_home but calls a different remote method,
    // so picking the right class is what tells the server which kind of recall is meant.
    return sendTo<QVSendAlliedStrongholdArmyHomeCommand>(delegate, &QVSendAlliedStrongholdArmyHomeCommandProtocol::serviceDidFinishSendAlliedStrongholdArmyHome, &QVSendAlliedStrongholdArmyHomeCommandProtocol::serviceDidFinishSendAlliedStrongholdArmyHomeWithError, "army.army", "send_allied_koh_army_home",
                         qvParams(playerId, armyId));
}

PLATFORM_CLASS_IMPL(QVSpeedUpArmyCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVSpeedUpArmyCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVSpeedUpArmyCommand> QVSpeedUpArmyCommand::speedUpWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t speedupType, std::int32_t armyId, std::int32_t itemId) {
    // The action is fixed to "armytravel", the string qvStringFromSpeedupAction gives for 7. Type
    // 1 for army 30 with item 5 sends "absolute", "armytravel", 30, 5.
    return sendTo<QVSpeedUpArmyCommand>(delegate, &QVSpeedUpArmyCommandProtocol::serviceDidFinishSpeedUpArmy, &QVSpeedUpArmyCommandProtocol::serviceDidFinishSpeedUpArmyWithError, "army.army", "speedup",
                         qvParams(qvStringFromSpeedupType(speedupType), "armytravel", armyId, itemId));
}

PLATFORM_CLASS_IMPL(QVSpeedUpBuildingCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVSpeedUpBuildingCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVSpeedUpBuildingCommand> QVSpeedUpBuildingCommand::speedUpWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t speedupType, std::int32_t speedupAction, std::int32_t entityId, std::int32_t itemId) {
    // The method name "speedup" is the same as for armies; the service "buildings.buildings" tells
    // the two apart. Type 2 and action 4 on entity 9 with item 5 send "percentage", "upgrade", 9,
    // 5.
    return sendTo<QVSpeedUpBuildingCommand>(delegate, &QVSpeedUpBuildingCommandProtocol::serviceDidFinishSpeedUpBuilding, &QVSpeedUpBuildingCommandProtocol::serviceDidFinishSpeedUpBuildingWithError, "buildings.buildings", "speedup",
                         qvParams(qvStringFromSpeedupType(speedupType), qvStringFromSpeedupAction(speedupAction), entityId, itemId));
}

// The recipe's whole() matches the success method's single argument, the reply itself and not one
// entry of it.
PLATFORM_CLASS_IMPL(QVRequestAlliedSpeedupCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVRequestAlliedSpeedupCommand, QVReplyRecipe::fanOutThen({whole()}))
std::shared_ptr<QVRequestAlliedSpeedupCommand> QVRequestAlliedSpeedupCommand::requestAlliedSpeedupWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::uint32_t speedupAction, std::int32_t entityId) {
    return initAndSend<QVRequestAlliedSpeedupCommand>(delegate, speedupAction, entityId);
}
void QVRequestAlliedSpeedupCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::uint32_t speedupAction, std::int32_t entityId) {
    // Here the action goes out as its number, without the conversion to a string that the building
    // speed-up makes.
    initWithDelegateAndCall(delegate, &QVRequestAlliedSpeedupCommandProtocol::serviceDidFinishRequestAlliedSpeedup, &QVRequestAlliedSpeedupCommandProtocol::serviceDidFinishRequestAlliedSpeedupWithError, "speedup.speedup", "request_allied_speedup", qvParams(speedupAction, entityId));
}

// The delegate gets the "reward" entry, which the recipe requires to be a dictionary.
PLATFORM_CLASS_IMPL(QVHelpAlliedSpeedupCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVHelpAlliedSpeedupCommand, QVReplyRecipe::noFanOut({need("reward", QVReplyType::Dictionary)}))
std::shared_ptr<QVHelpAlliedSpeedupCommand> QVHelpAlliedSpeedupCommand::helpAlliedSpeedupWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& alliedSpeedupId) {
    return initAndSend<QVHelpAlliedSpeedupCommand>(delegate, alliedSpeedupId);
}
void QVHelpAlliedSpeedupCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& alliedSpeedupId) {
    // The id is a platform::Value and is passed on without a check of its type, so the caller has
    // to supply it in the form the server expects.
    initWithDelegateAndCall(delegate, &QVHelpAlliedSpeedupCommandProtocol::serviceDidFinishHelpAlliedSpeedup, &QVHelpAlliedSpeedupCommandProtocol::serviceDidFinishHelpAlliedSpeedupWithError, "speedup.speedup", "help_allied_speedup", qvParams(alliedSpeedupId));
}

PLATFORM_CLASS_IMPL(QVRequestBattleReportsCommand, QVCommand)
QV_COMMAND_RECIPE(QVRequestBattleReportsCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVRequestBattleReportsCommand> QVRequestBattleReportsCommand::requestBattleReportsWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::vector<std::int32_t>& battleReportIds) {
    // The ids go as one nested element: 5 and 9 make the parameters [[5, 9]], not [5, 9].
    return sendTo<QVRequestBattleReportsCommand>(delegate, &QVRequestBattleReportsCommandProtocol::serviceDidFinishRequestBattleReports, &QVRequestBattleReportsCommandProtocol::serviceDidFinishRequestBattleReportsWithError, "battles.battle", "get_battle_reports",
                         qvParams(idList(battleReportIds)));
}

void QVRequestBattleReportsCommand::sendSuccessResultWithDictionary(const Value& reply) {
    QVServicesCommon::handleResponseWithDictionary(reply);
    // A missing list counts as an empty one.
    const Value* list = reply.find("battle_reports");
    // The pointer is tested before isArray because find gives null for a missing key. An entry
    // that is not an array is also replaced by an empty one, so the delegate can iterate over the
    // result without checking its type.
    communicateSuccess({list && list->isArray() ? *list : Value(Array{})});
}

PLATFORM_CLASS_IMPL(QVRequestAlliedBattleReportsCommand, QVCommand)
QV_COMMAND_RECIPE(QVRequestAlliedBattleReportsCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVRequestAlliedBattleReportsCommand> QVRequestAlliedBattleReportsCommand::requestAlliedBattleReportsWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::vector<std::int32_t>& guildBattleReportIds) {
    // These are guild report ids, sent to a different method from the player's own reports, though
    // nested as one element in the same way.
    return sendTo<QVRequestAlliedBattleReportsCommand>(delegate, &QVRequestAlliedBattleReportsCommandProtocol::serviceDidFinishRequestAlliedBattleReports, &QVRequestAlliedBattleReportsCommandProtocol::serviceDidFinishRequestAlliedBattleReportsWithError, "battles.battle", "get_guild_battle_reports",
                         qvParams(idList(guildBattleReportIds)));
}

void QVRequestAlliedBattleReportsCommand::sendSuccessResultWithDictionary(const Value& reply) {
    QVServicesCommon::handleResponseWithDictionary(reply);
    // A missing list counts as an empty one.
    const Value* list = reply.find("guild_battle_reports");
    // The empty-list rule is the same as for the player's own reports; the key differs, and
    // reading "battle_reports" here would turn guild replies into empty lists.
    communicateSuccess({list && list->isArray() ? *list : Value(Array{})});
}

PLATFORM_CLASS_IMPL(QVRequestAlliedBattleReportListCommand, QVCommand)
QV_COMMAND_RECIPE(QVRequestAlliedBattleReportListCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVRequestAlliedBattleReportListCommand> QVRequestAlliedBattleReportListCommand::requestAlliedBattleReportListWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // No ids are sent, since this asks for the list and not for chosen reports.
    return sendTo<QVRequestAlliedBattleReportListCommand>(delegate, &QVRequestAlliedBattleReportListCommandProtocol::serviceDidFinishRequestAlliedBattleReportList, &QVRequestAlliedBattleReportListCommandProtocol::serviceDidFinishRequestAlliedBattleReportListWithError, "battles.battle", "get_all_guild_battles",
                         qvParams());
}

void QVRequestAlliedBattleReportListCommand::sendSuccessResultWithDictionary(const Value& reply) {
    QVServicesCommon::handleResponseWithDictionary(reply);
    // A missing list counts as an empty one.
    const Value* list = reply.find("guild_battle_reports");
    // The list comes under the same key as the guild reports asked for by id, so a renamed key has
    // to be changed in both overrides.
    communicateSuccess({list && list->isArray() ? *list : Value(Array{})});
}
PLATFORM_CLASS_IMPL(QVSendArmyToGiveMoneyCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVSendArmyToGiveMoneyCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVSendArmyToGiveMoneyCommand> QVSendArmyToGiveMoneyCommand::sendArmyToGiveMoneyWithDelegate(
    const std::shared_ptr<platform::Object>&) {
    return nullptr;
}

PLATFORM_CLASS_IMPL(QVGetCaptureReportCommand, QVCommand)
std::shared_ptr<QVGetCaptureReportCommand> QVGetCaptureReportCommand::getCaptureReportWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& defenderId, std::int32_t townId) {
    return qvInitAndSend<QVGetCaptureReportCommand>(delegate, defenderId, townId);
}
void QVGetCaptureReportCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& defenderId, std::int32_t townId) {
    using P = QVGetCaptureReportCommandProtocol;
    // This class derives from QVCommand directly and wraps its method pointers with qvSelector
    // itself, where the catalogue commands pass theirs on unwrapped.
    initWithTarget(delegate, qvSelector(&P::serviceDidFinishGetCaptureReport), qvSelector(&P::serviceDidFinishGetCaptureReportWithError), "battles.battle", "get_capture_details", qvParams(defenderId, townId));
}

void QVGetCaptureReportCommand::sendSuccessResultWithDictionary(const Value& reply) {
    const Value report = reply["capture_report"];
    // The whole reply is logged before the check, so the contents of a refused report can still be
    // found in the log.
    XKLog::sharedLog().log("Capture report: {}", 3, false, std::nullopt, reply.debugDescription());
    // An id of the wrong type would make the occupier the defender: the report is refused whole.
    if (const auto malformed = qvMalformedFieldsOf(report); !malformed.empty()) {
        // The list is not empty here, so front() is valid. It names one field even when several
        // are malformed.
        platform::logWarning("get_capture_details: the report's \"%s\" is malformed; refused", malformed.front().c_str());
        sendErrorResultWithReason("BAD_RESPONSE");
        return;
    }
    // The delegate gets the inner report, not the reply around it.
    communicateSuccess({report});
}
