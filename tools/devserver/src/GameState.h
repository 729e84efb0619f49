#pragma once
// The game as each player identity plays it: resources, gold, buildings and items seeded from
// the fixtures, changed by the orders the server models and by its clock. Replies the state does
// not model stay the fixtures'; replies and faults given through the control interface win over
// both (the service asks the state only for commands without a given reply).
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "Fixtures.h"
#include "GameData.h"

namespace devserver {

class GameState {
public:
    GameState(const Fixtures& fixtures, GameData data);

    // The identity a batch speaks for: the log-in's "udid" (or "app_uuid"), a later batch's
    // session "iphone_udid" (or "app_uuid"); "" when it names none.
    static std::string identityOf(const Json& batchHead);

    // A log-in: makes the identity's player when it is new.
    void logIn(const std::string& identity, long long now);
    bool knows(const std::string& identity) const { return players_.contains(identity); }

    // The reply of an order the state models, or none to answer from the fixtures.
    std::optional<Json> order(const std::string& identity, const std::string& service, const std::string& method, const Json& params,
                              long long now);
    // Puts the player's current records into a fixture reply (the sync's and log-in's lists, the
    // guild a founding made).
    void decorate(const std::string& identity, const std::string& method, const Json& params, Json& reply, long long now);
    // The player's resources and gold in a reply's metadata; `keepPlayer` and `keepGold` leave
    // what a test set through the control interface.
    void decorateMetadata(const std::string& identity, Json& metadata, bool keepPlayer, bool keepGold, long long now);
    // Gold a redemption credited; false when the identity has no player here.
    bool creditGold(const std::string& identity, long long amount);

    // The whole state as JSON and back, for --state FILE.
    Json save() const;
    void load(const Json& saved);
    void setFile(std::filesystem::path file) { file_ = std::move(file); }
    // Writes the file when one is set; answers false when it could not be written.
    bool persist() const;

private:
    struct Player {
        Json resources = Json::object();  // wire resource id -> amount
        long long gold = 0;
        Json buildings = Json::array();   // building records, with "_ends_at" on a running upgrade
        Json items = Json::array();       // item stacks
        Json reserves = Json::array();    // each town's units at home
        Json armies = Json::array();      // armies this state sent, with their times
        long long nextArmyId = 7001;      // past the fixtures' and the patched sends' ids
        std::optional<Json> guild;        // the guild a founding or a leave left the player in (null: none)
        std::optional<Json> wall;         // the guild wall's posts, newest first, once the player used it
    };
    Player seed(long long now) const;
    // Completes what the clock has passed and fills in the time left of what runs on.
    void advance(Player& p, long long now) const;
    Json publicBuilding(const Json& building, long long now) const;
    Json refuse(const std::string& key) const;
    std::optional<std::string> shortfall(const Player& p, const Costs& costs) const;
    Json upgrade(Player& p, const Json& params, long long now);
    std::optional<Json> cancelUpgrade(Player& p, const Json& params, long long now);
    Json buyItem(Player& p, const Json& params);
    Json train(Player& p, const Json& params, long long now);
    // The trained units go into the reserves of the building's town.
    void deliver(Player& p, long long townId, const Json& entry) const;
    Json sendArmy(Player& p, const Json& params, long long now);
    Json publicArmy(const Json& army, long long now) const;

    const Fixtures& fixtures_;
    GameData data_;
    std::map<std::string, Player> players_;
    std::filesystem::path file_;
};

}  // namespace devserver
