// Opening a commander crate: the new commanders are found among the live ones the model made
// from the reply, and take the rarity of their loot row.
#include <gtest/gtest.h>

#include "game/data/QVErrorStaticObject.h"
#include "game/model/QVCommanderCommands.h"
#include "game/model/QVRecordClasses.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/config/XKPlayer.h"
#include "services/GameDataTestSupport.h"
#include "services/QVMetadataDelegate.h"
#include "services/RGServerResult.h"

using platform::Array;
using platform::Value;

namespace {

// Records what the command reports back. Both callbacks raise answers, so a test can tell one
// reply from two, whichever way it went.
class CrateMenu : public platform::Object, public QVOpenCommanderCrateCommandProtocol {
    PLATFORM_CLASS(CrateMenu)
public:
    void serviceDidFinishOpenCommanderCrate(const Array& commanders) override {
        // An entry that is not a QVCommander is kept as a null pointer instead of being dropped,
        // so the size of opened still matches the answered list.
        for (const auto& c : commanders) opened.push_back(c.as<std::shared_ptr<QVCommander>>().value_or(nullptr));
        ++answers;
    }
    void serviceDidFinishOpenCommanderCrateWithError(const std::string& reason) override {
        errors.push_back(reason);
        ++answers;
    }
    std::vector<std::shared_ptr<QVCommander>> opened;
    std::vector<std::string> errors;
    int answers = 0;
};
PLATFORM_CLASS_IMPL(CrateMenu, platform::Object)

struct CommanderCrate : ::testing::Test {
    gamedatatest::LoaderEnvironment data;
    std::shared_ptr<CrateMenu> menu = std::make_shared<CrateMenu>();
    // What the model holds: the live commanders it made from the replies.
    std::vector<std::shared_ptr<QVCommander>> held;

    void SetUp() override {
        qvRegisterStaticTables();
        qvRegisterRecordClasses();
        ASSERT_TRUE(data.loader->start());
        XKPlayer::registerClass();
        auto player = XKPlayer::create();
        player->playerID = "p1";
        RGGameInformation::sharedInstance()->setPlayer(player);
        // This hook plays the part of the model: it turns each QVCommanderModel in
        // player_commanders into a live commander and keeps it in held. A reply without that array
        // adds nothing, and a record of another type is passed over.
        QVServicesCommon::setClassesForNotifyDataDownloaded({[this](const Value& reply, int) {
            const Value& records = reply["player_commanders"];
            if (!records.isArray()) return;
            for (const auto& record : records.array())
                if (auto model = record.as<std::shared_ptr<QVCommanderModel>>().value_or(nullptr))
                    held.push_back(QVCommander::updateCommanderFromModel(model));
        }});
    }
    void TearDown() override {
        // The hook captured this fixture, so it has to go before the fixture does; a later reply
        // would otherwise write to a destroyed held.
        QVServicesCommon::setClassesForNotifyDataDownloaded({});
        RGGameInformation::sharedInstance()->setPlayer(nullptr);
        QVCommander::cleanup();
    }

    // Hands the decoded reply straight to the command's success path, so no server or main loop
    // takes part and the menu's answer can be checked as soon as this returns.
    void open(const std::string& replyJson) {
        auto c = std::make_shared<QVOpenCommanderCrateCommand>();
        c->initWithDelegate(menu, 305, 4);
        c->sendSuccessResultWithDictionary(xkDecodeJsonValue(replyJson));
    }
};

}  // namespace

TEST_F(CommanderCrate, AnswersTheLiveCommandersWithTheirLootRarity) {
    // Commander 8 is live before the crate is opened and has no record in the reply, so it can
    // only be found by looking among the commanders that already exist.
    auto model = QVCommanderModel::create();
    model->commanderId = 8;
    model->playerId = "p1";
    auto earlier = QVCommander::updateCommanderFromModel(model);
    earlier->setRarity("Uncommon");

    // Five prizes give two answers. 7 is made from its record and takes its rarity through loot
    // 900, 8 is the earlier commander, 9 and 12 are left out, and the plain string is skipped
    // without spoiling the rest.
    open(R"({"player_commanders": [
                {"_explicitType": "commanders.PlayerCommander", "id": 7, "player_id": "p1"},
                {"_explicitType": "commanders.PlayerCommander", "id": 9, "player_id": "p2"}],
             "new_player_commanders": [
                {"player_commander_id": 7, "loot_id": 900},
                {"player_commander_id": 8, "loot_id": 901},
                {"player_commander_id": 9, "loot_id": 900},
                {"player_commander_id": 12, "loot_id": 902},
                "not a prize"]})");

    // 9 is another player's commander and 12 was never made: neither is answered.
    ASSERT_EQ(menu->answers, 1);
    ASSERT_EQ(menu->opened.size(), 2u);
    ASSERT_TRUE(menu->opened[0]);
    EXPECT_EQ(menu->opened[0]->commanderId(), 7);
    // Compares pointers, not ids: the menu must receive the very object the model holds, not a
    // copy of it.
    EXPECT_EQ(menu->opened[0], QVCommander::commanderWithId(7, "p1"));
    EXPECT_EQ(menu->opened[0]->rarity(), "Epic");  // the first of the rows for that loot id
    EXPECT_EQ(menu->opened[1], earlier);
    EXPECT_EQ(earlier->rarity(), "Uncommon");  // no loot row: unchanged
}

TEST_F(CommanderCrate, ReplyWithoutNewCommandersIsRefusedAfterTheModelHadIt) {
    // The first reply has no new_player_commanders at all; the second has an object where the list
    // belongs. Both end in the same error.
    for (const char* reply : {R"({"player_commanders": [{"_explicitType": "commanders.PlayerCommander", "id": 7, "player_id": "p1"}]})",
                              R"({"new_player_commanders": {"player_commander_id": 7}})"}) {
        // Only errors is emptied between the replies; held and opened add up over both, which the
        // checks after the loop rely on.
        menu->errors.clear();
        open(reply);
        EXPECT_EQ(menu->errors, std::vector<std::string>{"BAD_RESPONSE"}) << reply;
    }
    // The one commander comes from the first reply, which shows that its records reached the model
    // although the command then refused it. The second reply has no player_commanders.
    EXPECT_EQ(held.size(), 1u);
    EXPECT_TRUE(menu->opened.empty());
}
