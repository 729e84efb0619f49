#pragma once
// The local player as far as the game object needs it so far: the player's world, taken from
// every reply's "world_info", with the world-change announcement. Towns, inventory, goals and the
// rest of the player's state arrive with the game-state model.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/data/QVErrorStaticObject.h"
#include "game/map/QVWorld.h"
#include "game/shell/QVHexPair.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QVItem;

// What the commander stats read of one gear the player owns.
struct QVCommanderGearBoosts {
    virtual ~QVCommanderGearBoosts() = default;
    virtual std::int32_t damageBoost() const = 0;
    virtual std::int32_t healthBoost() const = 0;
    virtual std::int32_t leadershipBoost() const = 0;
};

class QVPlayerCommon : public platform::Object {
    PLATFORM_CLASS(QVPlayerCommon)
public:
    static constexpr const char* kWorldChangedEvent = "qvMsgWorldChanged";

    // The game object's local player, or null without a game object.
    static std::shared_ptr<QVPlayerCommon> localPlayerCommon();
    static void setLocalPlayerCommon(const std::weak_ptr<QVPlayerCommon>& player);

    // Applies a reply (or an uplink payload) to the local player.
    static void notifyDataDownloaded(const platform::Value& dictionary, int serviceType);

    const std::shared_ptr<QVWorld>& worldCommon() const { return world_; }
    // Stores the world; a different world id than before announces "qvMsgWorldChanged".
    void updateWorld(const std::shared_ptr<QVWorld>& world);

    // Until the model's reward state exists nothing is pending.
    virtual double secondsLeftForRandomTimedReward() const { return 0; }
    // The town-expansion row the player can reach. It needs the player's towns and inventory,
    // which arrive with the model; until then there is none.
    virtual std::shared_ptr<QVTownExpansionStaticObject> highestPossibleTownExpansion() const { return nullptr; }
    // Buff multipliers (1 + the summed ratio increases of the matching active buffs) and the
    // inventory. The player's buffs and items arrive with the model; until then every multiplier
    // is 1, the player holds no items, no buff and no commander gear.
    virtual float buffedTrainingCostReductionMultiplier() const { return 1; }
    virtual float buffedFuelConsumptionReductionMultiplier() const { return 1; }
    virtual float buffedBuildingCostReductionMultiplier() const { return 1; }
    virtual float buffedBuildingUpgradeTimeMultiplier() const { return 1; }
    virtual float buffedResourceProductionMultiplierForResourceType(std::int32_t /*resourceType*/) const { return 1; }
    virtual std::vector<std::shared_ptr<QVItem>> items() const { return {}; }
    virtual std::int32_t quantityOfBuff(std::int32_t /*buffId*/) const { return 0; }
    virtual std::vector<std::shared_ptr<QVCommanderGearBoosts>> commandersGears() const { return {}; }
    // Asks the server for the player's goals.
    void getGoals();

private:
    std::shared_ptr<QVWorld> world_;
};

class QVPlayer : public QVPlayerCommon {
    PLATFORM_CLASS(QVPlayer)
public:
    static std::shared_ptr<QVPlayer> create() { return std::make_shared<QVPlayer>(); }
    static std::shared_ptr<QVPlayer> localPlayer();

    const std::shared_ptr<QVWorld>& world() const { return worldCommon(); }
    // The home town's hex; the towns arrive with the model.
    std::optional<QVHexPair> hometown() const { return std::nullopt; }
};
