/*
 * Declares the commands for items, rewards and purchases together with the delegate interfaces
 * that receive their results. Each command has a protocol struct whose success callback takes what
 * the command's recipe, or its own reply handling, hands out. A static factory returns a command
 * that has already been sent; where a class also offers initWithDelegate, a caller can set the
 * command up first and send it later. When a reply arrives, sendSuccessResultWithDictionary works
 * through it, guided by recipe() unless the class handles the reply itself. Delegates are passed
 * as platform::Object, so the compiler does not check that one implements the matching protocol.
 */
#pragma once
// Item, reward and commerce commands.
#include <cstdint>
#include <memory>
#include <string>

#include "game/commands/QVCatalogueCommand.h"
#include "game/records/QVItem.h"

// The callbacks have empty bodies, so a delegate overrides just those it cares about; an error
// callback left alone drops the reason silently. The other protocols below work the same way.
struct QVConsumePlayerItemCommandProtocol {
    virtual ~QVConsumePlayerItemCommandProtocol() = default;
    virtual void serviceDidFinishConsumePlayerItem() {}
    virtual void serviceDidFinishConsumePlayerItemWithError(const std::string& /*reason*/) {}
};

// The template argument chooses the base, QVBlockingCommand or QVCommand. The PLATFORM_CLASS_IMPL
// line in the source file has to name the same one.
class QVConsumePlayerItemCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVConsumePlayerItemCommand)
public:
    // The request is sent before this returns, and the class declares no initWithDelegate for
    // preparing one in advance.
    static std::shared_ptr<QVConsumePlayerItemCommand> consumePlayerItemWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId);
    // The body comes from the QV_COMMAND_RECIPE line in the source file, as it does for the other
    // commands. It returns a reference, so the recipe has to outlive the call.
    const QVReplyRecipe& recipe() const override;
    // Overridden just to log the reply; the inherited handler still does the work.
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
};

struct QVConsumeTownItemCommandProtocol {
    virtual ~QVConsumeTownItemCommandProtocol() = default;
    virtual void serviceDidFinishConsumeTownItem() {}
    virtual void serviceDidFinishConsumeTownItemWithError(const std::string& /*reason*/) {}
};

class QVConsumeTownItemCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVConsumeTownItemCommand)
public:
    // Mind the order: the town id comes first, unlike the player version, which takes the item id
    // alone.
    static std::shared_ptr<QVConsumeTownItemCommand> consumeTownItemWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t townId, std::int32_t itemId);
    const QVReplyRecipe& recipe() const override;
};

struct QVGrantBuffCommandProtocol {
    virtual ~QVGrantBuffCommandProtocol() = default;
    // Carries no details of the buff, so it is a plain signal that the call succeeded.
    virtual void serviceDidFinishGrantBuff() {}
    virtual void serviceDidFinishGrantBuffWithError(const std::string& /*reason*/) {}
};

class QVGrantBuffCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVGrantBuffCommand)
public:
    // Does the same set-up as initWithDelegate and sends the command at once.
    static std::shared_ptr<QVGrantBuffCommand> grantBuffWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId);
    const QVReplyRecipe& recipe() const override;
};

struct QVOpenItemCrateCommandProtocol {
    virtual ~QVOpenItemCrateCommandProtocol() = default;
    // The value is the new_player_items array, which the recipe requires, and not the whole reply.
    virtual void serviceDidFinishOpenItemCrate(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishOpenItemCrateWithError(const std::string& /*reason*/) {}
};

class QVOpenItemCrateCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVOpenItemCrateCommand)
public:
    // The amount covers several openings of the same item in one request, so one callback answers
    // for them together.
    static std::shared_ptr<QVOpenItemCrateCommand> openItemCrateWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId, std::int32_t amount);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId, std::int32_t amount);
    const QVReplyRecipe& recipe() const override;
};

struct QVOpenResourcePackCommandProtocol {
    virtual ~QVOpenResourcePackCommandProtocol() = default;
    // Comes only after the reply was found to hold a player_resource_rewards dictionary. The
    // rewards are not passed along, so a delegate that wants to show them needs another source.
    virtual void serviceDidFinishOpenResourcePack() {}
    // A reply without the rewards dictionary is reported with the reason BAD_RESPONSE.
    virtual void serviceDidFinishOpenResourcePackWithError(const std::string& /*reason*/) {}
};

class QVOpenResourcePackCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVOpenResourcePackCommand)
public:
    static std::shared_ptr<QVOpenResourcePackCommand> openResourcePackWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId);
    const QVReplyRecipe& recipe() const override;
    // Does its own check of the reply, so adding entries to the recipe alone would not change what
    // the delegate receives.
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
};

struct QVGoalGetGoalsCommandProtocol {
    virtual ~QVGoalGetGoalsCommandProtocol() = default;
    // Delivers no goals; it only marks the moment when the reply has been dealt with.
    virtual void serviceDidFinishGetGoals() {}
    virtual void serviceDidFinishGetGoalsWithError(const std::string& /*reason*/) {}
};

// Uses the QVCommand base, while the command that claims a goal's reward uses QVBlockingCommand.
class QVGoalGetGoalsCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVGoalGetGoalsCommand)
public:
    static std::shared_ptr<QVGoalGetGoalsCommand> getGoalsWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVGoalClaimRewardCommandProtocol {
    virtual ~QVGoalClaimRewardCommandProtocol() = default;
    // The reward is not passed here, in contrast to the daily reward callback below.
    virtual void serviceDidFinishClaimReward() {}
    virtual void serviceDidFinishClaimRewardWithError(const std::string& /*reason*/) {}
};

class QVGoalClaimRewardCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVGoalClaimRewardCommand)
public:
    static std::shared_ptr<QVGoalClaimRewardCommand> claimRewardWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t goalId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t goalId);
    const QVReplyRecipe& recipe() const override;
};

struct QVClaimDailyRewardCommandProtocol {
    virtual ~QVClaimDailyRewardCommandProtocol() = default;
    // The value is the daily_rewarded_items entry. The model has already received the reply by
    // then, so the delegate should not add the items a second time.
    virtual void serviceDidFinishClaimDailyReward(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishClaimDailyRewardWithError(const std::string& /*reason*/) {}
};

class QVClaimDailyRewardCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVClaimDailyRewardCommand)
public:
    static std::shared_ptr<QVClaimDailyRewardCommand> claimDailyRewardWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
    // Adds a log line ahead of the inherited handling and changes neither the reply nor the
    // result.
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
};

struct QVClaimRandomTimedRewardCommandProtocol {
    virtual ~QVClaimRandomTimedRewardCommandProtocol() = default;
    // The recipe asks for no fan-out, so a delegate should take the reward from this value and not
    // count on the model having been updated by the reply.
    virtual void serviceDidFinishClaimRandomTimedReward(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishClaimRandomTimedRewardWithError(const std::string& /*reason*/) {}
};

// Differs from the daily reward command in two ways: it is based on QVCommand, and its reply is
// not fanned out.
class QVClaimRandomTimedRewardCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVClaimRandomTimedRewardCommand)
public:
    static std::shared_ptr<QVClaimRandomTimedRewardCommand> claimRandomTimedRewardWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVValidateIAPProductIdCommandProtocol {
    virtual ~QVValidateIAPProductIdCommandProtocol() = default;
    // The value is the entire reply, so the delegate has to read the answer about the product from
    // it.
    virtual void serviceDidFinishValidatingIAPProductId(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishValidatingIAPProductIdWithError(const std::string& /*reason*/) {}
};

class QVValidateIAPProductIdCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVValidateIAPProductIdCommand)
public:
    // The key is a platform::Value, so the signature does not fix whether it holds text or a
    // number.
    static std::shared_ptr<QVValidateIAPProductIdCommand> validateIAPProductIdWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& productKey);
    const QVReplyRecipe& recipe() const override;
};

struct QVGetAvailableBundlesCommandProtocol {
    virtual ~QVGetAvailableBundlesCommandProtocol() = default;
    // The first value is the whole reply and the second its available_bundles entry. That entry is
    // optional, so check the second value before reading it as an array.
    virtual void serviceDidFinishGetAvailableBundles(const platform::Value& /*reply*/, const platform::Value& /*bundles*/) {}
    virtual void serviceDidFinishGetAvailableBundlesWithError(const std::string& /*reason*/) {}
};

class QVGetAvailableBundlesCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVGetAvailableBundlesCommand)
public:
    static std::shared_ptr<QVGetAvailableBundlesCommand> getAvailableBundlesWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVGetSalesInfoCommandProtocol {
    virtual ~QVGetSalesInfoCommandProtocol() = default;
    // The value is the sale_info dictionary; the recipe requires it, so this callback does not
    // stand for a reply without sale data.
    virtual void serviceDidFinishGetSalesInfo(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishGetSalesInfoWithError(const std::string& /*reason*/) {}
};

class QVGetSalesInfoCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVGetSalesInfoCommand)
public:
    static std::shared_ptr<QVGetSalesInfoCommand> getSalesInfoWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVGetXPromoDetailsCommandProtocol {
    virtual ~QVGetXPromoDetailsCommandProtocol() = default;
    // The value is the xpromo_detail dictionary taken out of the reply. The callback is used only
    // when that entry exists and is a dictionary.
    virtual void serviceDidFinishGetXPromoDetails(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishGetXPromoDetailsWithError(const std::string& /*reason*/) {}
};

class QVGetXPromoDetailsCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVGetXPromoDetailsCommand)
public:
    static std::shared_ptr<QVGetXPromoDetailsCommand> getXPromoDetailsWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
    // Picks the callback's argument itself, because the recipe of this command lists no entries.
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
};

struct QVPurchaseItemCommandProtocol {
    virtual ~QVPurchaseItemCommandProtocol() = default;
    // The item is the record made from the reply's player_item entry, so the delegate need not
    // parse it.
    virtual void serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>& /*item*/) {}
    virtual void serviceDidFinishPurchaseItemWithError(const std::string& /*reason*/) {}
};

class QVPurchaseItemCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVPurchaseItemCommand)
public:
    static std::shared_ptr<QVPurchaseItemCommand> purchaseItemWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                           std::int32_t itemType, std::int32_t quantity);
    // Sets up the purchase without sending it and also fills the two fields below; calling it
    // again overwrites them.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemType, std::int32_t quantity);
    const QVReplyRecipe& recipe() const override;
    // What initWithDelegate was last asked to buy, with both fields 0 before that. The request is
    // built from the arguments and not from these fields, so changing them later does not alter
    // the order.
    std::int32_t itemType = 0;
    std::int32_t quantity = 0;
};
// A store purchase to redeem: what the receipt holds (the commerce receipt passes these in).
struct QVRedeemReceipt {
    // The fields happen to be declared in the order in which they are sent, but
    // redeemIAPWithDelegate sets that order, so moving a field here does not change the request.
    std::string transactionReceipt;
    // 64 bits wide, unlike the 32-bit amounts of the crate and purchase commands, so do not pass
    // it through one of those without a range check.
    std::int64_t productAmount = 0;
    std::string productIdentifier;
    std::string transactionIdentifier;
    platform::Date transactionDate;
};

struct QVRedeemIAPCommandProtocol {
    virtual ~QVRedeemIAPCommandProtocol() = default;
    // Tells the delegate that the redeem call succeeded, without saying what was credited.
    virtual void serviceDidFinishRedeemIAP() {}
    virtual void serviceDidFinishRedeemIAPWithError(const std::string& /*reason*/) {}
};

class QVRedeemIAPCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVRedeemIAPCommand)
public:
    // The validation data is appended only when there is some.
    static std::shared_ptr<QVRedeemIAPCommand> redeemIAPWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                     const QVRedeemReceipt& receipt, const platform::Value& validationData);
    const QVReplyRecipe& recipe() const override;
};
