/*
 * Declares the commander commands, each beside the protocol its delegate implements. A static
 * factory takes the delegate and the call's values and returns the command; the reply later ends
 * in one of the protocol's two operations, one for success and one for an error reason. The gear
 * and boost commands describe their reply handling with a recipe, whereas dismissing, fusing and
 * enhancing override sendSuccessResultWithDictionary and keep the ids they need as fields.
 */
#pragma once
// Commander commands: dismissal, gear upgrades and boosts.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/commands/QVCatalogueCommand.h"
#include "game/model/QVCommanderModel.h"

// The operations have empty bodies, so a delegate overrides just those it cares about.
struct QVDismissCommanderCommandProtocol {
    virtual ~QVDismissCommanderCommandProtocol() = default;
    virtual void serviceDidFinishDismissCommander() {}
    virtual void serviceDidFinishDismissCommanderWithError(const std::string& /*reason*/) {}
};

// A commander still assigned to a town and an army is not removed; otherwise the model hears
// that the commander is gone.
class QVDismissCommanderCommand : public QVBlockingCommand {
    PLATFORM_CLASS(QVDismissCommanderCommand)
public:
    // The command comes back already sent, so changing its fields afterwards does not alter the
    // call's parameters.
    static std::shared_ptr<QVDismissCommanderCommand> dismissCommanderWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                   std::int32_t commanderId);
    // Sets the target, the call and commanderId but does not send; a caller using it directly must
    // call send() afterwards.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t commanderId);
    // Reports "BAD_RESPONSE" when the reply has no commander list and "COMMANDER_DISMISS_FAILED"
    // when the commander is still assigned; in both cases the model is not touched.
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    // Zero until initWithDelegate sets it; the reply handler matches returned records against it.
    std::int32_t commanderId = 0;
};

struct QVUpgradeCommanderGearLevelCommandProtocol {
    virtual ~QVUpgradeCommanderGearLevelCommandProtocol() = default;
    // Receives the whole reply after the model has been updated from it; the value may be null.
    virtual void serviceDidFinishUpgradeCommanderGearLevelWithDict(const platform::Value& /*reply*/) {}
    virtual void serviceDidFinishUpgradeCommanderGearLevelWithError(const std::string& /*reason*/) {}
};

class QVUpgradeCommanderGearLevelCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVUpgradeCommanderGearLevelCommand)
public:
    static std::shared_ptr<QVUpgradeCommanderGearLevelCommand> upgradeCommanderGearLevelWithDelegate(
        const std::shared_ptr<platform::Object>& delegate, std::int32_t commanderGearId);
    // The definition holds a function-local static, so every instance shares one recipe and must
    // treat it as read-only.
    const QVReplyRecipe& recipe() const override;
};

struct QVUpgradeCommanderGearRankCommandProtocol {
    virtual ~QVUpgradeCommanderGearRankCommandProtocol() = default;
    virtual void serviceDidFinishUpgradeCommanderGearRankWithDict(const platform::Value& /*reply*/) {}
    virtual void serviceDidFinishUpgradeCommanderGearRankWithError(const std::string& /*reason*/) {}
};

class QVUpgradeCommanderGearRankCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVUpgradeCommanderGearRankCommand)
public:
    // The quantity travels as the second parameter, after the gear id.
    static std::shared_ptr<QVUpgradeCommanderGearRankCommand> upgradeCommanderGearRankWithDelegate(
        const std::shared_ptr<platform::Object>& delegate, std::int32_t commanderGearId, std::int32_t itemQuantity);
    const QVReplyRecipe& recipe() const override;
};

struct QVBoostCommandProtocol {
    virtual ~QVBoostCommandProtocol() = default;
    virtual void serviceDidFinishBoost(const platform::Value& /*reply*/) {}
    // The reason is a string code such as "BAD_RESPONSE", not text worded for the player.
    virtual void serviceDidFinishBoostWithError(const std::string& /*reason*/) {}
};

class QVBoostCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVBoostCommand)
public:
    // `params` holds "player_commander_id" and "item_id", sent unchanged.
    static std::shared_ptr<QVBoostCommand> boostWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& params);
    // Selects base handling, so the reply goes to QVBlockingCommand's own
    // sendSuccessResultWithDictionary.
    const QVReplyRecipe& recipe() const override;
};

// The live commanders, reached through the game when they exist: the live commander updated from
// a record (until then the record itself stands in).
struct QVCommanderHost {
    // Returned by reference, so the updater can be installed by assigning to the result. Test it
    // before calling: an empty std::function throws when invoked.
    static std::function<platform::ObjectPtr(const std::shared_ptr<QVCommanderModel>&)>& updateCommanderFromModel();
};

struct QVFuseCommandersCommandProtocol {
    virtual ~QVFuseCommandersCommandProtocol() = default;
    // The commander arrives as a generic Value, so the delegate has to check its type before using
    // it as a record.
    virtual void serviceDidFinishFuseCommandersWithCommander(const platform::Value& /*commander*/) {}
    virtual void serviceDidFinishFuseCommandersWithError(const std::string& /*reason*/) {}
};

// Two commanders become one; those the reply no longer lists leave the model.
class QVFuseCommandersCommand : public QVBlockingCommand {
    PLATFORM_CLASS(QVFuseCommandersCommand)
public:
    static std::shared_ptr<QVFuseCommandersCommand> fuseCommandersWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                               std::int32_t firstCommanderId, std::int32_t secondCommanderId);
    // This class derives from QVBlockingCommand directly, so no recipe is consulted and the reply
    // is handled by this override.
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    std::int32_t firstCommanderId = 0;
    std::int32_t secondCommanderId = 0;
};

struct QVEnhanceCommanderCommandProtocol {
    virtual ~QVEnhanceCommanderCommandProtocol() = default;
    virtual void serviceDidFinishEnhanceCommanderWithCommander(const platform::Value& /*commander*/) {}
    virtual void serviceDidFinishEnhanceCommanderWithError(const std::string& /*reason*/) {}
};

class QVEnhanceCommanderCommand : public QVBlockingCommand {
    PLATFORM_CLASS(QVEnhanceCommanderCommand)
public:
    // One primary commander is given by id, the others as a list of ids.
    static std::shared_ptr<QVEnhanceCommanderCommand> enhanceCommanderWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                   std::int32_t primaryCommanderId,
                                                                                   const platform::Array& secondaryCommanderIds);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    // Held by value, so the command does not depend on the caller's list staying alive.
    platform::Array secondaryCommanderIds;
};
