#pragma once
// Armies marching toward the local player's towns or toward strongholds: another player's, an
// invasion's, or an ally's coming to help. One live object per record key, indexed weakly by key
// and by type by the one manager; the local player holds them strongly.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/core/QVHexPair.h"
#include "game/model/QVCommanderDisplay.h"
#include "game/records/QVArmyModel.h"
#include "kit/QVTimerManager.h"
#include "kit/XKGameObject.h"
#include "mapdata/QVHexMath.h"
#include "platform/Value.h"
#include "platform/XKWeakCollections.h"

class QVIncomingArmy;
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
struct QVIncomingArmyDelegate {
    virtual ~QVIncomingArmyDelegate() = default;
    virtual void incomingArmyChanged(const std::shared_ptr<QVIncomingArmy>& /*army*/) {}
    virtual void incomingArmyDeleted(const std::shared_ptr<QVIncomingArmy>& /*army*/) {}
};

class QVIncomingArmyArrivalTime : public platform::Object {
    PLATFORM_CLASS(QVIncomingArmyArrivalTime)
public:
    double secondsUntilArrival() const { return arrivalTimer ? arrivalTimer->timeLeft() : 0; }
    std::shared_ptr<QVStaticTimer> arrivalTimer;
    double deltaTotalTimeToDestination = 0;
};

class QVIncomingArmySourceTown : public platform::Object {
    PLATFORM_CLASS(QVIncomingArmySourceTown)
public:
    QVHexPair hex;
    std::string name;
};

class QVIncomingArmyDestinationBuilding : public platform::Object {
    PLATFORM_CLASS(QVIncomingArmyDestinationBuilding)
public:
    std::int32_t armyBehavior = 0;
    std::int32_t destinationBuildingType = 0;
    QVHexPair destinationHex;
};

class QVIncomingArmyCommander : public platform::Object {
    PLATFORM_CLASS(QVIncomingArmyCommander)
public:
    std::optional<std::string> name;
    std::optional<std::string> baseCacheKey;
};

// The server record of one incoming army. Four members arrive as raw dictionaries; setting each
// builds its typed sub-record.
class QVIncomingArmyModel : public XKGameObject {
    PLATFORM_CLASS(QVIncomingArmyModel)
public:
    static constexpr const char* kWireClassName = "army.IncomingArmy";
    static std::shared_ptr<QVIncomingArmyModel> create() { return platform::makeObject<QVIncomingArmyModel>(); }

    std::string key() const { return entityId; }
    std::optional<std::string> sourcePlayerId() const;
    std::optional<std::string> sourcePlayerName() const;
    std::optional<std::string> destinationTownName() const;
    std::int32_t destinationTownId() const;
    bool isInvasion() const { return qvAttackTypeFromWire(behavior) == QVAttackType::Invasion; }
    bool isAttackingStronghold() const { return qvAttackTypeFromWire(behavior) == QVAttackType::AttackStronghold; }
    // 1 for an army heading for a stronghold, else 0.
    std::uint32_t type() const { return isAttackingStronghold() ? 1u : 0u; }
    // Sent by the local player (allies lists may name the player's own armies).
    bool isPlayer() const;

    platform::Value arrivalTimeDictionaryValue() const { return arrivalTimeDictionary_; }
    void setArrivalTimeDictionary(const platform::Value& v);
    platform::Value sourceTownDictionaryValue() const { return sourceTownDictionary_; }
    void setSourceTownDictionary(const platform::Value& v);
    platform::Value missionBuildingValue() const { return missionBuilding_; }
    void setMissionBuilding(const platform::Value& v);
    platform::Value commanderNameDictionaryValue() const { return commanderNameDictionary_; }
    void setCommanderNameDictionary(const platform::Value& v);

    std::int32_t armyId = 0;
    std::int32_t invasionArmyId = 0;
    platform::Value units;      // unit id text -> amount
    platform::Value unitTypes;  // unit ids
    platform::Value destinationTown;
    platform::Value source;
    std::int32_t commanderLevel = 0;
    platform::Value commanderStats;  // null when not revealed
    platform::Value commanderTraits;
    std::string entityId;
    std::int32_t behavior = 0;
    std::string strongholdId;

    std::shared_ptr<QVIncomingArmyArrivalTime> arrivalTime;
    std::shared_ptr<QVIncomingArmySourceTown> sourceTown;
    std::shared_ptr<QVIncomingArmyDestinationBuilding> destinationBuilding;
    std::shared_ptr<QVIncomingArmyCommander> commander;

private:
    platform::Value arrivalTimeDictionary_, sourceTownDictionary_, missionBuilding_, commanderNameDictionary_;
};

class QVIncomingArmyManager;

class QVIncomingArmy : public platform::Object, public QVIncomingArmyView {
    PLATFORM_CLASS(QVIncomingArmy)
public:
    static std::shared_ptr<QVIncomingArmy> incomingArmyFromModel(const std::shared_ptr<QVIncomingArmyModel>& model);
    // Applies a reply's "incoming", "player_invasion" and "hills_incoming" lists.
    static void notifyDataDownloaded(const platform::Value& dictionary, int serviceType);
    static void cleanup();
    // The manager, made on first use.
    static QVIncomingArmyManager& manager();

    const std::shared_ptr<QVIncomingArmyModel>& model() const { return model_; }
    void updateModel(const std::shared_ptr<QVIncomingArmyModel>& model);
    void onDeleted();
    void addDelegate(const std::shared_ptr<platform::Object>& delegate) { delegates_.addObject(delegate); }
    void removeDelegate(const std::shared_ptr<platform::Object>& delegate) { delegates_.removeObject(delegate); }

    std::uint32_t type() const { return model_ ? model_->type() : 0u; }
    bool isInvasion() const { return model_ && model_->isInvasion(); }
    std::int32_t invasionArmyId() const { return model_ ? model_->invasionArmyId : 0; }
    bool isAttackingStronghold() const override { return model_ && model_->isAttackingStronghold(); }
    std::string strongholdId() const { return model_ ? model_->strongholdId : std::string(); }
    std::string key() const { return model_ ? model_->key() : std::string(); }
    std::int32_t armyId() const { return model_ ? model_->armyId : 0; }
    std::shared_ptr<QVIncomingArmyArrivalTime> arrivalTime() const { return model_ ? model_->arrivalTime : nullptr; }
    std::shared_ptr<QVIncomingArmyDestinationBuilding> destinationBuilding() const {
        return model_ ? model_->destinationBuilding : nullptr;
    }
    std::optional<std::string> sourcePlayerId() const { return model_ ? model_->sourcePlayerId() : std::nullopt; }
    std::optional<std::string> sourcePlayerName() const { return model_ ? model_->sourcePlayerName() : std::nullopt; }
    std::int32_t destinationTownId() const override { return model_ ? model_->destinationTownId() : 0; }

    // The destination building's behaviour (0 without one).
    std::int32_t behavior() const;
    std::optional<std::string> destinationTownName() const;
    // For an invasion, where it comes from as computed from its direction and march; else the
    // record's source town.
    std::shared_ptr<QVIncomingArmySourceTown> sourceTown() const;
    // From "units" (id text to amount), else from "unitTypes" with amount -1 (not given).
    std::vector<std::shared_ptr<QVUnit>> units() const override;
    std::int32_t unitTotalCount() const;
    std::int32_t unitTotalValue() const;
    std::shared_ptr<QVUnit> primaryUnit() const;
    // The lowest travel speed, the first on ties.
    std::shared_ptr<QVUnit> slowestUnit() const;
    bool hasReachedDestination() const override;
    QVPointF closestNaturalHexPosition() const;
    // A new object on every call; null for a commander sub-record without a name.
    std::shared_ptr<QVIncomingCommander> commander() const;
    std::string getBehaviorString() const;
    void sendAlliedArmyHome();

    bool isAllied() const override { return isAlly; }
    bool hasArrivalTime() const override { return arrivalTime() != nullptr; }
    std::optional<QVHexPair> destinationBuildingHex() const override;

    bool isAlly = false;
    std::int32_t currentHexX = 0, currentHexY = 0;

private:
    std::shared_ptr<QVIncomingArmySourceTown> invasionSourceTown() const;

    std::shared_ptr<QVIncomingArmyModel> model_;
    XKWeakArray<platform::Object> delegates_;
    mutable std::optional<std::vector<std::shared_ptr<QVUnit>>> units_;
    mutable std::optional<std::shared_ptr<QVUnit>> slowestUnit_, primaryUnit_;
    mutable std::optional<std::shared_ptr<QVIncomingArmySourceTown>> sourceTown_;
};

class QVIncomingArmyManager {
public:
    std::shared_ptr<QVIncomingArmy> updateIncomingArmyWithModel(const std::shared_ptr<QVIncomingArmyModel>& model);
    void removeIncomingArmy(const std::shared_ptr<QVIncomingArmy>& army);
    std::shared_ptr<QVIncomingArmy> incomingArmyForKey(const std::string& key) { return all_.objectForKey(key); }
    std::vector<std::shared_ptr<QVIncomingArmy>> incomingArmies() const { return all_.allValues(); }
    std::vector<std::shared_ptr<QVIncomingArmy>> incomingArmiesWithType(std::uint32_t type) const;
    void cleanupDeletedEntries();
    // Applies one "enemies"/"allies" dictionary as the full set of its type.
    void updateWithDictionary(const platform::Value& dictionary, std::uint32_t type);
    // Applies a reply's dictionaries, by type: those of one type together are its full set. All
    // records are taken before anything is deleted, so an army that changed type is kept.
    void applyLists(const std::vector<std::pair<std::uint32_t, std::vector<const platform::Value*>>>& lists);

private:
    XKWeakDictionary<std::string, QVIncomingArmy> all_;
    std::map<std::uint32_t, XKWeakDictionary<std::string, QVIncomingArmy>> byType_;
    // The type each army is filed under.
    std::map<std::string, std::uint32_t> filedType_;
};
