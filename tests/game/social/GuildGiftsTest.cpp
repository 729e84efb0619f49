// The guild gifts popup: the claim it sends and the class flag, the slots a reply makes (bad keys
// skipped), the grid's background, and each cell's open button and held quantity.
#include <algorithm>

#include "game/commerce/QVCrateMenus.h"
#include "game/data/QVItemStaticObject.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/records/QVItem.h"
#include "game/social/QVGuildGifts.h"
#include "game/ui/QVButton.h"
#include "kit/XKLog.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/Log.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

class GuildGifts : public mapmenutest::MapMenuTest {
protected:
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"Periphery.json", "GameDialogs.json", "WidgetsButtons.json", "WidgetsScroll.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterGuildGiftMenus();
        // The crate cells open dialogs that are looked up by name, so those menus must be
        // registered too. The last test checks that no "not available" line was logged.
        qvRegisterCrateMenus();
        XKLog::sharedLog();
        // The sink holds a pointer to this fixture, so TearDown has to remove it before logLines
        // goes away.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
        dropUnsentCommands();
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        MapMenuTest::TearDown();
    }
    // Lists what is still queued, in order, as "service method parameters". Nothing is removed, so
    // a test that wants only its latest commands calls dropUnsentCommands() first.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->serviceName + " " + c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // The player's stacks: item type to quantity (ids 9000 + type).
    void hold(std::initializer_list<std::pair<std::int32_t, std::int32_t>> stacks) {
        // Builds the full set of stacks on each call. An empty list is how the last test takes the
        // player's final item away.
        platform::Dictionary items;
        for (const auto& [type, quantity] : stacks) {
            auto item = QVItem::create();
            item->playerId = "1001";
            item->itemType = type;
            item->itemId = 9000 + type;
            item->quantity = quantity;
            items.set(item->key(), Value(std::static_pointer_cast<platform::Object>(item)));
        }
        localPlayer->updateItems(items);
    }
    // granted is the quantity in the gift slot, separate from what hold() gives the player.
    // Passing different numbers for the two shows which one a cell uses.
    static std::shared_ptr<QVGuildGiftsCell> cellFor(std::int32_t itemType, std::int32_t granted = 1) {
        auto cell = QVGuildGiftsCell::create();
        cell->setGuildGiftSlot(QVGuildGiftSlot::create(XKStaticObject::lookupObjectById<QVItemStaticObject>(itemType), granted));
        return cell;
    }
    bool logged(const std::string& text) const {
        return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    std::vector<std::string> logLines;
};

TEST_F(GuildGifts, AClaimReplyBecomesSlotsInItsOrderSkippingWhatNamesNoItem) {
    // Covers each kind of entry at once. "abc" and "12x" are not whole numbers, 9999 has no item
    // row and 99999999999 does not fit 32 bits, so all four are dropped. A bad quantity does not
    // drop its entry: 1e12 becomes 2147483647 and "many" becomes 0. The order 103, 107, 102 shows
    // that the slots are not sorted by id.
    const auto gifts = decode(R"({"103": 1, "abc": 4, "107": 1, "9999": 2, "102": 3, "12x": 1, "113": 1e12, "99999999999": 1, "104": "many"})");
    const auto slots = qvguildgifts::slotsFromGifts(gifts);
    std::vector<std::pair<std::int32_t, std::int32_t>> got;
    for (const auto& s : slots) got.push_back({s->itemStaticObject->itemId, s->quantity});
    EXPECT_EQ(got, (std::vector<std::pair<std::int32_t, std::int32_t>>{{103, 1}, {107, 1}, {102, 3}, {113, 2147483647}, {104, 0}}));
    EXPECT_TRUE(logged("gift key \"abc\""));
    EXPECT_TRUE(logged("no item row 9999"));
    EXPECT_TRUE(qvguildgifts::slotsFromGifts(Value("not a dictionary")).empty());
}

TEST_F(GuildGifts, ThePopupClaimsOnceHoldsTheFlagWhileItLivesAndPicksItsBackground) {
    // The flag belongs to the class, not to one menu, so it must start out false for the later
    // checks to mean anything.
    ASSERT_FALSE(QVGuildGiftsMenu::guildGiftMenuShown());
    auto menu = QVGuildGiftsMenu::init();
    // init() itself queues the claim and raises the flag; show() has not been called yet.
    EXPECT_EQ(sent(), std::vector<std::string>{"guilds.guilds claim_guild_gifts []"});
    EXPECT_TRUE(QVGuildGiftsMenu::guildGiftMenuShown());
    menu->show();
    ASSERT_TRUE(menu->collectionViewPanel && menu->collectionView);
    // A lambda, because the replies below resize the panel and its width has to be read afresh
    // each time.
    const auto panelWidth = [&] { return menu->collectionViewPanel->frame().width; };
    // Taken before any reply, with no gifts yet, as the width of the large background.
    const double large = panelWidth();

    // One gift: the small background; none or several: the large one.
    menu->serviceDidFinishClaimGuildGifts(decode(R"({"102": 3})"));
    ASSERT_EQ(menu->gifts.size(), 1u);
    EXPECT_LT(panelWidth(), large);
    menu->serviceDidFinishClaimGuildGifts(decode(R"({"102": 3, "103": 1})"));
    EXPECT_EQ(menu->numberOfItemsInSection(*menu->collectionView->collectionView(), 0), 2);
    // Going back from one gift to two must restore the first width exactly, so a reply may not
    // shrink the panel for good.
    EXPECT_DOUBLE_EQ(panelWidth(), large);

    // A refusal: the reason logged, the grid empty, the popup still up.
    menu->serviceDidFinishClaimGuildGiftsWithError("GUILD_NOT_FOUND");
    // Two gifts were held just before, so this shows that the error handler clears them.
    EXPECT_TRUE(menu->gifts.empty());
    EXPECT_TRUE(logged("FAIL:  Failed to claim guild gifts!\nGUILD_NOT_FOUND"));
    EXPECT_TRUE(menu->isOpen());

    menu->hide();
    // menu still holds the popup here, so the flag is cleared by hiding it, not by its
    // destruction.
    EXPECT_FALSE(QVGuildGiftsMenu::guildGiftMenuShown()) << "cleared when the popup goes";

    // Slots given directly: no claim, no flag.
    dropUnsentCommands();
    // The queue was emptied just above because the first popup's claim would otherwise still be
    // listed by sent().
    auto shown = QVGuildGiftsMenu::initWithGiftSlots(qvguildgifts::slotsFromGifts(decode(R"({"102": 1})")));
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(QVGuildGiftsMenu::guildGiftMenuShown());
}

TEST_F(GuildGifts, EachCellShowsWhatIsHeldAndOpensItsKind) {
    // The held quantities differ from the 3 granted to each cell below, so a cell showing the
    // granted number would be caught.
    hold({{102, 5}, {103, 1}, {107, 1}, {113, 2}, {101, 1}, {104, 4}});
    struct Row {
        std::int32_t type;
        bool shown;
        const char* title;
        const char* sends;  // "" when the cell sends nothing
    };
    // The first parameter is the id of the held stack, not the item type: type 102 is stack 9102.
    // The open_crate commands carry a second parameter, 1, while the others send the id alone.
    const Row rows[] = {
        {102, true, "OPEN", "resourcepacks.resourcepacks open_resource_pack [9102]"},
        {103, true, "OPEN", "commanders.commanders open_crate [9103,1]"},
        {107, true, "OPEN", "items.items open_crate [9107,1]"},
        {113, true, "USE", "items.items grant_buff [9113]"},
        {104, false, "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        dropUnsentCommands();
        auto cell = cellFor(r.type, 3);
        ASSERT_TRUE(cell->openButton && cell->itemQuantityLabel);
        EXPECT_EQ(!cell->openButton->isHidden(), r.shown);
        if (r.shown) {
            EXPECT_EQ(cell->openButton->title(), r.title);
        }
        // Hidden and enabled are separate states. Type 104 is held, so its button stays enabled
        // although it is not shown.
        EXPECT_TRUE(cell->openButton->isEnabled());
        // Calls the handler directly, so the cell with the hidden button is tapped as well and
        // must still send nothing.
        cell->didTapOpenButton();
        // An empty sends string stands for an empty list, so both outcomes go through one
        // comparison of the whole queue.
        EXPECT_EQ(sent(), *r.sends ? std::vector<std::string>{r.sends} : std::vector<std::string>{});
    }
    EXPECT_EQ(cellFor(102, 3)->itemQuantityLabel->title(), "x5") << "what is held, not what was given";
    // The crates open in their dialogs, made by name.
    EXPECT_FALSE(logged("not available"));

    // A consumable without a buff is consumed; after the last one the button greys and x0 shows.
    hold({{115, 1}});
    dropUnsentCommands();
    auto tome = cellFor(115);
    tome->didTapOpenButton();
    EXPECT_EQ(sent(), std::vector<std::string>{"players.players consume_item [9115]"});
    hold({});
    // The stack has to be gone before this call, since the cell reads the held quantity again when
    // the command finishes. The cell was granted 1, so "x0" can only come from what is held.
    tome->serviceDidFinishConsumePlayerItem();
    EXPECT_FALSE(tome->openButton->isEnabled());
    EXPECT_EQ(tome->itemQuantityLabel->title(), "x0");
}

}  // namespace
