/*
 * Sends commander requests to the server and turns each reply into model changes plus an answer
 * for the delegate. A static factory makes and sends the command, naming the callbacks, service,
 * method and parameters on the way; the reply is later handled by sendSuccessResultWithDictionary
 * or by the command's recipe. Dismissal, fusion and enhancement check the reply before the model
 * sees it and add records of the commanders that are gone under "deleted_commanders". The crate
 * command works the other way round and hands the reply over first, because it needs the live
 * commanders made from it.
 */
#include "game/model/QVCommanderCommands.h"


#include "game/data/QVLootStaticObject.h"
#include "game/data/QVStaticObject.h"
#include "game/model/QVPlayer.h"
#include "platform/ClassInfo.h"
#include "services/RGServerResult.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;
using namespace qvreply;

PLATFORM_CLASS_IMPL(QVDismissCommanderCommand, QVBlockingCommand)
PLATFORM_CLASS_IMPL(QVUpgradeCommanderGearLevelCommand, QVBlockingCommand)
PLATFORM_CLASS_IMPL(QVUpgradeCommanderGearRankCommand, QVBlockingCommand)
PLATFORM_CLASS_IMPL(QVBoostCommand, QVBlockingCommand)

std::shared_ptr<QVDismissCommanderCommand> QVDismissCommanderCommand::dismissCommanderWithDelegate(
    const std::shared_ptr<platform::Object>& delegate, std::int32_t id) {
    return qvInitAndSend<QVDismissCommanderCommand>(delegate, id);
}

void QVDismissCommanderCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t id) {
    using P = QVDismissCommanderCommandProtocol;
    initWithTarget(delegate, qvSelector(&P::serviceDidFinishDismissCommander), qvSelector(&P::serviceDidFinishDismissCommanderWithError),
                   "commanders.commanders", "dismiss", qvParams(id));
    // Kept for the reply handler, which compares the reply's records with it and builds the
    // deletion record from it.
    commanderId = id;
}

// A reply delivered as a success can still end as an error here. Both error paths return before
// the reply is handed on, so the model is left as it was.
void QVDismissCommanderCommand::sendSuccessResultWithDictionary(const Value& reply) {
    const Value* commanders = reply.find("player_commanders");
    if (!commanders || !commanders->isArray()) {
        sendErrorResultWithReason("BAD_RESPONSE");
        return;
    }
    for (const auto& v : commanders->array()) {
        auto record = v.as<std::shared_ptr<QVCommanderModel>>().value_or(nullptr);
        // Town and army must both be above 0 for the dismissal to count as failed. For commander
        // 7, a record with townId 3 and armyId 5 gives the error, while townId 3 with armyId 0, or
        // no record at all, goes on to the deletion. Entries that are not commander records come
        // out null and are passed over.
        if (record && record->commanderId == commanderId && record->townId > 0 && record->armyId > 0) {
            sendErrorResultWithReason("COMMANDER_DISMISS_FAILED");
            return;
        }
    }
    // Only the id is filled in, so whoever handles the deletion can rely on no other field of this
    // record.
    auto gone = QVCommanderModel::create();
    gone->commanderId = commanderId;
    Dictionary amended = reply.isDictionary() ? reply.dictionary() : Dictionary{};
    amended.set("deleted_commanders", Value(Array{Value(gone)}));
    // The model gets the amended reply before the delegate is told, so a callback does not run
    // ahead of the deletion.
    QVServicesCommon::handleResponseWithDictionary(Value(std::move(amended)));
    communicateSuccess({});
}

// The recipe takes the place of a reply handler: the reply is fanned out, then passed whole to the
// delegate, which is why the success callback takes a single Value.
QV_COMMAND_RECIPE(QVUpgradeCommanderGearLevelCommand, QVReplyRecipe::fanOutThen({whole()}))
std::shared_ptr<QVUpgradeCommanderGearLevelCommand> QVUpgradeCommanderGearLevelCommand::upgradeCommanderGearLevelWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t gearId) {
    return initAndSend<QVUpgradeCommanderGearLevelCommand>(delegate, gearId);
}
void QVUpgradeCommanderGearLevelCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t gearId) {
    using P = QVUpgradeCommanderGearLevelCommandProtocol;
    // Only the gear id is sent. The level to reach is not part of the request.
    initWithDelegateAndCall(delegate, &P::serviceDidFinishUpgradeCommanderGearLevelWithDict, &P::serviceDidFinishUpgradeCommanderGearLevelWithError, "commanders.gear", "upgrade_level", qvParams(gearId));
}

QV_COMMAND_RECIPE(QVUpgradeCommanderGearRankCommand, QVReplyRecipe::fanOutThen({whole()}))
std::shared_ptr<QVUpgradeCommanderGearRankCommand> QVUpgradeCommanderGearRankCommand::upgradeCommanderGearRankWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t gearId, std::int32_t quantity) {
    return initAndSend<QVUpgradeCommanderGearRankCommand>(delegate, gearId, quantity);
}
void QVUpgradeCommanderGearRankCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t gearId, std::int32_t quantity) {
    using P = QVUpgradeCommanderGearRankCommandProtocol;
    // The parameters go by position, gear id first and quantity second, so swapping them would
    // still compile.
    initWithDelegateAndCall(delegate, &P::serviceDidFinishUpgradeCommanderGearRankWithDict, &P::serviceDidFinishUpgradeCommanderGearRankWithError, "commanders.gear", "upgrade_rank", qvParams(gearId, quantity));
}

QV_COMMAND_RECIPE(QVBoostCommand, QVReplyRecipe::baseHandling())
std::shared_ptr<QVBoostCommand> QVBoostCommand::boostWithDelegate(const std::shared_ptr<platform::Object>& delegate, const Value& params) {
    using P = QVBoostCommandProtocol;
    // Both values are picked out of params by key and sent in this fixed order; other entries of
    // params are not sent.
    return sendTo<QVBoostCommand>(delegate, &P::serviceDidFinishBoost, &P::serviceDidFinishBoostWithError, "commanders.commanders",
                                  "consume_item", qvParams(params["player_commander_id"], params["item_id"]));
}

namespace {
// The caller must pass an array; both callers get theirs from an entry required to be one.
// Elements that are not commander records are skipped, so they never count as a match.
bool listsCommander(const Value& commanders, std::int32_t id) {
    for (const auto& v : commanders.array()) {
        auto record = v.as<std::shared_ptr<QVCommanderModel>>().value_or(nullptr);
        if (record && record->commanderId == id) return true;
    }
    return false;
}

Value goneRecord(std::int32_t id) {
    auto gone = QVCommanderModel::create();
    gone->commanderId = id;
    return Value(gone);
}

// Fans out the reply with the commanders that are gone, then answers with the live commander.
void finishWithCommander(QVCommand& command, const Value& reply, Array deleted, const std::shared_ptr<QVCommanderModel>& record) {
    // With nothing gone, the reply is passed on as it came, with no empty "deleted_commanders"
    // entry. Otherwise a copy is amended, as the reply itself is const.
    if (!deleted.empty()) {
        platform::Dictionary amended = reply.dictionary();
        amended.set("deleted_commanders", Value(std::move(deleted)));
        QVServicesCommon::handleResponseWithDictionary(Value(std::move(amended)));
    } else {
        QVServicesCommon::handleResponseWithDictionary(reply);
    }
    // Runs after the fan-out, so the live commander is brought up to date from the record last.
    // When there is none, an empty Value is sent, which keeps the callback's one argument in
    // place.
    auto live = QVCommander::updateCommanderFromModel(record);
    command.communicateSuccess({live ? Value(live) : Value()});
}
}  // namespace

PLATFORM_CLASS_IMPL(QVFuseCommandersCommand, QVBlockingCommand)
std::shared_ptr<QVFuseCommandersCommand> QVFuseCommandersCommand::fuseCommandersWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                           std::int32_t first, std::int32_t second) {
    return qvInitAndSend<QVFuseCommandersCommand>(delegate, first, second);
}
void QVFuseCommandersCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t first, std::int32_t second) {
    using P = QVFuseCommandersCommandProtocol;
    initWithTarget(delegate, qvSelector(&P::serviceDidFinishFuseCommandersWithCommander), qvSelector(&P::serviceDidFinishFuseCommandersWithError),
                   "commanders.commanders", "fuse", qvParams(first, second));
    // Both ids are kept because the reply is searched for each of them to learn which commander
    // did not survive.
    firstCommanderId = first;
    secondCommanderId = second;
}

void QVFuseCommandersCommand::sendSuccessResultWithDictionary(const Value& reply) {
    // Both entries are checked before anything changes, so a malformed reply reaches neither the
    // model nor the success callback.
    auto fused = qvReplyEntry(reply, needRecord<QVCommanderModel>("fused_player_commander"));
    auto commanders = qvReplyEntry(reply, need("player_commanders", QVReplyType::Array));
    if (!fused || !commanders) {
        sendErrorResultWithReason("BAD_RESPONSE");
        return;
    }
    Array deleted;
    // The reply's list decides, not the order of the ids. Fusing 4 and 9 with a list that still
    // holds 4 marks 9 alone as gone; if the list holds neither, both are marked.
    if (!listsCommander(*commanders, firstCommanderId)) deleted.push_back(goneRecord(firstCommanderId));
    if (!listsCommander(*commanders, secondCommanderId)) deleted.push_back(goneRecord(secondCommanderId));
    finishWithCommander(*this, reply, std::move(deleted), fused->as<std::shared_ptr<QVCommanderModel>>().value_or(nullptr));
}

PLATFORM_CLASS_IMPL(QVEnhanceCommanderCommand, QVBlockingCommand)
std::shared_ptr<QVEnhanceCommanderCommand> QVEnhanceCommanderCommand::enhanceCommanderWithDelegate(
    const std::shared_ptr<platform::Object>& delegate, std::int32_t primary, const Array& secondary) {
    return qvInitAndSend<QVEnhanceCommanderCommand>(delegate, primary, secondary);
}
void QVEnhanceCommanderCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t primary, const Array& secondary) {
    using P = QVEnhanceCommanderCommandProtocol;
    initWithTarget(delegate, qvSelector(&P::serviceDidFinishEnhanceCommanderWithCommander),
                   qvSelector(&P::serviceDidFinishEnhanceCommanderWithError), "commanders.commanders", "enhance_commander",
                   qvParams(primary, secondary));
    // The primary id is not kept: the reply handler looks only for secondary commanders that have
    // vanished.
    secondaryCommanderIds = secondary;
}

void QVEnhanceCommanderCommand::sendSuccessResultWithDictionary(const Value& reply) {
    auto enhanced = qvReplyEntry(reply, needRecord<QVCommanderModel>("enhanced_player_commander"));
    auto commanders = qvReplyEntry(reply, need("player_commanders", QVReplyType::Array));
    // The towns are not read here, but a reply without them is refused as a whole, before any of
    // it is applied.
    auto towns = qvReplyEntry(reply, need("player_towns", QVReplyType::Array));
    if (!enhanced || !commanders || !towns) {
        sendErrorResultWithReason("BAD_RESPONSE");
        return;
    }
    Array deleted;
    for (const auto& idValue : secondaryCommanderIds) {
        auto id = idValue.as<std::int32_t>();
        // An id that does not read as a 32-bit integer is skipped. With secondaries 5, 6 and 8 and
        // a reply that still lists 6, the deleted records are 5 and 8.
        if (id && !listsCommander(*commanders, *id)) deleted.push_back(goneRecord(*id));
    }
    finishWithCommander(*this, reply, std::move(deleted), enhanced->as<std::shared_ptr<QVCommanderModel>>().value_or(nullptr));
}

namespace {
// An integer entry of a reply element, when it fits a commander or loot id.
std::optional<std::int32_t> idEntry(const Value& element, const char* key) {
    // The element's kind is tested before the lookup, so a wrong element, an absent key and a
    // value that is no 32-bit integer all give the same empty result.
    const Value* v = element.isDictionary() ? element.find(key) : nullptr;
    return v ? v->as<std::int32_t>() : std::nullopt;
}
}  // namespace

PLATFORM_CLASS_IMPL(QVOpenCommanderCrateCommand, QVBlockingCommand)
std::shared_ptr<QVOpenCommanderCrateCommand> QVOpenCommanderCrateCommand::openCommanderCrateWithDelegate(
    const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId, std::int32_t townId) {
    return qvInitAndSend<QVOpenCommanderCrateCommand>(delegate, itemId, townId);
}

void QVOpenCommanderCrateCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId,
                                                   std::int32_t townId) {
    using P = QVOpenCommanderCrateCommandProtocol;
    initWithTarget(delegate, qvSelector(&P::serviceDidFinishOpenCommanderCrate), qvSelector(&P::serviceDidFinishOpenCommanderCrateWithError),
                   "commanders.commanders", "open_crate", qvParams(itemId, townId));
}

void QVOpenCommanderCrateCommand::sendSuccessResultWithDictionary(const Value& reply) {
    // Must come first, because the lookups below find a new commander only after the model has
    // made it. As a result, a BAD_RESPONSE from this method does not mean the reply was left
    // unapplied.
    QVServicesCommon::handleResponseWithDictionary(reply);
    auto created = qvReplyEntry(reply, need("new_player_commanders", QVReplyType::Array));
    if (!created) {
        sendErrorResultWithReason("BAD_RESPONSE");
        return;
    }
    const std::string playerId = QVPlayerCommon::localPlayerId();
    Array commanders;
    for (const auto& element : created->array()) {
        auto commanderId = idEntry(element, "player_commander_id");
        auto commander = commanderId ? QVCommander::commanderWithId(*commanderId, playerId) : nullptr;
        // An entry without a usable id or a live commander is left out, so the answer can be
        // shorter than the reply's list.
        if (!commander) continue;
        commanders.push_back(Value(commander));
        // A prize without a loot row keeps the rarity it has.
        auto lootId = idEntry(element, "loot_id");
        // The commander is already in the answer at this point; only the rarity step is skipped.
        if (!lootId) continue;
        // For loot id 12 the clause reads "where loot_id = 12". If several rows match, the first
        // one sets the rarity; if none does, the rarity stays.
        auto rows = QVStaticObject::getAllObjectsByClassWithWhereClause<QVLootStaticObject>("where loot_id = " + std::to_string(*lootId));
        if (!rows.empty()) commander->setRarity(rows.front()->rarity());
    }
    // The whole list is one argument, matching the callback's single array. An empty list is still
    // reported as a success.
    communicateSuccess({Value(std::move(commanders))});
}
