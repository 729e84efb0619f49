#pragma once
// The live town: one object per town key wrapping the town's current server record. Views,
// menus and other model objects hold and observe it while records come and go with replies.
// Towns are indexed weakly by key and by hex; whoever owns a town keeps it alive (the local
// player its own towns, the map's segments the towns in view).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVMapCommands.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVCommander.h"
#include "game/records/QVTownModel.h"
#include "game/records/QVUnit.h"
#include "kit/QVTimerManager.h"
#include "mapdata/QVHexMath.h"
#include "platform/Value.h"
#include "platform/XKWeakCollections.h"

class QVTown;
class QVMsgBuildingsDownloadedEvent;
class QVMsgCommandersDownloadedEvent;
struct QVMapTile;
struct QVMapTileSource;

// Every operation is optional.
struct QVTownDelegate {
    virtual ~QVTownDelegate() = default;
    virtual void townChanged(const std::shared_ptr<QVTown>& /*town*/) {}
    virtual void townDeleted(const std::shared_ptr<QVTown>& /*town*/) {}
    virtual void buildingsChanged() {}
    virtual void commandersChanged() {}
};

// Told when a town's commanders change.
struct QVCommanderContainerDelegate {
    virtual ~QVCommanderContainerDelegate() = default;
    virtual void commandersChanged() {}
};

// The weak index of towns, by key and by hex.
class QVTownDictionary {
public:
    // A town already at the town's hex is first forgotten under its own key.
    void setObject(const std::shared_ptr<QVTown>& town, const std::string& key);
    std::shared_ptr<QVTown> objectForKey(const std::string& key) { return mapByIds_.objectForKey(key); }
    std::shared_ptr<QVTown> objectForHexX(std::int32_t hexX, std::int32_t hexY) {
        return mapByHexes_.objectForKey(QVTownModel::keyFromHexX(hexX, hexY));
    }
    void removeObjectForKey(const std::string& key);
    // Re-indexes a town whose record moved it away from oldHex.
    void moveTown(const std::shared_ptr<QVTown>& town, const std::string& oldHex);
    void cleanupDeletedEntries();

private:
    XKWeakDictionary<std::string, QVTown> mapByIds_;
    XKWeakDictionary<std::string, QVTown> mapByHexes_;
};

// What every town answers, live or not; the base answers 0, NO, nil, "" or empty.
class QVTownCommon : public platform::Object {
    PLATFORM_CLASS(QVTownCommon)
public:
    virtual std::string displayName() const { return {}; }
    virtual std::int32_t hexX() const { return 0; }
    virtual std::int32_t hexY() const { return 0; }
    virtual std::int32_t townId() const { return 0; }
    virtual std::int32_t maxDeployedArmySize() const { return 0; }
    virtual double morale() const { return 0; }
    virtual double maxMoraleAmount() const { return 0; }
    virtual bool hasReserves() const { return false; }
    virtual bool hasCommanders() const { return false; }
    virtual bool isHometown() const { return false; }
    virtual std::vector<std::shared_ptr<QVUnit>> availableUnits() const { return {}; }
    virtual std::vector<std::shared_ptr<QVCommander>> commanders() const { return {}; }
    virtual std::shared_ptr<QVReserves> reserves() const { return nullptr; }
    virtual std::shared_ptr<QVBuilding> commandCenter() const { return nullptr; }
    virtual void addDelegate(const std::shared_ptr<platform::Object>& /*delegate*/) {}
    virtual void removeDelegate(const std::shared_ptr<platform::Object>& /*delegate*/) {}
    virtual void addCommanderContainerDelegate(const std::shared_ptr<platform::Object>& /*delegate*/) {}

    std::vector<std::shared_ptr<QVUnit>> getPlayerUnits() const;
    // Units of the local player's allied armies that have arrived here.
    std::vector<std::shared_ptr<QVUnit>> getAlliedUnits() const;
    std::vector<std::shared_ptr<QVUnit>> getTotalUnits() const;
    QVPointF naturalWorldPoint() const;
    QVHexCoord hexCoord() const { return {hexX(), hexY()}; }

    // Home bases first, then by display name; stable, so equal keys keep their order.
    static std::vector<std::shared_ptr<QVTownCommon>> sortTowns(const std::vector<std::shared_ptr<QVTownCommon>>& towns);
    // Nearest first by the truncated hex distance; stable.
    static std::vector<std::shared_ptr<QVTownCommon>> sortTownsByDistance(const std::vector<std::shared_ptr<QVTownCommon>>& towns,
                                                                           QVHexCoord fromHex);
};

class QVTown : public QVTownCommon,
               public QVBuildingDelegate,
               public QVAbandonableTown,
               public QVCommanderDelegate,
               public QVCommanderOwnerDelegate {
    PLATFORM_CLASS(QVTown)
public:
    // A town radius past this is bad data: tile loops stop there.
    static constexpr std::int32_t kMaxTileRadius = 32;

    // The live town of the record's key, updated with it, or a new one indexed under it. A record
    // without a usable key ("BAD_KEY") is refused: null.
    static std::shared_ptr<QVTown> updateTownFromModel(const std::shared_ptr<QVTownModel>& model);
    static std::shared_ptr<QVTown> townForTownId(std::int32_t townId, const std::string& playerId);
    static std::shared_ptr<QVTown> townForHexX(std::int32_t hexX, std::int32_t hexY);
    // Applies a reply's towns, deletions, stronghold holders and reserves.
    static void notifyDataDownloaded(const platform::Value& dictionary, int serviceType);
    // Releases the index (the game object is going away).
    static void cleanup();

    QVTown() = default;
    ~QVTown() override;

    const std::shared_ptr<QVTownModel>& model() const { return model_; }
    // Takes the record when it wins over the held one; the delegates hear of a change only.
    void updateModel(const std::shared_ptr<QVTownModel>& model);
    void updateReserves(const std::shared_ptr<QVReserves>& reserves);
    // A stronghold's holder changes in place, so its record stays the town's own.
    void updateStrongholdHolder(const std::string& guildId, const std::string& guildName);
    // Deletes the town's buildings, tells the delegates and leaves the index.
    void onDeleted();

    // Read through the record.
    std::int32_t townId() const override { return model_ ? model_->townId : 0; }
    std::string playerId() const override { return model_ ? model_->playerId : std::string(); }
    std::string playerName() const { return model_ ? model_->playerName : std::string(); }
    std::int32_t playerLevel() const { return model_ ? model_->playerLevel : 0; }
    std::string displayName() const override { return model_ ? model_->localizedDisplayName() : std::string(); }
    std::int32_t hexX() const override { return model_ ? model_->hexX : 0; }
    std::int32_t hexY() const override { return model_ ? model_->hexY : 0; }
    std::int32_t radius() const { return model_ ? model_->radius : 0; }
    double morale() const override { return model_ ? model_->morale : 0; }
    std::string status() const { return model_ ? model_->status() : std::string(); }
    std::string description() const override { return model_ ? model_->description() : std::string(); }
    std::string key() const { return model_ ? model_->key() : std::string(); }
    std::int32_t deltaImmuneUntil() const { return model_ ? model_->deltaImmuneUntil : 0; }
    bool isImmune() const { return model_ && model_->isImmune(); }
    bool isNPC() const { return model_ && model_->isNPC; }
    bool isActivePlayer() const { return model_ && model_->isActivePlayer(); }
    bool isAllyPlayer() const { return model_ && model_->isAllyPlayer(); }
    bool isEnemyPlayer() const { return model_ && model_->isEnemyPlayer(); }
    bool isStronghold() const { return model_ && model_->isStronghold(); }
    bool isAlliedStronghold() const { return model_ && model_->isAlliedStronghold(); }
    bool isEnemyStronghold() const { return model_ && model_->isEnemyStronghold(); }
    bool isOccupiedByActivePlayer() const { return model_ && model_->isOccupiedByActivePlayer(); }
    bool isActivePlayerTownOccupied() const { return model_ && model_->isActivePlayerTownOccupied(); }
    platform::Array occupiedPlayerDeployedArmies() const { return model_ ? model_->occupiedPlayerDeployedArmies : platform::Array(); }
    double deltaOccupiedTotalNextBattleTime() const { return model_ ? model_->deltaOccupiedTotalNextBattleTime : 0; }
    std::string strongholdOccupyingGuildId() const { return model_ ? model_->kohOccupyingGuildId : std::string(); }
    std::string strongholdOccupyingGuildName() const { return model_ ? model_->kohOccupyingGuildName : std::string(); }

    // The local player's guild for an own town, else the record's.
    std::string guildId() const;
    std::string guildName() const;
    std::int32_t leagueTier() const;
    bool isHometown() const override { return model_ && model_->type == 2; }
    std::int32_t friendlyX() const { return qv_hex_to_friendly(hexX(), hexY()).x; }
    std::int32_t friendlyY() const { return qv_hex_to_friendly(hexX(), hexY()).y; }

    std::vector<std::shared_ptr<QVBuilding>> buildings() const;
    std::shared_ptr<QVBuilding> commandCenter() const override { return commandCenter_.lock(); }
    double maxMoraleAmount() const override;
    std::int32_t maxDeployedArmySize() const override;
    std::shared_ptr<QVReserves> reserves() const override { return reserves_; }
    std::vector<std::shared_ptr<QVUnit>> availableUnits() const override;
    bool hasReserves() const override { return reserves_ && reserves_->unitTotalCount() > 0; }
    std::int32_t getUnitAmountForUnitType(std::int32_t unitId) const;
    double occupyTimeLeft() const { return occupyTimer_ ? occupyTimer_->secondsUntilCompletion() : 0; }
    double immuneTimeLeft() const { return immuneTimer_ ? immuneTimer_->secondsUntilCompletion() : 0; }
    bool hasIncomingArmy() const;
    // The tiles within the town's radius (capped at kMaxTileRadius), row by row.
    std::vector<std::shared_ptr<QVMapTile>> getTiles() const;
    std::vector<std::shared_ptr<QVMapTile>> getTiles(QVMapTileSource& source) const;
    std::string commanderOwnerOriginTownName() const override { return displayName(); }

    // Own towns hold the commanders stationed in them.
    std::vector<std::shared_ptr<QVCommander>> commanders() const override;
    bool hasCommanders() const override { return !commanders_.empty(); }
    void addCommanderContainerDelegate(const std::shared_ptr<platform::Object>& delegate) override {
        commanderContainerDelegates_.addObject(delegate);
    }
    void onCommandersDownloaded(const std::shared_ptr<QVMsgCommandersDownloadedEvent>& event);
    void takeOwnershipOfCommander(const std::shared_ptr<QVCommander>& commander) override;
    void releaseOwnershipOfCommander(const std::shared_ptr<QVCommander>& commander) override;
    void commanderChanged(const std::shared_ptr<QVCommander>&) override { invokeCommandersChangedDelegates(); }
    void commanderDeleted(const std::shared_ptr<QVCommander>&) override { invokeCommandersChangedDelegates(); }

    // Army orders from this town; the delegate receives the command's callbacks.
    void attackBuilding(const std::shared_ptr<QVBuilding>& building, const platform::Array& armies,
                        std::optional<std::int32_t> commanderId, const std::shared_ptr<platform::Object>& delegate);
    void attackCommandCenter(const std::shared_ptr<QVBuilding>& building, const platform::Array& armies,
                             std::optional<std::int32_t> commanderId, const std::shared_ptr<platform::Object>& delegate);
    void attackStronghold(const std::shared_ptr<QVBuilding>& building, const platform::Array& armies,
                          std::optional<std::int32_t> commanderId, const std::shared_ptr<platform::Object>& delegate);
    void buildOutpostAtHex(QVHexCoord hex, const platform::Array& armies, std::optional<std::int32_t> commanderId,
                           const std::shared_ptr<platform::Object>& delegate);
    void sendToTown(const std::shared_ptr<QVTown>& town, const platform::Array& armies, std::optional<std::int32_t> commanderId,
                    const std::shared_ptr<platform::Object>& delegate);
    void reinforceTown(const std::shared_ptr<QVTown>& town, const platform::Array& armies, std::optional<std::int32_t> commanderId,
                       const std::shared_ptr<platform::Object>& delegate);
    void abandon();
    // Picks the order from the tile's attack type.
    void sendArmies(const platform::Array& armies, std::optional<std::int32_t> commanderId, const std::shared_ptr<QVMapTile>& tile,
                    const std::shared_ptr<platform::Object>& delegate);

    void addDelegate(const std::shared_ptr<platform::Object>& delegate) override { delegates_.addObject(delegate); }
    void removeDelegate(const std::shared_ptr<platform::Object>& delegate) override { delegates_.removeObject(delegate); }

    // Own towns collect their buildings from the buildings-downloaded event.
    void onBuildingsDownloaded(const std::shared_ptr<QVEvent>& event);
    void buildingChanged(const std::shared_ptr<QVBuilding>& building) override;
    void buildingDeleted(const std::shared_ptr<QVBuilding>& building) override;

    // Rebuilds the occupation and immunity countdowns from the record.
    void updateTimers();

    // The index, for the map and the benchmarks; made on first use.
    static QVTownDictionary& index();

private:
    void initWithModel(const std::shared_ptr<QVTownModel>& model);
    void claimBuilding(const std::shared_ptr<QVBuilding>& building);
    void invokeCommandersChangedDelegates();

    std::unordered_map<std::string, std::shared_ptr<QVBuilding>> buildings_;
    std::map<std::string, std::shared_ptr<QVCommander>> commanders_;
    XKWeakArray<platform::Object> commanderContainerDelegates_;
    std::weak_ptr<QVBuilding> commandCenter_;
    XKWeakArray<platform::Object> delegates_;
    std::shared_ptr<QVTimer> occupyTimer_, immuneTimer_;
    std::shared_ptr<QVTownModel> model_;
    std::shared_ptr<QVReserves> reserves_;
    bool ownTown_ = false;
};
