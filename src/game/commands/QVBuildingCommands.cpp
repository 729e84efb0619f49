/*
 * Builds server calls that construct, upgrade, repair and demolish buildings, train or dismiss
 * units and run research. Most factory methods pass the delegate, a success and an error callback,
 * a service string, an action string and the arguments to sendTo; starting research and dismissing
 * units go through initAndSend and an initWithDelegate of their own. The QV_COMMAND_RECIPE line
 * beside a class states how its reply is treated and which record, if any, it should carry.
 * Cancelling a construction has no recipe: it keeps the building object and, on success or
 * failure, feeds a deletion record for it into the shared response handling before reporting the
 * outcome.
 */
#include "game/commands/QVBuildingCommands.h"

#include "platform/ClassInfo.h"

using namespace qvreply;

// The recipe asks for a QVPlayerBuildingModel under "player_building", the same type the success
// callback takes as its parameter. Change the record type and the callback signature together.
PLATFORM_CLASS_IMPL(QVConstructBuildingCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVConstructBuildingCommand, QVReplyRecipe::fanOutThen({needRecord<QVPlayerBuildingModel>("player_building")}))
std::shared_ptr<QVConstructBuildingCommand> QVConstructBuildingCommand::constructBuildingWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingType, std::int32_t hexX, std::int32_t hexY) {
    // The arguments are all int32_t, so a swapped pair still compiles; keep the order type, x, y.
    // Building type 4 at hex (7, 2) goes out as qvParams(4, 7, 2).
    return sendTo<QVConstructBuildingCommand>(delegate, &QVConstructBuildingCommandProtocol::serviceDidFinishConstructBuildingWithResult, &QVConstructBuildingCommandProtocol::serviceDidFinishConstructBuildingWithError, "buildings.buildings", "construct_building",
                         qvParams(buildingType, hexX, hexY));
}

// Takes the same arguments and record as the plain construct command. The action string and the
// protocol differ, so a delegate written for the plain command's callbacks does not receive these.
PLATFORM_CLASS_IMPL(QVConstructBuildingInstantCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVConstructBuildingInstantCommand, QVReplyRecipe::fanOutThen({needRecord<QVPlayerBuildingModel>("player_building")}))
std::shared_ptr<QVConstructBuildingInstantCommand> QVConstructBuildingInstantCommand::constructBuildingInstantWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingType, std::int32_t hexX, std::int32_t hexY) {
    return sendTo<QVConstructBuildingInstantCommand>(delegate, &QVConstructBuildingInstantCommandProtocol::serviceDidFinishConstructBuildingInstantWithResult, &QVConstructBuildingInstantCommandProtocol::serviceDidFinishConstructBuildingInstantWithError, "buildings.buildings", "construct_building_instant",
                         qvParams(buildingType, hexX, hexY));
}

// The building record is declared with optRecord here, where the construct commands use
// needRecord, and the success callback takes no parameter. A delegate that wants the upgraded
// building has to look it up itself.
PLATFORM_CLASS_IMPL(QVUpgradeBuildingCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVUpgradeBuildingCommand, QVReplyRecipe::fanOutSyncingWhenMalformed({optRecord<QVPlayerBuildingModel>("player_building")}))
std::shared_ptr<QVUpgradeBuildingCommand> QVUpgradeBuildingCommand::upgradeBuildingWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId) {
    // The building id is the whole payload; no target level is sent.
    return sendTo<QVUpgradeBuildingCommand>(delegate, &QVUpgradeBuildingCommandProtocol::serviceDidFinishUpgradeBuilding, &QVUpgradeBuildingCommandProtocol::serviceDidFinishUpgradeBuildingWithError, "buildings.buildings", "upgrade_building",
                         qvParams(buildingId));
}

// Keep this recipe in step with QVUpgradeBuildingCommand: both replies are described by the same
// optional "player_building" record.
PLATFORM_CLASS_IMPL(QVUpgradeBuildingInstantCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVUpgradeBuildingInstantCommand, QVReplyRecipe::fanOutSyncingWhenMalformed({optRecord<QVPlayerBuildingModel>("player_building")}))
std::shared_ptr<QVUpgradeBuildingInstantCommand> QVUpgradeBuildingInstantCommand::upgradeBuildingInstantWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId) {
    return sendTo<QVUpgradeBuildingInstantCommand>(delegate, &QVUpgradeBuildingInstantCommandProtocol::serviceDidFinishUpgradeBuildingInstant, &QVUpgradeBuildingInstantCommandProtocol::serviceDidFinishUpgradeBuildingInstantWithError, "buildings.buildings", "upgrade_building_instant",
                         qvParams(buildingId));
}

// fanOutOnly names no record, which fits a success callback without parameters: the delegate
// learns that the call succeeded and gets no data with it.
PLATFORM_CLASS_IMPL(QVCancelUpgradeBuildingCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVCancelUpgradeBuildingCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVCancelUpgradeBuildingCommand> QVCancelUpgradeBuildingCommand::cancelUpgradeBuildingWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId) {
    return sendTo<QVCancelUpgradeBuildingCommand>(delegate, &QVCancelUpgradeBuildingCommandProtocol::serviceDidFinishCancelUpgradeBuilding, &QVCancelUpgradeBuildingCommandProtocol::serviceDidFinishCancelUpgradeBuildingWithError, "buildings.buildings", "cancel_upgrade_building",
                         qvParams(buildingId));
}

PLATFORM_CLASS_IMPL(QVRepairBuildingCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVRepairBuildingCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVRepairBuildingCommand> QVRepairBuildingCommand::repairBuildingWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId) {
    // The callback pair must come from this command's own protocol, as the delegate arrives as a
    // plain platform::Object and its type says nothing about which callbacks it has.
    return sendTo<QVRepairBuildingCommand>(delegate, &QVRepairBuildingCommandProtocol::serviceDidFinishRepairBuilding, &QVRepairBuildingCommandProtocol::serviceDidFinishRepairBuildingWithError, "buildings.buildings", "repair_building",
                         qvParams(buildingId));
}

PLATFORM_CLASS_IMPL(QVCancelRepairBuildingCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVCancelRepairBuildingCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVCancelRepairBuildingCommand> QVCancelRepairBuildingCommand::cancelRepairBuildingWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId) {
    // A running repair is identified by its building, not by an id of its own, so the payload is
    // the same as for starting one.
    return sendTo<QVCancelRepairBuildingCommand>(delegate, &QVCancelRepairBuildingCommandProtocol::serviceDidFinishCancelRepairBuilding, &QVCancelRepairBuildingCommandProtocol::serviceDidFinishCancelRepairBuildingWithError, "buildings.buildings", "cancel_repair_building",
                         qvParams(buildingId));
}

PLATFORM_CLASS_IMPL(QVDemolishBuildingCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVDemolishBuildingCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVDemolishBuildingCommand> QVDemolishBuildingCommand::demolishBuildingWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId) {
    // Demolition sends a request and adds no deletion record of its own, unlike
    // QVCancelConstructBuildingCommand below, which supplies one from the building it holds.
    return sendTo<QVDemolishBuildingCommand>(delegate, &QVDemolishBuildingCommandProtocol::serviceDidFinishDemolishBuilding, &QVDemolishBuildingCommandProtocol::serviceDidFinishDemolishBuildingWithError, "buildings.buildings", "demolish_building",
                         qvParams(buildingId));
}

PLATFORM_CLASS_IMPL(QVCancelDemolishBuildingCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVCancelDemolishBuildingCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVCancelDemolishBuildingCommand> QVCancelDemolishBuildingCommand::cancelDemolishBuildingWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId) {
    // Addressed by building id, just as the demolition was started.
    return sendTo<QVCancelDemolishBuildingCommand>(delegate, &QVCancelDemolishBuildingCommandProtocol::serviceDidFinishCancelDemolishBuilding, &QVCancelDemolishBuildingCommandProtocol::serviceDidFinishCancelDemolishBuildingWithError, "buildings.buildings", "cancel_demolish_building",
                         qvParams(buildingId));
}

PLATFORM_CLASS_IMPL(QVTrainUnitsCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVTrainUnitsCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVTrainUnitsCommand> QVTrainUnitsCommand::trainUnitsWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId, std::int32_t unitId, std::int32_t amount) {
    // The order is building, unit, amount. Training 20 of unit 3 in building 15 sends qvParams(15,
    // 3, 20); the amount is forwarded unchanged.
    return sendTo<QVTrainUnitsCommand>(delegate, &QVTrainUnitsCommandProtocol::serviceDidFinishTrainUnits, &QVTrainUnitsCommandProtocol::serviceDidFinishTrainUnitsWithError, "buildings.buildings", "train_units",
                         qvParams(buildingId, unitId, amount));
}

PLATFORM_CLASS_IMPL(QVTrainUnitsInstantCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVTrainUnitsInstantCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVTrainUnitsInstantCommand> QVTrainUnitsInstantCommand::trainUnitsInstantWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId, std::int32_t unitId, std::int32_t amount) {
    // The payload matches train_units value for value; the action string is what selects the
    // instant variant.
    return sendTo<QVTrainUnitsInstantCommand>(delegate, &QVTrainUnitsInstantCommandProtocol::serviceDidFinishTrainUnitsInstant, &QVTrainUnitsInstantCommandProtocol::serviceDidFinishTrainUnitsInstantWithError, "buildings.buildings", "train_units_instant",
                         qvParams(buildingId, unitId, amount));
}

PLATFORM_CLASS_IMPL(QVCancelTrainUnitsCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVCancelTrainUnitsCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVCancelTrainUnitsCommand> QVCancelTrainUnitsCommand::cancelTrainUnitsWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId, std::int32_t queueId) {
    // The queue id picks one entry of the building's training queue, so the building id alone is
    // not enough here. The action string is "cancel_units_training", whose word order differs from
    // the class name; do not rename it to match.
    return sendTo<QVCancelTrainUnitsCommand>(delegate, &QVCancelTrainUnitsCommandProtocol::serviceDidFinishCancelTrainUnits, &QVCancelTrainUnitsCommandProtocol::serviceDidFinishCancelTrainUnitsWithError, "buildings.buildings", "cancel_units_training",
                         qvParams(buildingId, queueId));
}

PLATFORM_CLASS_IMPL(QVStartResearchCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVStartResearchCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVStartResearchCommand> QVStartResearchCommand::startResearchWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t techId, std::int32_t buildingId) {
    // The arguments must follow the order initWithDelegate declares, tech first and building
    // second. Both are int32_t, so the compiler cannot catch a swap.
    return initAndSend<QVStartResearchCommand>(delegate, techId, buildingId);
}
// Holds the callbacks, the action and the payload for this command, so changes to the request
// belong here and not in the static factory.
void QVStartResearchCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t techId, std::int32_t buildingId) {
    // Research uses its own service string, "research.research", although the request also names a
    // building. Tech 8 in building 15 is sent as qvParams(8, 15).
    initWithDelegateAndCall(delegate, &QVStartResearchCommandProtocol::serviceDidFinishStartResearch, &QVStartResearchCommandProtocol::serviceDidFinishStartResearchWithError, "research.research", "start_research", qvParams(techId, buildingId));
}

PLATFORM_CLASS_IMPL(QVCancelResearchCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVCancelResearchCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVCancelResearchCommand> QVCancelResearchCommand::cancelResearchWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId) {
    // Takes the building id and no tech id, so the research to stop is identified by where it
    // runs.
    return sendTo<QVCancelResearchCommand>(delegate, &QVCancelResearchCommandProtocol::serviceDidFinishCancelResearch, &QVCancelResearchCommandProtocol::serviceDidFinishCancelResearchWithError, "research.research", "cancel_research",
                         qvParams(buildingId));
}

PLATFORM_CLASS_IMPL(QVDismissUnitsCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVDismissUnitsCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVDismissUnitsCommand> QVDismissUnitsCommand::dismissUnitsWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t townId, std::int32_t unitId, std::int32_t amount) {
    // Forwards the three ids and amounts in the order of initWithDelegate, which builds the
    // request.
    return initAndSend<QVDismissUnitsCommand>(delegate, townId, unitId, amount);
}
void QVDismissUnitsCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t townId, std::int32_t unitId, std::int32_t amount) {
    // Units are dismissed from a town, not a building: the first argument is a town id and the
    // service string is "townreserves.townreserves".
    initWithDelegateAndCall(delegate, &QVDismissUnitsCommandProtocol::serviceDidFinishDismissUnits, &QVDismissUnitsCommandProtocol::serviceDidFinishDismissUnitsWithError, "townreserves.townreserves", "dismiss_units", qvParams(townId, unitId, amount));
}
// No QV_COMMAND_RECIPE line follows, because this class derives straight from QVBlockingCommand
// and overrides the success and error handlers itself.
PLATFORM_CLASS_IMPL(QVCancelConstructBuildingCommand, QVBlockingCommand)

std::shared_ptr<QVCancelConstructBuildingCommand> QVCancelConstructBuildingCommand::cancelConstructBuildingWithDelegate(
    const std::shared_ptr<platform::Object>& delegate, const std::shared_ptr<QVCancellableBuilding>& building) {
    // The command is set up before it is sent, since initWithTarget supplies both the request and
    // the building that the reply handlers read.
    auto c = std::make_shared<QVCancelConstructBuildingCommand>();
    c->initWithTarget(delegate, building);
    c->send();
    return c;
}

// The parameter is called b so that the assignment at the end reaches the member named building.
void QVCancelConstructBuildingCommand::initWithTarget(const std::shared_ptr<platform::Object>& target,
                                                      const std::shared_ptr<QVCancellableBuilding>& b) {
    using P = QVCancelConstructBuildingCommandProtocol;
    // The id is read once, while the request is being built. A null building gives id 0 instead of
    // a null dereference.
    QVBlockingCommand::initWithTarget(target, qvSelector(&P::serviceDidFinishCancelConstructBuilding),
                                      qvSelector(&P::serviceDidFinishCancelConstructBuildingWithError), "buildings.buildings",
                                      "cancel_construct_building", qvParams(b ? b->buildingId() : 0));
    // Kept for the reply handlers, which need the building long after this call returns. It has to
    // be set before send(), or deletedBuilding() would have nothing to describe.
    building = b;
}

// Asks the building for its record when the reply is handled, not when the command is made. A null
// building or a null record both end as an empty Value, so callers need no check of their own.
platform::Value QVCancelConstructBuildingCommand::deletedBuilding() const {
    auto record = building ? building->deletedBuildingModel() : nullptr;
    return record ? platform::Value(record) : platform::Value();
}

// Merges the local deletion record into the server's reply, so both pass through the response
// handling in one step.
void QVCancelConstructBuildingCommand::sendSuccessResultWithDictionary(const platform::Value& reply) {
    // A reply that is not a dictionary is replaced by an empty one, so the deletion record is
    // still handed on. With such a reply, amended ends up holding "deleted_building" alone.
    platform::Dictionary amended = reply.isDictionary() ? reply.dictionary() : platform::Dictionary{};
    amended.set("deleted_building", deletedBuilding());
    // Runs before communicateSuccess, so the removal has been handed over by the time the delegate
    // is told. amended is moved from here and must not be used afterwards.
    QVServicesCommon::handleResponseWithDictionary(platform::Value(std::move(amended)));
    // The empty argument list matches the success callback, which takes no parameters.
    communicateSuccess({});
}

// A failed cancellation still removes the building, so the same key is sent through the same
// response handling as on success. There is only a reason string to work from, so the dictionary
// starts out empty.
void QVCancelConstructBuildingCommand::sendErrorResultWithReason(const std::string& reason) {
    platform::Dictionary removal;
    removal.set("deleted_building", deletedBuilding());
    QVServicesCommon::handleResponseWithDictionary(platform::Value(std::move(removal)));
    // The base class handles the failure last, after the removal has been passed on. Leaving this
    // call out would skip the inherited error handling.
    QVBlockingCommand::sendErrorResultWithReason(reason);
}
