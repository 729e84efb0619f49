#pragma once
// Commander commands: crates, fusion, enhancement, dismissal, gear upgrades and boosts. They sit
// with the live commanders, not with the other commands, because their replies answer with them.
#include <cstdint>
#include <memory>
#include <string>

#include "game/commands/QVCatalogueCommand.h"
#include "game/model/QVCommander.h"
#include "game/records/QVCommanderModel.h"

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
    static std::shared_ptr<QVDismissCommanderCommand> dismissCommanderWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                   std::int32_t commanderId);
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t commanderId);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    std::int32_t commanderId = 0;
};

struct QVUpgradeCommanderGearLevelCommandProtocol {
    virtual ~QVUpgradeCommanderGearLevelCommandProtocol() = default;
    virtual void serviceDidFinishUpgradeCommanderGearLevelWithDict(const platform::Value& /*reply*/) {}
    virtual void serviceDidFinishUpgradeCommanderGearLevelWithError(const std::string& /*reason*/) {}
};

class QVUpgradeCommanderGearLevelCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVUpgradeCommanderGearLevelCommand)
public:
    static std::shared_ptr<QVUpgradeCommanderGearLevelCommand> upgradeCommanderGearLevelWithDelegate(
        const std::shared_ptr<platform::Object>& delegate, std::int32_t commanderGearId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t gearId);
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
    static std::shared_ptr<QVUpgradeCommanderGearRankCommand> upgradeCommanderGearRankWithDelegate(
        const std::shared_ptr<platform::Object>& delegate, std::int32_t commanderGearId, std::int32_t itemQuantity);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t gearId, std::int32_t quantity);
    const QVReplyRecipe& recipe() const override;
};

struct QVBoostCommandProtocol {
    virtual ~QVBoostCommandProtocol() = default;
    virtual void serviceDidFinishBoost(const platform::Value& /*reply*/) {}
    virtual void serviceDidFinishBoostWithError(const std::string& /*reason*/) {}
};

class QVBoostCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVBoostCommand)
public:
    // `params` holds "player_commander_id" and "item_id", sent unchanged.
    static std::shared_ptr<QVBoostCommand> boostWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& params);
    const QVReplyRecipe& recipe() const override;
};

struct QVOpenCommanderCrateCommandProtocol {
    virtual ~QVOpenCommanderCrateCommandProtocol() = default;
    // The live commanders the crate gave (`QVCommander` objects), in the reply's order.
    virtual void serviceDidFinishOpenCommanderCrate(const platform::Array& /*commanders*/) {}
    virtual void serviceDidFinishOpenCommanderCrateWithError(const std::string& /*reason*/) {}
};

// The model makes the new commanders from the reply; the command then finds them among the live
// ones and gives each the rarity of its loot row.
class QVOpenCommanderCrateCommand : public QVBlockingCommand {
    PLATFORM_CLASS(QVOpenCommanderCrateCommand)
public:
    static std::shared_ptr<QVOpenCommanderCrateCommand> openCommanderCrateWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                       std::int32_t itemId, std::int32_t townId);
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId, std::int32_t townId);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
};

struct QVFuseCommandersCommandProtocol {
    virtual ~QVFuseCommandersCommandProtocol() = default;
    virtual void serviceDidFinishFuseCommandersWithCommander(const std::shared_ptr<QVCommander>& /*commander*/) {}
    virtual void serviceDidFinishFuseCommandersWithError(const std::string& /*reason*/) {}
};

// Two commanders become one; those the reply no longer lists leave the model.
class QVFuseCommandersCommand : public QVBlockingCommand {
    PLATFORM_CLASS(QVFuseCommandersCommand)
public:
    static std::shared_ptr<QVFuseCommandersCommand> fuseCommandersWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                               std::int32_t firstCommanderId, std::int32_t secondCommanderId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t firstCommanderId, std::int32_t secondCommanderId);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    std::int32_t firstCommanderId = 0;
    std::int32_t secondCommanderId = 0;
};

struct QVEnhanceCommanderCommandProtocol {
    virtual ~QVEnhanceCommanderCommandProtocol() = default;
    virtual void serviceDidFinishEnhanceCommanderWithCommander(const std::shared_ptr<QVCommander>& /*commander*/) {}
    virtual void serviceDidFinishEnhanceCommanderWithError(const std::string& /*reason*/) {}
};

class QVEnhanceCommanderCommand : public QVBlockingCommand {
    PLATFORM_CLASS(QVEnhanceCommanderCommand)
public:
    static std::shared_ptr<QVEnhanceCommanderCommand> enhanceCommanderWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                   std::int32_t primaryCommanderId,
                                                                                   const platform::Array& secondaryCommanderIds);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t primaryCommanderId,
                          const platform::Array& secondaryCommanderIds);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    platform::Array secondaryCommanderIds;
};
