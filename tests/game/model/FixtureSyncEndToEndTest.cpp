// The development server's own game, untouched: its periodic player syncs must leave the model the
// log-in built as it was (a sync's lists are full lists, so whatever one leaves out is deleted).
#include <gtest/gtest.h>

#include <algorithm>

#include "game/ModelLoginTestSupport.h"
#include "game/commands/QVPlayerSyncCommand.h"
#include "game/records/QVCommanderModel.h"
#include "game/records/QVUnit.h"
#include "game/shell/QVGame.h"

using namespace logintest;

namespace {

class Synced : public platform::Object, public QVPlayerSyncCommandProtocol {
public:
    void serviceDidFinishPlayerSync() override { ++done; }
    void serviceDidFinishPlayerSyncWithError(const std::string& error) override { errors.push_back(error); }
    int done = 0;
    std::vector<std::string> errors;
};

class FixtureGameSync : public ModelLoginTest {
protected:
    void SetUp() override {
        setUpModel();
        // Every receiver the game itself registers, in its order.
        QVGame::registerModelReceivers();
    }

    // The local player's towns with their buildings, commanders and reserves, its armies and its
    // commanders with their owners, one line each, in a fixed order.
    std::vector<std::string> model() const {
        std::vector<std::string> lines;
        auto ownerOf = [](const std::shared_ptr<QVCommander>& c) {
            auto owner = c->owner();
            if (auto town = std::dynamic_pointer_cast<QVTown>(owner)) return "town " + std::to_string(town->townId());
            if (auto army = std::dynamic_pointer_cast<QVArmyCommon>(owner)) return "army " + std::to_string(army->armyId());
            return std::string(owner ? "other" : "none");
        };
        for (const auto& town : player->towns()) {
            const std::string t = "town " + std::to_string(town->townId());
            lines.push_back(t + ": " + town->description());
            for (const auto& b : town->buildings()) lines.push_back(t + " building " + b->description());
            for (const auto& c : town->commanders()) lines.push_back(t + " commander " + c->key());
            if (auto r = town->reserves()) lines.push_back(t + " reserves " + std::to_string(r->unitTotalCount()));
        }
        for (const auto& a : player->deployedArmies())
            lines.push_back("army " + std::to_string(a->armyId()) + " behaviour " + std::to_string(a->behavior()) + " led by " +
                            (a->commander() ? a->commander()->key() : "nobody"));
        for (const auto& c : player->commanders())
            lines.push_back("commander " + c->key() + " level " + std::to_string(c->model()->level) + " with " + ownerOf(c));
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    void sync() {
        const int before = synced->done;
        QVPlayerSyncCommand::playerSyncWithDelegate(synced);
        ASSERT_TRUE(runUntil([&] { return synced->done > before || !synced->errors.empty(); }));
        ASSERT_TRUE(synced->errors.empty()) << synced->errors.front();
    }

    std::shared_ptr<Synced> synced = std::make_shared<Synced>();
};

}  // namespace

TEST_F(FixtureGameSync, TwoSyncsOfTheFixtureGameLeaveTheModelAsTheLogInBuiltIt) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    const auto loggedIn = model();
    // The fixture game has both towns, their buildings, armies and five commanders in a town and
    // one leading an army: a comparison of empty models would prove nothing.
    ASSERT_EQ(player->towns().size(), 2u);
    ASSERT_FALSE(player->deployedArmies().empty());
    ASSERT_EQ(player->commanders().size(), 6u);
    ASSERT_TRUE(std::any_of(loggedIn.begin(), loggedIn.end(), [](const std::string& l) { return l.find("with army") != l.npos; }));
    ASSERT_TRUE(std::any_of(loggedIn.begin(), loggedIn.end(), [](const std::string& l) { return l.find("with town") != l.npos; }));

    control("DELETE", "requests");
    sync();
    EXPECT_EQ(model(), loggedIn) << "after the first sync";
    sync();
    EXPECT_EQ(model(), loggedIn) << "after the second sync";
    EXPECT_EQ(bodiesWith("json_gateway", "\"sync\"").size(), 2u) << "both syncs reached the server";
}
