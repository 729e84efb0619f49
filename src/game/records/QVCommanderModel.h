/*
 * Holds one player's commander as plain fields and answers questions about it from static rows.
 * commanderId tells this commander from the player's others and goes into key(), whereas
 * commanderType selects the rows behind commander(), name() and the traits, so the two must not be
 * swapped.
 */
#pragma once
// Server record of one commander ("commanders.PlayerCommander" on the wire).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"

class QVCommanderStaticObject;
class QVCommanderTrait;

class QVCommanderModel : public platform::Object {
    PLATFORM_CLASS(QVCommanderModel)
public:
    static constexpr const char* kWireClassName = "commanders.PlayerCommander";
    static constexpr const char* kBadKey = "BAD_KEY";
    static std::shared_ptr<QVCommanderModel> create() { return platform::makeObject<QVCommanderModel>(); }

    // "<player id>_<commander id>"; "BAD_KEY" without a usable player id.
    static std::string keyFromPlayerId(const std::string& playerId, std::int32_t commanderId);
    std::string key() const { return keyFromPlayerId(playerId, commanderId); }
    // The commander row of commanderType, kept once found.
    std::shared_ptr<QVCommanderStaticObject> commander() const;
    std::string name() const;
    // Uses the argument, not the record's own bonusPoints, so another point total can be asked
    // about without changing the record.
    std::vector<std::shared_ptr<QVCommanderTrait>> traitsForBonusPoints(std::int32_t bonusPoints) const;
    std::vector<std::shared_ptr<QVCommanderTrait>> traits() const { return traitsForBonusPoints(bonusPoints); }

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
    std::int32_t townId = 0;
    std::int32_t armyId = 0;

private:
    // Mutable so that the const commander() can fill it on first use; null means no row has been
    // found yet.
    mutable std::shared_ptr<QVCommanderStaticObject> commander_;
};
