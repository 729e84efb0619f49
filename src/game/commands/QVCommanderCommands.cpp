/*
 * Sends the calls for dismissing a commander, upgrading gear and using a boost item, and settles
 * what happens to each reply. Dismissal reads its reply by hand, because it must compare the
 * returned commanders with the id it sent before the model hears anything. The gear upgrades fan
 * the reply out and then pass it whole to the delegate, while the boost leaves its reply to the
 * base class.
 */
#include "game/commands/QVCommanderCommands.h"

#include "platform/ClassInfo.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;
using namespace qvreply;

// The gear and boost commands derive through QVCatalogueCommand<QVBlockingCommand>, but name
// QVBlockingCommand here, since the template between them declares no class info of its own.
PLATFORM_CLASS_IMPL(QVDismissCommanderCommand, QVBlockingCommand)
PLATFORM_CLASS_IMPL(QVUpgradeCommanderGearLevelCommand, QVBlockingCommand)
PLATFORM_CLASS_IMPL(QVUpgradeCommanderGearRankCommand, QVBlockingCommand)
PLATFORM_CLASS_IMPL(QVBoostCommand, QVBlockingCommand)

std::shared_ptr<QVDismissCommanderCommand> QVDismissCommanderCommand::dismissCommanderWithDelegate(
    const std::shared_ptr<platform::Object>& delegate, std::int32_t id) {
    auto c = std::make_shared<QVDismissCommanderCommand>();
    c->initWithDelegate(delegate, id);
    c->send();
    return c;
}

void QVDismissCommanderCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t id) {
    using P = QVDismissCommanderCommandProtocol;
    initWithTarget(delegate, qvSelector(&P::serviceDidFinishDismissCommander), qvSelector(&P::serviceDidFinishDismissCommanderWithError),
                   "commanders.commanders", "dismiss", qvParams(id));
    // Kept for the reply, which is checked against this id and does not have to repeat it.
    commanderId = id;
}

void QVDismissCommanderCommand::sendSuccessResultWithDictionary(const Value& reply) {
    const Value* commanders = reply.find("player_commanders");
    // Without the list there is no way to tell whether the dismissal took effect, so nothing is
    // fanned out.
    if (!commanders || !commanders->isArray()) {
        sendErrorResultWithReason("BAD_RESPONSE");
        return;
    }
    for (const auto& v : commanders->array()) {
        auto record = v.as<std::shared_ptr<QVCommanderModel>>().value_or(nullptr);
        // Both assignments must be set for a failure. With id 7 sent, a record 7 with town 3 and
        // army 2 fails the dismissal; town 3 and army 0 lets it through.
        if (record && record->commanderId == commanderId && record->townId > 0 && record->armyId > 0) {
            sendErrorResultWithReason("COMMANDER_DISMISS_FAILED");
            return;
        }
    }
    // A bare record carrying just the id tells the model which commander is gone.
    auto gone = QVCommanderModel::create();
    gone->commanderId = commanderId;
    // The reply is const, so the deletion is added to a copy and that copy is fanned out.
    Dictionary amended = reply.isDictionary() ? reply.dictionary() : Dictionary{};
    amended.set("deleted_commanders", Value(Array{Value(gone)}));
    QVServicesCommon::handleResponseWithDictionary(Value(std::move(amended)));
    // The model is updated before the delegate is called, and the operation takes no arguments.
    communicateSuccess({});
}

// whole() is not a required entry, so a null reply is also passed on as success.
QV_COMMAND_RECIPE(QVUpgradeCommanderGearLevelCommand, QVReplyRecipe::fanOutThen({whole()}))
std::shared_ptr<QVUpgradeCommanderGearLevelCommand> QVUpgradeCommanderGearLevelCommand::upgradeCommanderGearLevelWithDelegate(
    const std::shared_ptr<platform::Object>& delegate, std::int32_t gearId) {
    using P = QVUpgradeCommanderGearLevelCommandProtocol;
    return sendTo<QVUpgradeCommanderGearLevelCommand>(delegate, &P::serviceDidFinishUpgradeCommanderGearLevelWithDict,
                                                      &P::serviceDidFinishUpgradeCommanderGearLevelWithError, "commanders.gear",
                                                      "upgrade_level", qvParams(gearId));
}

QV_COMMAND_RECIPE(QVUpgradeCommanderGearRankCommand, QVReplyRecipe::fanOutThen({whole()}))
std::shared_ptr<QVUpgradeCommanderGearRankCommand> QVUpgradeCommanderGearRankCommand::upgradeCommanderGearRankWithDelegate(
    const std::shared_ptr<platform::Object>& delegate, std::int32_t gearId, std::int32_t quantity) {
    using P = QVUpgradeCommanderGearRankCommandProtocol;
    // The list is positional: gear 12 with quantity 3 goes out as [12, 3].
    return sendTo<QVUpgradeCommanderGearRankCommand>(delegate, &P::serviceDidFinishUpgradeCommanderGearRankWithDict,
                                                     &P::serviceDidFinishUpgradeCommanderGearRankWithError, "commanders.gear",
                                                     "upgrade_rank", qvParams(gearId, quantity));
}

// Base handling means no recipe check and no fan-out is run by QVCatalogueCommand.
QV_COMMAND_RECIPE(QVBoostCommand, QVReplyRecipe::baseHandling())
std::shared_ptr<QVBoostCommand> QVBoostCommand::boostWithDelegate(const std::shared_ptr<platform::Object>& delegate, const Value& params) {
    using P = QVBoostCommandProtocol;
    return sendTo<QVBoostCommand>(delegate, &P::serviceDidFinishBoost, &P::serviceDidFinishBoostWithError, "commanders.commanders",
                                  "consume_item", qvParams(params["player_commander_id"], params["item_id"]));
}
