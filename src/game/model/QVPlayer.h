#pragma once
// src/game/model: the live game objects (local player, towns, buildings, armies, commanders, goals,
// guild, battle reports), below every view.
//
// The local player: the server's record and everything kept about the player between replies,
// the index of the player's own towns with what is summed over them, and the player's armies.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <map>

#include "game/commands/QVItemCommands.h"
#include "game/core/QVHexPair.h"
#include "game/data/QVErrorStaticObject.h"
#include "game/data/QVLocalPlayerFacts.h"
#include "game/model/QVArmy.h"
#include "game/model/QVIncomingArmy.h"
#include "game/model/QVTown.h"
#include "game/records/QVWorld.h"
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
class QVCommander;
struct QVMapTile;

class QVActiveBuff;
class QVMsgNewIncomingArmiesDownloadedEvent;
class QVBuffStaticObject;
class QVCommanderGear;
class QVGoal;
class QVGuild;
class QVGuildDetails;
class QVGuildMember;
class QVGuildResources;
class QVBookmark;
class QVPlayerLevelStaticObject;
class QVPlayerLockboxEvent;
class QVPlayerModel;
class QVRandomTimedReward;
class QVTech;
class QVUnitStaticObject;
class QVWorldDominationWar;
class QVTimer;

// What the local player tells its listeners; every operation is optional.
struct QVPlayerCommonDelegate {
    virtual ~QVPlayerCommonDelegate() = default;
    virtual void guildChanged(const std::shared_ptr<QVGuild>& /*guild*/) {}
    virtual void guildResourcesChanged(const std::shared_ptr<QVGuildResources>& /*resources*/) {}
    virtual void worldChanged() {}
    virtual void itemsChanged(const platform::Dictionary& /*items*/) {}
    virtual void commanderGearChanged() {}
    virtual void activeBuffsChanged() {}
    virtual void playerTechsChanged() {}
    virtual void goalsChanged() {}
    virtual void deployedArmyAdded(const std::shared_ptr<QVArmyCommon>& /*army*/) {}
    virtual void incomingArmyAdded(const std::shared_ptr<QVIncomingArmy>& /*army*/) {}
};

struct QVPlayerDelegate : QVPlayerCommonDelegate {
    virtual void townAdded(const std::shared_ptr<QVTown>& /*town*/) {}
    virtual void townChanged(const std::shared_ptr<QVTown>& /*town*/) {}
    virtual void townDeleted(const std::shared_ptr<QVTown>& /*town*/) {}
    virtual void occupiedTownAdded(const std::shared_ptr<QVTown>& /*town*/) {}
    virtual void incomingArmiesChanged() {}
};


// The local player: the server's record, guild, world, inventory, commander gear, research,
// active buffs with their multipliers, goals and the resource simulation between replies, kept
// current from every reply. The towns-dependent answers (units, rates, caps, immunity) come from
// QVPlayer; here they are empty. Main thread only.
class QVPlayerCommon : public platform::Object, public QVArmyDelegate, public QVIncomingArmyDelegate, public QVLocalPlayerFacts {
    PLATFORM_CLASS(QVPlayerCommon)
public:
    static constexpr const char* kWorldChangedEvent = "qvMsgWorldChanged";
    static constexpr const char* kLockboxChangedEvent = "qvMsgLockboxChanged";
    static constexpr const char* kResearchCompletedEvent = "qvMsgResearchCompleted";
    static constexpr const char* kResearchCompletedSound = "complete_research.aifc";
    static constexpr int kEffectTypes = 12;
    static constexpr int kResourceTypes = 8;

    // The game object's local player, or null without a game object.
    static std::shared_ptr<QVPlayerCommon> localPlayerCommon();
    static void setLocalPlayerCommon(const std::weak_ptr<QVPlayerCommon>& player);
    // The player id of the record the game information keeps; empty before the first one.
    static std::string localPlayerId();

    // Applies a reply (or an uplink payload) to the local player; service type 0 ordinary,
    // 1 load game, 2 player sync, 3 finished tutorial, 4 map data.
    static void notifyDataDownloaded(const platform::Value& dictionary, int serviceType);
    // The metadata event: the same operation with service type 1 for the authenticate call.
    virtual void onMetadataDownloaded(const std::shared_ptr<QVEvent>& event);

    void addDelegate(const std::shared_ptr<platform::Object>& delegate) { delegates_.addObject(delegate); }
    void removeDelegate(const std::shared_ptr<platform::Object>& delegate) { delegates_.removeObject(delegate); }

    // --- the record ---------------------------------------------------------------------------
    // The game information's record when it is a QVPlayerModel.
    std::shared_ptr<QVPlayerModel> model() const;
    std::string playerId() const;
    std::string playerName() const;
    std::string wdPlayerId() const;
    std::string wdGuildId() const;
    std::int32_t currentLevel() const;
    std::int32_t experience() const;
    std::int32_t numberOfTowns() const;
    double totalUnitValueKilled() const;
    bool isBanned() const;
    bool isTestAccount() const;
    bool isMuted() const;
    bool isNPC() const;
    bool isDefaultName() const;
    bool hasGuild() const;
    std::shared_ptr<QVPlayerLevelStaticObject> level() const;
    std::int32_t expSinceLastLevelUp() const;
    std::int32_t expIncrement() const;

    // --- guild and world ----------------------------------------------------------------------
    const std::shared_ptr<QVGuild>& guild() const { return guild_; }
    std::string guildId() const override;
    virtual std::string guildName() const;
    std::string localPlayerNameFact() const override { return playerName(); }
    std::string localGuildNameFact() const override { return guildName(); }
    std::shared_ptr<QVGuildMember> guildMember() const;
    bool isGuildLeader() const;
    void updateGuild(const std::shared_ptr<QVGuildDetails>& details, int serviceType);
    void updateGuildResources(const std::shared_ptr<QVGuildResources>& resources);
    const std::shared_ptr<QVWorld>& worldCommon() const { return world_; }
    void setWorldCommon(const std::shared_ptr<QVWorld>& world) { world_ = world; }
    // Stores the world; a different world id than before tells the delegates and announces
    // "qvMsgWorldChanged".
    void updateWorld(const std::shared_ptr<QVWorld>& world);

    // --- commander gear -----------------------------------------------------------------------
    void updateCommanderGear(const std::vector<std::shared_ptr<QVCommanderGear>>& gears);
    std::vector<std::shared_ptr<QVCommanderGearBoosts>> commandersGears() const override;
    std::optional<std::int32_t> heldItemQuantity(std::int32_t itemType) const override;
    std::int32_t levelOrRankForCommanderGearId(std::int32_t gearId) const;

    // --- towns, units, commanders (filled by QVPlayer) ------------------------------------------
    virtual std::vector<std::shared_ptr<QVTown>> towns() const { return {}; }
    virtual std::vector<std::shared_ptr<QVBuilding>> buildings() const { return {}; }
    virtual std::vector<std::shared_ptr<QVUnit>> units() const { return {}; }
    virtual std::int32_t maxCommanders() const { return 0; }
    virtual std::int32_t protectedResourceAmount() const { return 0; }
    virtual std::int32_t deltaImmuneUntil() const { return 0; }
    virtual std::int32_t immunityType() const { return 0; }
    virtual bool isImmune() const { return false; }
    virtual double secondsLeftForImmunity() const { return 0; }
    std::int32_t totalUnits() const;
    // Summed in 64 bits and held at the 32-bit edge.
    std::int32_t totalUnitValue() const;
    std::map<std::string, std::int32_t> unitCounts() const;
    std::shared_ptr<QVBuilding> getResearchLab() const;
    std::vector<std::shared_ptr<QVBookmark>> playerTownBookmarks() const;
    // The town-expansion row the player can reach with the inventory; null with an empty table.
    virtual std::shared_ptr<QVTownExpansionStaticObject> highestPossibleTownExpansion() const;
    std::int32_t maxBases() const;
    bool playerMeetsTownRequirements() const;
    // The league entry the events bring; none here.
    virtual std::shared_ptr<QVLeaderboardInfo> currentLeagueLeaderboard() const { return nullptr; }

    // --- armies and commanders ------------------------------------------------------------------
    // The armies the two new-army events announced, held here until they are deleted.
    std::vector<std::shared_ptr<QVArmyCommon>> deployedArmies() const;
    virtual std::vector<std::shared_ptr<QVIncomingArmyView>> incomingArmies() const;
    std::vector<std::shared_ptr<QVIncomingArmy>> incomingArmyList() const;
    void onNewDeployedArmiesDownloaded(const std::shared_ptr<QVMsgNewArmiesDownloadedEvent>& event);
    void onNewIncomingArmiesDownloaded(const std::shared_ptr<QVMsgNewIncomingArmiesDownloadedEvent>& event);
    void armyDeleted(const std::shared_ptr<QVArmyCommon>& army) override;
    void incomingArmyDeleted(const std::shared_ptr<QVIncomingArmy>& army) override;
    virtual std::vector<std::shared_ptr<QVCommander>> getCommandersInTown() const { return {}; }
    std::vector<std::shared_ptr<QVCommander>> getCommandersInArmy() const;
    // The commanders in towns, then those leading armies.
    std::vector<std::shared_ptr<QVCommander>> commanders() const;

    // --- rewards, events and flags --------------------------------------------------------------
    const std::shared_ptr<QVRandomTimedReward>& randomTimedReward() const { return randomTimedReward_; }
    void setRandomTimedReward(const std::shared_ptr<QVRandomTimedReward>& r) { randomTimedReward_ = r; }
    virtual double secondsLeftForRandomTimedReward() const;
    bool hasRareRandomTimedReward() const { return hasRareRandomTimedReward_; }
    void setHasRareRandomTimedReward(bool v) { hasRareRandomTimedReward_ = v; }
    const std::shared_ptr<QVPlayerLockboxEvent>& currentLockboxEvent() const { return currentLockboxEvent_; }
    void setCurrentLockboxEvent(const std::shared_ptr<QVPlayerLockboxEvent>& e) { currentLockboxEvent_ = e; }
    // Process-wide: kept when the game restarts.
    static bool hasClickedJoinAllianceButton();
    static void setHasClickedJoinAllianceButton(bool v);
    bool shouldShowReferFriend() const;
    // The guild-help speed-up's reward: its loot and resources float up.
    void serviceDidFinishHelpAlliedSpeedup(const platform::Value& reward);

    // --- inventory ----------------------------------------------------------------------------
    // Replaces the inventory with the stacks above quantity 0; delegates get the whole dictionary.
    void updateItems(const platform::Dictionary& items);
    virtual std::vector<std::shared_ptr<QVItem>> items() const;
    std::shared_ptr<QVItem> itemForItemType(std::int32_t itemType) const;
    std::vector<std::shared_ptr<QVItem>> itemsForItemCategory(std::int32_t category) const;
    std::vector<std::shared_ptr<QVItem>> itemsForItemCategory(std::int32_t category, std::int32_t itemType) const;

    // --- buffs and research -------------------------------------------------------------------
    void updateActiveBuffs(const std::vector<std::shared_ptr<QVActiveBuff>>& buffs);
    // Expired buffs included, until the next list replaces them.
    const std::optional<std::vector<std::shared_ptr<QVActiveBuff>>>& activeBuffs() const { return activeBuffs_; }
    virtual std::int32_t quantityOfBuff(std::int32_t buffId) const;
    void updatePlayerTechs(const std::vector<std::shared_ptr<QVTech>>& techs, int serviceType);
    virtual bool hasResearchedTech(std::int32_t techId) const;
    static float multiplierForBuffStaticObjects(const std::vector<std::shared_ptr<QVBuffStaticObject>>& rows);
    // Effect types 0 to 11; any other type is 1.
    float buffedMultiplierForEffectType(std::int32_t effectType) const;
    float buffedTravelSpeedMultiplier() const { return buffedMultiplierForEffectType(3); }
    float buffedAllyReinforceTravelSpeedMultiplier() const { return buffedMultiplierForEffectType(4); }
    float buffedTrainingCostReductionMultiplier() const override { return buffedMultiplierForEffectType(5); }
    virtual float buffedUnitTrainingTimeMultiplier() const { return buffedMultiplierForEffectType(6); }
    float buffedBuildingCostReductionMultiplier() const override { return buffedMultiplierForEffectType(7); }
    float buffedBuildingUpgradeTimeMultiplier() const override { return buffedMultiplierForEffectType(8); }
    float buffedFuelConsumptionReductionMultiplier() const override { return buffedMultiplierForEffectType(10); }
    float buffedMaxArmySizeMultiplier() const { return buffedMultiplierForEffectType(11); }
    // Resource types 0 to 7; any other type is 1.
    float buffedResourceProductionMultiplierForResourceType(std::int32_t resourceType) const override;
    float buffedDamageMultiplierWithoutTechsForUnitId(std::int32_t unitId) const;
    float buffedHealthMultiplierWithoutTechsForUnitId(std::int32_t unitId) const;
    float buffedDamageMultiplierForUnitId(std::int32_t unitId) const;
    float buffedHealthMultiplierForUnitId(std::int32_t unitId) const;
    float buffedCapacityMultiplierForUnitId(std::int32_t unitId) const;
    // The researched bonus of a category ("damage", "health", "building_damage", "capacity") for a
    // unit type; an entry for unit type 0 applies to every type and wins.
    float techBuffPercentOfType(const std::string& category, std::int32_t unitTypeId) const;
    void fillUnitTypeBuffMap() const;
    void invalidateBuffCaches();

    // --- resources between replies -------------------------------------------------------------
    void updateResources(const platform::Value& reply);
    void recalculateResourceSimulationRate();
    virtual void getResourceRates(float rates[kResourceTypes], float caps[kResourceTypes]) const;
    // The amount now; 0 for a type outside 0 to 7.
    float getSimulatedResourceAmount(std::int32_t resourceType) const;
    float getUnitsPowerConsumptionRate() const;
    float getMaxResourceAmount(std::int32_t resourceType) const;
    float getResourceOutputRate(std::int32_t resourceType) const;
    std::int32_t getMaxUnitTrainAmount(const QVUnitStaticObject& unit) const;
    // The error key of the first resource that cannot pay for one unit, or none.
    std::optional<std::string> insufficientResourcesToTrain(const QVUnitStaticObject& unit) const;
    float baseResourceAmount(std::int32_t resourceType) const;

    // --- goals --------------------------------------------------------------------------------
    std::vector<std::shared_ptr<QVGoal>> activeGoals() const;
    const std::shared_ptr<QVGoal>& recommendedGoal() const { return recommendedGoal_; }
    bool userHasViewedGoalsSinceLastGoalAdded() const { return userHasViewedGoalsSinceLastGoalAdded_; }
    bool newGoalsAvailable() const;
    bool hasUnreadLimitedGoals() const;
    bool hasLimitedGoals() const;
    bool hasUnreadPersonalGoals() const;
    bool hasPersonalGoals() const;
    std::shared_ptr<QVGoal> getPrimaryLimitedGoalForPopup() const;
    void userOpenedGoalsMenu();
    void updateGoals(const platform::Value& reply, int serviceType);
    void showGrowlNotificationIfNeededWithGoal(const std::shared_ptr<QVGoal>& goal);
    // Asks the server for the player's goals.
    void getGoals();

protected:
    QVPlayerCommon();
    // The three broadcaster listeners; called once the object is owned.
    void registerListeners();
    template <class P, class... Params, class... Args>
    void tellDelegates(void (P::*selector)(Params...), const Args&... args) {
        delegates_.makeObjectsPerformSelector(selector, args...);
    }
    // The simulation's clock: the wall clock of the shared clock.
    static double clientNow();

    friend class QVPlayerTestAccess;
    std::map<std::string, std::shared_ptr<QVItem>> inventory_;
    std::vector<std::pair<platform::Value, std::shared_ptr<QVCommanderGear>>> commanderGearMap_;
    mutable std::map<std::string, std::map<std::string, float>> unitTypeBuffMap_;
    std::map<std::int32_t, std::shared_ptr<QVTech>> techMap_;
    std::vector<std::pair<platform::Value, std::shared_ptr<QVGoal>>> activeGoals_;
    std::map<std::int32_t, std::shared_ptr<QVArmyCommon>> deployedArmiesMap_;
    std::map<std::string, std::shared_ptr<QVIncomingArmy>> incomingArmiesMap_;
    std::shared_ptr<QVGuild> guild_;
    std::shared_ptr<QVRandomTimedReward> randomTimedReward_;
    std::optional<std::vector<std::shared_ptr<QVActiveBuff>>> activeBuffs_;
    mutable float cachedBuffs_[kEffectTypes] = {};
    mutable float cachedResourceProductionBuffs_[kResourceTypes] = {};
    mutable std::optional<std::map<std::int32_t, float>> damageBuffsPerUnit_, healthBuffsPerUnit_;
    bool userHasViewedGoalsSinceLastGoalAdded_ = false;
    std::shared_ptr<QVGoal> recommendedGoal_;
    float baseResourceAmounts_[kResourceTypes] = {};
    std::optional<double> baseResourceTime_;  // client wall-clock seconds of the last record
    float resourceRates_[kResourceTypes] = {};
    float resourceCap_[kResourceTypes] = {};
    std::shared_ptr<QVWorld> world_;
    std::shared_ptr<QVPlayerLockboxEvent> currentLockboxEvent_;
    bool hasRareRandomTimedReward_ = false;
    XKWeakArray<platform::Object> delegates_;

private:
    float buffedMultiplierForUnit(std::optional<std::map<std::int32_t, float>>& cache, std::int32_t effectType,
                                  std::int32_t unitId) const;
};

class QVPlayer : public QVPlayerCommon, public QVTownDelegate, public QVGetXPromoDetailsCommandProtocol {
    PLATFORM_CLASS(QVPlayer)
public:
    static constexpr const char* kLeagueLeaderboardChangedEvent = "qvMsgLeagueLeaderboardChanged";
    static constexpr double kBundlesDebounceSeconds = 60.0;

    // A player with an empty town index, its occupied-town manager and war state, listening for
    // towns and replies.
    static std::shared_ptr<QVPlayer> create();
    static std::shared_ptr<QVPlayer> localPlayer();
    QVPlayer() = default;

    // Applies the reply keys that concern the towns-bearing player: level-up, popups, flags,
    // league leaderboards, tracking events and the war state. The fan-out calls both classes.
    static void notifyDataDownloaded(const platform::Value& dictionary, int serviceType);
    // This class's part first, then the common part.
    void onMetadataDownloaded(const std::shared_ptr<QVEvent>& event) override;

    const std::shared_ptr<QVWorld>& world() const { return worldCommon(); }
    // The local player's own live towns, by town key (held strongly here).
    const std::map<std::string, std::shared_ptr<QVTown>>& townsMap() const { return townsMap_; }
    std::vector<std::shared_ptr<QVTown>> towns() const override;
    // The first own town, in key order, that is a home base; null when none.
    std::shared_ptr<QVTown> hometown() const;
    // The buildings of every own town, town by town.
    std::vector<std::shared_ptr<QVBuilding>> buildings() const override;
    // The reserves of every own town, then the units of the deployed armies.
    std::vector<std::shared_ptr<QVUnit>> units() const override;
    std::vector<std::shared_ptr<QVCommander>> getCommandersInTown() const override;
    std::int32_t maxCommanders() const override;
    std::int32_t protectedResourceAmount() const override;
    std::int32_t buildingCountForBuildingType(std::int32_t buildingType) const;
    const std::shared_ptr<QVOccupiedTownManager>& occupiedTownManager() const { return occupiedTownManager_; }
    std::int32_t netPowerRate() const;
    std::int32_t unitStarvationDelta() const;
    std::int32_t immunityType() const override;
    bool isImmune() const override;
    std::int32_t deltaImmuneUntil() const override;
    double secondsLeftForImmunity() const override;
    // Whether an army order of that tile classification (11 for a stronghold) ends immunity.
    bool actionWillBreakImmunity(QVAttackType actionType, const std::shared_ptr<QVMapTile>& tile) const;
    void getResourceRates(float rates[kResourceTypes], float caps[kResourceTypes]) const override;

    void onTownsDownloaded(const std::shared_ptr<QVEvent>& event);
    void onGameLoaded(const std::shared_ptr<QVEvent>&) {}
    void townChanged(const std::shared_ptr<QVTown>& town) override;
    void townDeleted(const std::shared_ptr<QVTown>& town) override;

    void updateLevelUp(const platform::Value& reply);
    static void getAvailableBundles();
    static void sendLevelUpTrackingEvents();
    std::int32_t currentLeagueTier() const;
    std::int32_t currentOrDefaultLeagueTier() const;
    static std::int32_t getCurrentDefaultLeagueTier();
    void serviceDidFinishGetXPromoDetails(const platform::Value& details) override;
    // The simulated amount of "iron", "oil" or "uranium" as whole text; none for other names.
    static std::optional<std::string> resourceString(const std::string& name);
    // Process-wide: a cross-promotion request went out since launch.
    static bool xPromoRequested();
    static void resetXPromoRequestedForTesting();

    bool didLevelUp() const { return didLevelUp_; }
    bool hasDailyRewards() const { return hasDailyRewards_; }
    void setHasDailyRewards(bool v) { hasDailyRewards_ = v; }
    bool hasFacebookAccount() const { return hasFacebookAccount_; }
    void setHasFacebookAccount(bool v) { hasFacebookAccount_ = v; }
    bool hasGuildGifts() const { return hasGuildGifts_; }
    void setHasGuildGifts(bool v) { hasGuildGifts_ = v; }
    const platform::Value& kInviteInstallers() const { return kInviteInstallers_; }
    void setKInviteInstallers(platform::Value v) { kInviteInstallers_ = std::move(v); }
    std::shared_ptr<QVLeaderboardInfo> currentLeagueLeaderboard() const override { return currentLeagueLeaderboard_; }
    void setCurrentLeagueLeaderboard(const std::shared_ptr<QVLeaderboardInfo>& info) { currentLeagueLeaderboard_ = info; }
    // The war lives with the events above the model: linked in, it fills these hooks, by which
    // the player makes its war and hands it every reply last; unfilled, the player has no war.
    struct WorldDominationWarHooks {
        std::function<std::shared_ptr<QVWorldDominationWar>()> create;
        std::function<void(QVWorldDominationWar&, const platform::Value&, int)> notifyDataDownloaded;
    };
    static WorldDominationWarHooks& worldDominationWarHooks();
    const std::shared_ptr<QVWorldDominationWar>& worldDominationWar() const { return worldDominationWar_; }
    void setWorldDominationWar(const std::shared_ptr<QVWorldDominationWar>& war) { worldDominationWar_ = war; }
    const std::shared_ptr<QVTimer>& debounceGetAvailableBundlesTimer() const { return debounceGetAvailableBundlesTimer_; }

protected:
    // The set-up of create() on an object already owned (tests build subclasses).
    void initPlayer();

private:
    std::map<std::string, std::shared_ptr<QVTown>> townsMap_;
    std::shared_ptr<QVOccupiedTownManager> occupiedTownManager_;
    bool didLevelUp_ = false;
    std::shared_ptr<QVTimer> debounceGetAvailableBundlesTimer_;
    platform::Value kInviteInstallers_;
    bool hasDailyRewards_ = false;
    bool hasFacebookAccount_ = false;
    bool hasGuildGifts_ = false;
    std::shared_ptr<QVLeaderboardInfo> currentLeagueLeaderboard_;
    std::shared_ptr<QVWorldDominationWar> worldDominationWar_;
};
