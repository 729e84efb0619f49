#pragma once
// One capture in progress as the server reports it: who occupies whose outpost with what, the
// town's morale and when the next occupation battle comes. Only the menu that asked holds it. Its
// ids and lists are checked by type: a report with a malformed one is refused whole.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/records/QVCheckedRecord.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QVCommanderModel;
class QVUnit;

class QVCaptureReport : public platform::Object, public QVCheckedRecord {
    PLATFORM_CLASS(QVCaptureReport)
public:
    static std::shared_ptr<QVCaptureReport> create() { return platform::makeObject<QVCaptureReport>(); }

    using Commanders = std::vector<std::shared_ptr<QVCommanderModel>>;
    using Units = std::vector<std::shared_ptr<QVUnit>>;

    // The list setters keep only elements of the expected kind (an entry the coding left as a
    // plain dictionary is dropped), in order.
    void setAttackerCommanders(const platform::Array& list) { attackerCommanders_ = commandersOf(list); }
    void setAttackerUnits(const platform::Array& list) { attackerUnits_ = unitsOf(list); }
    void setDefenderCommanders(const platform::Array& list) { defenderCommanders_ = commandersOf(list); }
    void setDefenderUnits(const platform::Array& list) { defenderUnits_ = unitsOf(list); }
    void setAlliedCommanders(const platform::Array& list) { alliedCommanders_ = commandersOf(list); }
    void setAlliedUnits(const platform::Array& list) { alliedUnits_ = unitsOf(list); }

    const Commanders& attackerCommanders() const { return attackerCommanders_; }
    const Units& attackerUnits() const { return attackerUnits_; }
    const Commanders& defenderCommanders() const { return defenderCommanders_; }
    const Units& defenderUnits() const { return defenderUnits_; }
    const Commanders& alliedCommanders() const { return alliedCommanders_; }
    const Units& alliedUnits() const { return alliedUnits_; }

    bool activePlayerIsAttacker() const;

    std::string attackerId;
    std::string attackerName;
    std::string defenderId;
    std::string defenderName;
    std::string defenderTownName;
    std::int32_t defenderTownId = 0;
    std::int32_t defenderTownMorale = 0;
    std::int32_t timeToNextOccupyBattle = 0;


private:
    static Commanders commandersOf(const platform::Array& list);
    static Units unitsOf(const platform::Array& list);

    Commanders attackerCommanders_, defenderCommanders_, alliedCommanders_;
    Units attackerUnits_, defenderUnits_, alliedUnits_;
};
