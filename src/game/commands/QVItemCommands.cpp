/*
 * Sends the game's requests for using, opening, buying and claiming items, for goals, bundles,
 * sales and promotions, and for store purchases. Each command pairs a factory with a reply recipe:
 * the factory joins a delegate, its success and error callbacks, a service name, a method name and
 * positional parameters into one request, and the recipe says which reply entries feed the success
 * callback. Factories that use initAndSend go through the command's own initWithDelegate, while
 * those that use sendTo give the request details directly. Four commands override
 * sendSuccessResultWithDictionary: two log and then run the inherited handling, and two replace
 * it.
 */
#include "game/commands/QVItemCommands.h"

#include "platform/Log.h"

#include "platform/ClassInfo.h"

using platform::Value;
using namespace qvreply;

// The second argument names the same base that the header gives to QVCatalogueCommand, so change
// both together. The fanOutOnly recipe lists no entries, which fits a success callback without
// parameters.
PLATFORM_CLASS_IMPL(QVConsumePlayerItemCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVConsumePlayerItemCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVConsumePlayerItemCommand> QVConsumePlayerItemCommand::consumePlayerItemWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId) {
    // This command declares no initWithDelegate, so sendTo gets the whole request here. Parameters
    // travel as a positional list: item 42 goes out as [42].
    return sendTo<QVConsumePlayerItemCommand>(delegate, &QVConsumePlayerItemCommandProtocol::serviceDidFinishConsumePlayerItem, &QVConsumePlayerItemCommandProtocol::serviceDidFinishConsumePlayerItemWithError, "players.players", "consume_item", qvParams(itemId));
}

// The reply passes through unchanged. Without the inherited call at the end, nothing in this
// override would reach the delegate.
void QVConsumePlayerItemCommand::sendSuccessResultWithDictionary(const platform::Value& reply) {
    // The temporary string from debugDescription() lives until the end of this statement, so the
    // c_str() pointer stays valid during the call.
    platform::logInfo("immune! : %s", reply.debugDescription().c_str());
    QVCatalogueCommand::sendSuccessResultWithDictionary(reply);
}

PLATFORM_CLASS_IMPL(QVConsumeTownItemCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVConsumeTownItemCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVConsumeTownItemCommand> QVConsumeTownItemCommand::consumeTownItemWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t townId, std::int32_t itemId) {
    // Town comes before item: town 3 and item 42 go out as [3, 42]. Both are 32-bit integers, so
    // swapping them would still compile but name the wrong town and item.
    return sendTo<QVConsumeTownItemCommand>(delegate, &QVConsumeTownItemCommandProtocol::serviceDidFinishConsumeTownItem, &QVConsumeTownItemCommandProtocol::serviceDidFinishConsumeTownItemWithError, "towns.towns", "consume_item", qvParams(townId, itemId));
}

PLATFORM_CLASS_IMPL(QVGrantBuffCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVGrantBuffCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVGrantBuffCommand> QVGrantBuffCommand::grantBuffWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId) {
    // The arguments after the delegate are those of initWithDelegate below, so the two signatures
    // have to stay in step.
    return initAndSend<QVGrantBuffCommand>(delegate, itemId);
}
void QVGrantBuffCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId) {
    initWithDelegateAndCall(delegate, &QVGrantBuffCommandProtocol::serviceDidFinishGrantBuff, &QVGrantBuffCommandProtocol::serviceDidFinishGrantBuffWithError, "items.items", "grant_buff", qvParams(itemId));
}

// The one required entry, new_player_items as an array, supplies the single Value that the success
// callback takes. Adding or removing an entry means changing the callback's parameters too.
PLATFORM_CLASS_IMPL(QVOpenItemCrateCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVOpenItemCrateCommand, QVReplyRecipe::fanOutThen({need("new_player_items", QVReplyType::Array)}))
std::shared_ptr<QVOpenItemCrateCommand> QVOpenItemCrateCommand::openItemCrateWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId, std::int32_t amount) {
    return initAndSend<QVOpenItemCrateCommand>(delegate, itemId, amount);
}
void QVOpenItemCrateCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId, std::int32_t amount) {
    // The item comes first, then the amount: opening 5 of item 42 goes out as [42, 5].
    initWithDelegateAndCall(delegate, &QVOpenItemCrateCommandProtocol::serviceDidFinishOpenItemCrate, &QVOpenItemCrateCommandProtocol::serviceDidFinishOpenItemCrateWithError, "items.items", "open_crate", qvParams(itemId, amount));
}

// Both entry lists are empty, so the recipe itself asks for nothing from the reply. The check for
// player_resource_rewards sits in the override below.
PLATFORM_CLASS_IMPL(QVOpenResourcePackCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVOpenResourcePackCommand, QVReplyRecipe{qvservicetype::kOrdinary, {}, {}, false})
std::shared_ptr<QVOpenResourcePackCommand> QVOpenResourcePackCommand::openResourcePackWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId) {
    return initAndSend<QVOpenResourcePackCommand>(delegate, itemId);
}
void QVOpenResourcePackCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId) {
    initWithDelegateAndCall(delegate, &QVOpenResourcePackCommandProtocol::serviceDidFinishOpenResourcePack, &QVOpenResourcePackCommandProtocol::serviceDidFinishOpenResourcePackWithError, "resourcepacks.resourcepacks", "open_resource_pack", qvParams(itemId));
}

// Replaces the inherited handling instead of extending it, so it has to pass the reply on, check
// it and inform the delegate by itself.
void QVOpenResourcePackCommand::sendSuccessResultWithDictionary(const Value& reply) {
    // Runs before the check, so the shared handler gets the reply even when the rewards entry is
    // missing and the command then reports an error.
    QVServicesCommon::handleResponseWithDictionary(reply);
    // Only the presence of a fitting entry is tested; the rewards found are not passed to the
    // delegate.
    if (!qvReplyEntry(reply, need("player_resource_rewards", QVReplyType::Dictionary))) {
        sendErrorResultWithReason("BAD_RESPONSE");
        // Without this return, a bad reply would be reported as an error and then as a success
        // too.
        return;
    }
    // The empty list matches serviceDidFinishOpenResourcePack, which takes no arguments.
    communicateSuccess({});
}

// Based on QVCommand, not QVBlockingCommand, as are the random timed reward, bundles, sales and
// promo commands.
PLATFORM_CLASS_IMPL(QVGoalGetGoalsCommand, QVCommand)
QV_COMMAND_RECIPE(QVGoalGetGoalsCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVGoalGetGoalsCommand> QVGoalGetGoalsCommand::getGoalsWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVGoalGetGoalsCommand>(delegate);
}
void QVGoalGetGoalsCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    initWithDelegateAndCall(delegate, &QVGoalGetGoalsCommandProtocol::serviceDidFinishGetGoals, &QVGoalGetGoalsCommandProtocol::serviceDidFinishGetGoalsWithError, "goals.goals", "get_goals", qvParams());
}

PLATFORM_CLASS_IMPL(QVGoalClaimRewardCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVGoalClaimRewardCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVGoalClaimRewardCommand> QVGoalClaimRewardCommand::claimRewardWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t goalId) {
    return initAndSend<QVGoalClaimRewardCommand>(delegate, goalId);
}
void QVGoalClaimRewardCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t goalId) {
    // Shares the goals.goals service with get_goals; the method name and the goal id in the list
    // tell the two requests apart.
    initWithDelegateAndCall(delegate, &QVGoalClaimRewardCommandProtocol::serviceDidFinishClaimReward, &QVGoalClaimRewardCommandProtocol::serviceDidFinishClaimRewardWithError, "goals.goals", "claim_reward", qvParams(goalId));
}

PLATFORM_CLASS_IMPL(QVClaimDailyRewardCommand, QVBlockingCommand)
// The reply reaches the model before the calendar: the granted stacks it carries are held at once,
// not only from the next sync on.
QV_COMMAND_RECIPE(QVClaimDailyRewardCommand, QVReplyRecipe::fanOutThen({plain("daily_rewarded_items")}))
std::shared_ptr<QVClaimDailyRewardCommand> QVClaimDailyRewardCommand::claimDailyRewardWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVClaimDailyRewardCommand>(delegate);
}
void QVClaimDailyRewardCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // Nothing identifies a day or a reward in the request: the parameter list is empty, and what
    // was granted is learned from the reply.
    initWithDelegateAndCall(delegate, &QVClaimDailyRewardCommandProtocol::serviceDidFinishClaimDailyReward, &QVClaimDailyRewardCommandProtocol::serviceDidFinishClaimDailyRewardWithError, "rewards.rewards", "claim_daily_reward", qvParams());
}

// Logs first and then leaves the recipe work to the inherited handler, so the order described
// above for model and calendar is kept.
void QVClaimDailyRewardCommand::sendSuccessResultWithDictionary(const platform::Value& reply) {
    platform::logInfo("Claim Daily Reward: %s", reply.debugDescription().c_str());
    QVCatalogueCommand::sendSuccessResultWithDictionary(reply);
}

// The one recipe here built with noFanOut. Its entry still feeds the Value that the callback
// takes, but unlike fanOutThen it does not ask for the reply to be spread to the model first.
PLATFORM_CLASS_IMPL(QVClaimRandomTimedRewardCommand, QVCommand)
QV_COMMAND_RECIPE(QVClaimRandomTimedRewardCommand, QVReplyRecipe::noFanOut({QVReplyEntry{"", QVReplyType::Dictionary, nullptr, true}}))
std::shared_ptr<QVClaimRandomTimedRewardCommand> QVClaimRandomTimedRewardCommand::claimRandomTimedRewardWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVClaimRandomTimedRewardCommand>(delegate);
}
void QVClaimRandomTimedRewardCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    initWithDelegateAndCall(delegate, &QVClaimRandomTimedRewardCommandProtocol::serviceDidFinishClaimRandomTimedReward, &QVClaimRandomTimedRewardCommandProtocol::serviceDidFinishClaimRandomTimedRewardWithError, "rewards.rewards", "claim_random_timed_reward", qvParams());
}

// whole() hands the entire reply to the callback instead of one named entry.
PLATFORM_CLASS_IMPL(QVValidateIAPProductIdCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVValidateIAPProductIdCommand, QVReplyRecipe::fanOutThen({whole()}))
std::shared_ptr<QVValidateIAPProductIdCommand> QVValidateIAPProductIdCommand::validateIAPProductIdWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& productKey) {
    // The product key is already a platform::Value, so it goes into the list as the caller gave
    // it, as the single parameter.
    return sendTo<QVValidateIAPProductIdCommand>(delegate, &QVValidateIAPProductIdCommandProtocol::serviceDidFinishValidatingIAPProductId, &QVValidateIAPProductIdCommandProtocol::serviceDidFinishValidatingIAPProductIdWithError, "iap.purchase", "check_can_buy_iap_item", qvParams(productKey));
}

// Two entries for two callback parameters, in the same order: whole() gives the reply and opt()
// gives the bundles. The array is optional, so a reply without it still counts as a success under
// this recipe.
PLATFORM_CLASS_IMPL(QVGetAvailableBundlesCommand, QVCommand)
QV_COMMAND_RECIPE(QVGetAvailableBundlesCommand, QVReplyRecipe::fanOutThen({whole(), opt("available_bundles", QVReplyType::Array)}))
std::shared_ptr<QVGetAvailableBundlesCommand> QVGetAvailableBundlesCommand::getAvailableBundlesWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return sendTo<QVGetAvailableBundlesCommand>(delegate, &QVGetAvailableBundlesCommandProtocol::serviceDidFinishGetAvailableBundles, &QVGetAvailableBundlesCommandProtocol::serviceDidFinishGetAvailableBundlesWithError, "iap.bundles", "get_available_bundles", qvParams());
}

// The recipe is written out in full, with sale_info required as a dictionary in both lists. The
// lists are separate, so a new name or type for the entry has to be entered twice.
PLATFORM_CLASS_IMPL(QVGetSalesInfoCommand, QVCommand)
QV_COMMAND_RECIPE(QVGetSalesInfoCommand, QVReplyRecipe{qvservicetype::kOrdinary, {need("sale_info", QVReplyType::Dictionary)}, {need("sale_info", QVReplyType::Dictionary)}, false})
std::shared_ptr<QVGetSalesInfoCommand> QVGetSalesInfoCommand::getSalesInfoWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // The request goes to start.game, and it uses qvNoParams() where the other commands without
    // arguments use an empty qvParams().
    return sendTo<QVGetSalesInfoCommand>(delegate, &QVGetSalesInfoCommandProtocol::serviceDidFinishGetSalesInfo, &QVGetSalesInfoCommandProtocol::serviceDidFinishGetSalesInfoWithError, "start.game", "get_sales_info", qvNoParams());
}

// The recipe has no entries although the success callback takes a Value; the override below looks
// that value up and supplies it.
PLATFORM_CLASS_IMPL(QVGetXPromoDetailsCommand, QVCommand)
QV_COMMAND_RECIPE(QVGetXPromoDetailsCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVGetXPromoDetailsCommand> QVGetXPromoDetailsCommand::getXPromoDetailsWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return sendTo<QVGetXPromoDetailsCommand>(delegate, &QVGetXPromoDetailsCommandProtocol::serviceDidFinishGetXPromoDetails, &QVGetXPromoDetailsCommandProtocol::serviceDidFinishGetXPromoDetailsWithError, "promos.xpromos", "get_xpromo_details", qvParams());
}

void QVGetXPromoDetailsCommand::sendSuccessResultWithDictionary(const Value& reply) {
    // The inherited handler is not called here, so this line is what passes the reply on. It runs
    // whatever the promo entry turns out to hold.
    QVServicesCommon::handleResponseWithDictionary(reply);
    const Value* detail = reply.find("xpromo_detail");
    // The null test has to come first, because isDictionary() is called through the pointer. The
    // delegate gets the inner dictionary, not the whole reply; with the key absent or holding an
    // array, communicateSuccess is not called.
    if (detail && detail->isDictionary()) communicateSuccess({*detail});
}

// needRecord<QVItem> makes the callback argument a QVItem built from player_item, where the other
// recipes hand over plain Values.
PLATFORM_CLASS_IMPL(QVPurchaseItemCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVPurchaseItemCommand, QVReplyRecipe::fanOutThen({needRecord<QVItem>("player_item")}))
std::shared_ptr<QVPurchaseItemCommand> QVPurchaseItemCommand::purchaseItemWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                       std::int32_t type, std::int32_t amount) {
    return initAndSend<QVPurchaseItemCommand>(delegate, type, amount);
}
// The parameters are called type and amount, which keeps the fields itemType and quantity visible.
// With the header's parameter names, the assignments below would set each parameter to itself and
// leave the fields at 0.
void QVPurchaseItemCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t type, std::int32_t amount) {
    using P = QVPurchaseItemCommandProtocol;
    initWithTarget(delegate, qvSelector(&P::serviceDidFinishPurchaseItemWithResult), qvSelector(&P::serviceDidFinishPurchaseItemWithError),
                   "items.items", "buy", qvParams(type, amount));
    // Records what was ordered: buying 3 of type 7 sends [7, 3] and leaves itemType at 7 and
    // quantity at 3.
    itemType = type;
    quantity = amount;
}

PLATFORM_CLASS_IMPL(QVRedeemIAPCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVRedeemIAPCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVRedeemIAPCommand> QVRedeemIAPCommand::redeemIAPWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                             const QVRedeemReceipt& r, const Value& validationData) {
    // Five values in a fixed order: receipt, amount, product id, transaction id, date. The
    // receiving side has only the position to tell them apart.
    Value params = qvParams(r.transactionReceipt, Value(r.productAmount), r.productIdentifier, r.transactionIdentifier, Value(r.transactionDate));
    // The list has five elements, or six when validation data is given. A null is left out instead
    // of being sent as a placeholder, and the append has to happen before sendTo takes the list.
    if (!validationData.isNull()) params.mutableArray().push_back(validationData);
    return sendTo<QVRedeemIAPCommand>(delegate, &QVRedeemIAPCommandProtocol::serviceDidFinishRedeemIAP,
                                      &QVRedeemIAPCommandProtocol::serviceDidFinishRedeemIAPWithError, "iap.purchase", "redeem_ios", params);
}
