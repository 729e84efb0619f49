#pragma once
// The game data the client itself uses, read from the plain copy of the version's database the
// build makes for the server (<generated>/server/<version>.db): what orders cost and take.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace devserver {

// Amounts by the wire's resource ids: "1" iron, "2" oil, "3" titanium, "4" uranium, "5" money.
using Costs = std::map<std::string, long long>;

struct LevelRow {
    Costs costs;
    double seconds = 0;  // to reach this rank
};

struct UnitRow {
    Costs costs;
    double secondsToTrain = 0;
    double moveSpeed = 0;  // hexes a second
};

class GameData {
public:
    // No file, or one that cannot be read, gives empty game data: every order is then refused.
    static GameData open(const std::filesystem::path& file, std::string* error = nullptr);

    bool loaded() const { return db_ != nullptr; }
    std::optional<LevelRow> buildingLevel(long long buildingType, long long rank) const;
    std::optional<long long> maxUpgradeRank(long long buildingType) const;
    // The building's kind ("building_type_id": 1 trains units).
    std::optional<long long> buildingKind(long long buildingType) const;
    std::optional<UnitRow> unit(long long unitId) const;
    std::optional<long long> itemGoldCost(long long itemType) const;
    // Whether the game data lists the error key, so a refusal names one the client can show.
    bool hasErrorKey(const std::string& key) const;

private:
    struct Db;
    std::shared_ptr<Db> db_;
};

// The refusal key of a resource id that falls short.
std::string insufficientKey(const std::string& resourceId);

}  // namespace devserver
