#pragma once
// The battle simulator's input: one JSON object with a battle report, the static unit rows, the
// shared game properties and the local player, read strictly (every number of the type its field
// takes, no NaN, no text or null where a number is due), so that a run from it is the client's
// own run of the same report.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QVBattle;
class QVBattleReport;
class QVSharedGameProperties;
class QVUnitStaticObject;

struct QVBattleSimInput {
    static constexpr std::int32_t kDefaultTurnCap = 100000;

    // Nothing, with the reason in `error`, for input that is refused.
    static std::optional<QVBattleSimInput> read(std::string_view json, std::string* error);

    // Installs the input's shared game properties as the game's (the report's rules and the rows'
    // travel speeds read them) and makes the battle, not yet run.
    std::shared_ptr<QVBattle> makeBattle() const;

    std::shared_ptr<QVBattleReport> report;
    std::shared_ptr<QVSharedGameProperties> properties;
    std::map<std::int32_t, std::shared_ptr<QVUnitStaticObject>> rows;
    std::string localPlayerId;  // empty: none
    bool tutorialComplete = false;
    std::int32_t turnCap = kDefaultTurnCap;
};
