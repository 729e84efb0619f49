#pragma once
// One piece of commander gear the player owns. Its stat boosts come from the gear's rank row when
// it has a rank, else from its level row.
#include <cstdint>
#include <memory>
#include <string>

#include "game/model/QVPlayer.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QVCommanderGearStaticObject;
class QVCommanderGearLevelStaticObject;
class QVCommanderGearRankStaticObject;

class QVCommanderGear : public platform::Object, public QVCommanderGearBoosts {
    PLATFORM_CLASS(QVCommanderGear)
public:
    static constexpr const char* kWireClassName = "commanders.PlayerCommanderGear";
    static std::shared_ptr<QVCommanderGear> create() { return platform::makeObject<QVCommanderGear>(); }
    static platform::Value keyFromCommanderGearId(std::int32_t gearId) { return platform::Value(gearId); }
    platform::Value key() const { return keyFromCommanderGearId(commanderGearId); }
    // Level-track gear (upgrade type 2) counts its level, the rest their rank.
    std::int32_t levelOrRank() const { return upgradeType == 2 ? level : rank; }

    // The rows, looked up on every call: the rank row while the rank is not 0, the level row
    // while the level is not 0.
    std::shared_ptr<QVCommanderGearStaticObject> commanderGearStaticObject() const;
    std::shared_ptr<QVCommanderGearRankStaticObject> commanderGearRank() const;
    std::shared_ptr<QVCommanderGearLevelStaticObject> commanderGearLevel() const;

    std::int32_t damageBoost() const override;
    std::int32_t healthBoost() const override;
    std::int32_t leadershipBoost() const override;
    // The rank row's text, else the level row's, else "<gear name> not owned", else "???".
    std::string description() const override;

    std::int32_t commanderGearId = 0;  // the static gear row's id
    std::int32_t upgradeType = 0;
    std::int32_t level = 0;  // 0 before the first level
    std::int32_t rank = 0;   // 0 before the first rank
};
