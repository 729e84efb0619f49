/*
 * Plain data without logic, each field 0 or empty until set.
 */
#pragma once
// Server record of one commander ("commanders.PlayerCommander" on the wire).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Object.h"

class QVCommanderModel : public platform::Object {
    PLATFORM_CLASS(QVCommanderModel)
public:
    static std::shared_ptr<QVCommanderModel> create() { return std::make_shared<QVCommanderModel>(); }
public:
    // Tells one commander from another. The wire's "commander_id" is not this value but
    // commanderType, which is easy to mix up.
    std::int32_t commanderId = 0;    // wire "id"
    std::int32_t commanderType = 0;  // wire "commander_id"
    std::int32_t xp = 0;
    std::int32_t level = 0;
    std::int32_t tier = 0;
    std::int32_t bonusPoints = 0;
    std::int32_t maxBonusPoints = 0;
    std::string lastUpdateEnergyTime;
    std::int32_t lastUpdateEnergyValue = 0;
    std::string playerId;
    // The dismissal check treats 0 here or in armyId as unassigned.
    std::int32_t townId = 0;
    std::int32_t armyId = 0;
};
