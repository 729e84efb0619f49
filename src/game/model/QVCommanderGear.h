#pragma once
// One piece of commander gear the player owns. Its stat boosts come from the gear's level and
// rank rows, which arrive with the commanders; until then they answer 0.
#include <cstdint>
#include <memory>

#include "game/model/QVPlayer.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QVCommanderGear : public platform::Object, public QVCommanderGearBoosts {
    PLATFORM_CLASS(QVCommanderGear)
public:
    static constexpr const char* kWireClassName = "commanders.PlayerCommanderGear";
    static std::shared_ptr<QVCommanderGear> create() { return std::make_shared<QVCommanderGear>(); }
    static platform::Value keyFromCommanderGearId(std::int32_t gearId) { return platform::Value(gearId); }
    platform::Value key() const { return keyFromCommanderGearId(commanderGearId); }
    // Level-track gear (upgrade type 2) counts its level, the rest their rank.
    std::int32_t levelOrRank() const { return upgradeType == 2 ? level : rank; }

    std::int32_t damageBoost() const override { return 0; }
    std::int32_t healthBoost() const override { return 0; }
    std::int32_t leadershipBoost() const override { return 0; }

    std::int32_t commanderGearId = 0;  // the static gear row's id
    std::int32_t upgradeType = 0;
    std::int32_t level = 0;  // 0 before the first level
    std::int32_t rank = 0;   // 0 before the first rank
};
