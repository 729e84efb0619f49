#pragma once
// Server record of one deployed army.
#include <cstdint>
#include <memory>
#include <string>

#include "kit/XKGameObject.h"
#include "platform/Value.h"

// What an army does at its target, numbered as the server numbers it: the deployed army's
// "behavior", a battle report's "attack_type", and the order a hex calls for (QVMapTile).
enum class QVAttackType : std::int32_t {
    None = 0,
    Move = 1,  // to one of the player's own command centres
    BuildOutpost = 2,
    Reinforce = 3,
    Capture = 4,
    Attack = 5,  // a building
    AttackPatch = 6,  // a resource patch inside a town
    Transfer = 7,
    Scout = 8,
    Occupation = 9,
    Invasion = 10,
    AttackStronghold = 11,
};

// The fixed underlying type makes every wire number representable: an unknown one is kept as it
// came and matches none of the names.
constexpr QVAttackType qvAttackTypeFromWire(std::int32_t wire) { return static_cast<QVAttackType>(wire); }
constexpr std::int32_t qvWire(QVAttackType type) { return static_cast<std::int32_t>(type); }
constexpr bool qvIsKnown(QVAttackType type) { return qvWire(type) >= 0 && qvWire(type) <= qvWire(QVAttackType::AttackStronghold); }

class QVArmyModel : public XKGameObject {
    PLATFORM_CLASS(QVArmyModel)
public:
    static constexpr const char* kWireClassName = "army.DeployedArmy";
    static std::shared_ptr<QVArmyModel> create() { return platform::makeObject<QVArmyModel>(); }
    // The army key: a number holding the army id.
    static platform::Value keyFromArmyId(std::int32_t armyId) { return platform::Value(armyId); }
    platform::Value key() const { return keyFromArmyId(armyId); }
    QVAttackType attackType() const { return qvAttackTypeFromWire(behavior); }
    bool isInvasion() const { return attackType() == QVAttackType::Invasion; }
    bool isAttackingStronghold() const { return attackType() == QVAttackType::AttackStronghold; }
    std::string description() const override;
    // Archives keep the units alone.
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;
    std::int32_t armyId = 0;
    std::int32_t townId = 0;
    std::int32_t originHexX = 0;
    std::int32_t originHexY = 0;
    platform::Array units;
    std::string playerId;
    std::string timeCreated;
    std::string timeUpdated;
    std::string targetPlayerId;
    platform::Dictionary resources;
    std::int32_t targetTownId = 0;
    std::int32_t targetHexX = 0;
    std::int32_t targetHexY = 0;
    // Whether the record carried each target key: (0,0) is a real hex, so 0 cannot stand for none.
    bool hasTargetHexX = false;
    bool hasTargetHexY = false;
    bool hasTargetHex() const { return hasTargetHexX && hasTargetHexY; }
    bool hasReachedDestination = false;
    bool isReturningHome = false;
    std::string timeToDestination;
    double deltaTimeToDestination = 0;
    double deltaTotalTimeToDestination = 0;
    double deltaOriginalTimeToDestination = 0;
    std::int32_t behavior = 0;
    std::string targetTownName;
    std::string targetPlayerName;
    std::int32_t targetBuildingType = 0;
    std::int32_t direction = 0;
};

// The server's notice that a deployed army is gone.
class QVDeletedDeployedArmyModel : public XKGameObject {
    PLATFORM_CLASS(QVDeletedDeployedArmyModel)
public:
    static constexpr const char* kWireClassName = "army.DeletedDeployedArmy";
    static std::shared_ptr<QVDeletedDeployedArmyModel> create() { return platform::makeObject<QVDeletedDeployedArmyModel>(); }
    platform::Value key() const { return QVArmyModel::keyFromArmyId(armyId); }
    std::int32_t armyId = 0;
};
