// The commander boost menu over the game's tables: which items each kind lists, how an item's gain
// reads, and the commander's bar, empty when the maximum is 0.
#include "game/commerce/QVBoostItemMenu.h"
#include "game/data/QVItemStaticObject.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/model/QVCommander.h"
#include "game/records/QVCommanderModel.h"
#include "game/records/QVItem.h"
#include "game/ui/QVGameWidgets.h"
#include "support/TestPaths.h"

namespace {

// Adds the boost menu's own configuration files to the map-menu fixture, whose set-up has to run
// first.
class BoostItems : public mapmenutest::MapMenuTest {
protected:
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"CommanderBoosts.json", "BuildingMenus.json", "GameDialogs.json", "WidgetsButtons.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterBoostItemMenu();
    }
    // Keeps the order in which the items are listed, so the expected lists check the order as well
    // as the contents.
    static std::vector<std::string> names(std::int32_t menuType) {
        std::vector<std::string> out;
        for (const auto& item : qvboosts::itemsForMenuType(menuType)) out.push_back(item->nonlocalizedName());
        return out;
    }
    // The extra fields are pasted in just before the closing brace, so a non-empty text must begin
    // with a comma, as in , "bonus_points": 10. Each call uses commander id 31.
    std::shared_ptr<QVCommander> commander(const std::string& fields) {
        return QVCommander::updateCommanderFromModel(record<QVCommanderModel>(
            R"({"_explicitType": "commanders.PlayerCommander", "id": 31, "commander_id": 3, "level": 2, "tier": 1, "player_id": "1001",
                "town_id": 1, "army_id": 0)" + fields + "}"));
    }
};

TEST_F(BoostItems, EachKindListsWhatThePlayerHoldsOrCanBuy) {
    EXPECT_EQ(names(qvboosts::kExperience), std::vector<std::string>{"xp_manual"});
    EXPECT_EQ(names(qvboosts::kEnergy), std::vector<std::string>{"energy_drink"});
    EXPECT_TRUE(names(qvboosts::kStars).empty()) << "the star shard is not sold and none is held";
    // 7 is not a menu kind, and it gives an empty list instead of a failure.
    EXPECT_TRUE(names(7).empty());
    // Delivers a held stack of two, the way a server reply would. The next call lists the star
    // shard, so the list follows what the player holds at that moment.
    QVPlayerCommon::notifyDataDownloaded(
        decode(R"({"player_items": [{"_explicitType": "QVItem", "item_type": 111, "item_id": 40, "player_id": "1001", "quantity": 2}]})"),
        qvservicetype::kOrdinary);
    EXPECT_EQ(names(qvboosts::kStars), std::vector<std::string>{"star_shard"}) << "held: listed";
}

// The gains are tried in the order of the fields, and the first above 0 is the only one shown: 10
// percent wins over 500 points. Fractions are cut, not rounded, so 50.9 reads 50, and 3e10 is held
// at the largest 32-bit value. With only -5 there is no text at all.
TEST_F(BoostItems, AnItemReadsAsItsFirstPositiveGain) {
    struct Case {
        float expPer, expAbs, energyPer, bonusPointsAbs;
        std::optional<std::string> text;
    } cases[] = {
        {10, 500, 0, 0, "10% XP"},
        {0, 500, 0, 0, "500 XP"},
        {0, 0, 50.9f, 0, "+50% Energy"},
        {0, 0, 0, 10, "10 Star Points"},
        {0, 0, 0, 3e10f, "2147483647 Star Points"},
        {0, -5, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto item = std::make_shared<QVItemStaticObject>();
        item->expPer = c.expPer;
        item->expAbs = c.expAbs;
        item->energyPer = c.energyPer;
        item->bonusPointsAbs = c.bonusPointsAbs;
        EXPECT_EQ(qvboosts::boostDescription(*item), c.text) << c.expPer << " " << c.expAbs << " " << c.energyPer << " " << c.bonusPointsAbs;
    }
}

TEST_F(BoostItems, TheBarShowsTheCommandersValueAndStaysEmptyWithoutAMaximum) {
    auto stars = QVBoostItemMenu::initWithMenuType(qvboosts::kStars, commander(R"(, "bonus_points": 10, "max_bonus_points": 40)"));
    stars->show();
    ASSERT_TRUE(stars->progressBar);
    EXPECT_EQ(stars->title(), "STAR BOOSTS");
    // 10 of 40 points fills a quarter of the bar.
    EXPECT_FLOAT_EQ(stars->progressBar->percent(), 0.25f);
    EXPECT_EQ(stars->progressBar->text(), "10/40");
    EXPECT_TRUE(stars->levelLabel->isHidden()) << "the level belongs to the experience menu";
    // The first menu is closed before the next commander is made, since both use the same id.
    stars->hide();

    auto none = QVBoostItemMenu::initWithMenuType(qvboosts::kStars, commander(R"(, "bonus_points": 10, "max_bonus_points": 0)"));
    none->show();
    // With a maximum of 0 the share cannot be worked out by division, so the bar stays at 0 while
    // its text still shows the real figures.
    EXPECT_EQ(none->progressBar->percent(), 0.0f);
    EXPECT_EQ(none->progressBar->text(), "10/0");
    none->hide();
}

}  // namespace
