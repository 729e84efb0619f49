#pragma once
// The local player: the player's world, taken from every reply's "world_info", with the
// world-change announcement; the index of the player's own towns and the buildings found through
// them. Inventory, research, guild, league and armies answer neutrally until their state arrives.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <map>

#include "game/data/QVErrorStaticObject.h"
#include "game/model/QVTown.h"
#include "game/map/QVWorld.h"
#include "game/shell/QVHexPair.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "platform/XKWeakCollections.h"
#include "scenegraph/QVEvent.h"

class QVItem;
class QVLeaderboardInfo;
class QVOccupiedTownManager;
class QVTown;
class QVBuilding;
class QVUnit;

// What the towns and buildings read of an incoming army of the local player.
struct QVIncomingArmyView {
    virtual ~QVIncomingArmyView() = default;
    virtual bool isAllied() const = 0;
    virtual bool hasArrivalTime() const = 0;
    virtual bool hasReachedDestination() const = 0;
    virtual std::int32_t destinationTownId() const = 0;
    virtual bool isAttackingStronghold() const = 0;
    // The hex of the building it heads for; none when it has no destination building.
    virtual std::optional<QVHexPair> destinationBuildingHex() const = 0;
    virtual std::vector<std::shared_ptr<QVUnit>> units() const = 0;
};

// Every operation is optional.
struct QVPlayerDelegate {
    virtual ~QVPlayerDelegate() = default;
    virtual void townAdded(const std::shared_ptr<QVTown>& /*town*/) {}
    virtual void townChanged(const std::shared_ptr<QVTown>& /*town*/) {}
    virtual void townDeleted(const std::shared_ptr<QVTown>& /*town*/) {}
    virtual void occupiedTownAdded(const std::shared_ptr<QVTown>& /*town*/) {}
    virtual void incomingArmiesChanged() {}
};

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
    // The player id of the record the game information keeps; empty before the first one.
    static std::string localPlayerId();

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
    virtual float buffedUnitTrainingTimeMultiplier() const { return 1; }
    virtual std::vector<std::shared_ptr<QVItem>> items() const { return {}; }
    virtual std::int32_t quantityOfBuff(std::int32_t /*buffId*/) const { return 0; }
    virtual std::vector<std::shared_ptr<QVCommanderGearBoosts>> commandersGears() const { return {}; }
    // The guild, league entry, research and incoming armies arrive with the player's state;
    // until then there is no guild, no league entry, nothing researched and nothing incoming.
    virtual std::string guildId() const { return {}; }
    virtual std::string guildName() const { return {}; }
    virtual std::shared_ptr<QVLeaderboardInfo> currentLeagueLeaderboard() const { return nullptr; }
    virtual bool hasResearchedTech(std::int32_t /*techId*/) const { return false; }
    virtual std::vector<std::shared_ptr<QVIncomingArmyView>> incomingArmies() const { return {}; }
    // Asks the server for the player's goals.
    void getGoals();

private:
    std::shared_ptr<QVWorld> world_;
};

class QVPlayer : public QVPlayerCommon, public QVTownDelegate {
    PLATFORM_CLASS(QVPlayer)
public:
    // A player with an empty town index and its occupied-town manager, listening for towns.
    static std::shared_ptr<QVPlayer> create();
    static std::shared_ptr<QVPlayer> localPlayer();

    const std::shared_ptr<QVWorld>& world() const { return worldCommon(); }
    // The local player's own live towns, by town key (held strongly here).
    const std::map<std::string, std::shared_ptr<QVTown>>& townsMap() const { return townsMap_; }
    std::vector<std::shared_ptr<QVTown>> towns() const;
    // The first own town, in key order, that is a home base; null when none.
    std::shared_ptr<QVTown> hometown() const;
    // The buildings of every own town, town by town.
    std::vector<std::shared_ptr<QVBuilding>> buildings() const;
    std::int32_t buildingCountForBuildingType(std::int32_t buildingType) const;
    const std::shared_ptr<QVOccupiedTownManager>& occupiedTownManager() const { return occupiedTownManager_; }

    void addDelegate(const std::shared_ptr<platform::Object>& delegate) { delegates_.addObject(delegate); }
    void removeDelegate(const std::shared_ptr<platform::Object>& delegate) { delegates_.removeObject(delegate); }

    // Indexes the event's own towns that are not indexed yet.
    void onTownsDownloaded(const std::shared_ptr<QVEvent>& event);
    void onGameLoaded(const std::shared_ptr<QVEvent>&) {}
    void townChanged(const std::shared_ptr<QVTown>& town) override;
    void townDeleted(const std::shared_ptr<QVTown>& town) override;

private:
    std::map<std::string, std::shared_ptr<QVTown>> townsMap_;
    std::shared_ptr<QVOccupiedTownManager> occupiedTownManager_;
    XKWeakArray<platform::Object> delegates_;
};
