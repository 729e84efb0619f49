// The town periphery's menus over the game's tables: the building store's grid and what the hex
// allows, the purchase menu's costs, time, price and benefit, what building and buying float and
// close, and the resource info menu.
#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <set>
#include <tuple>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/menus/QVBuildingStoreMenu.h"
#include "game/menus/QVPeripheryMenus.h"
#include "game/menus/QVResourceInfoMenu.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameButtons.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Placement parameters that allow what the test says and keep the closures of each request.
class FakeParams : public QVBuildingStoreMenuParams {
public:
    // Refusal goes by buildingType, so one entry in refused turns away one kind of building and an
    // empty set allows them all.
    bool buildingStoreShouldAllowBuilding(const QVBuildingStaticObject& b) const override { return !refused.count(b.buildingType); }
    QVTileResource resource() const override { return patch; }
    void buildingPurchaseMenuConstructBuilding(const QVBuildingStaticObject& b, std::function<void()> s, std::function<void()> f) override {
        // The log is filled in call order, with the kind of request first, so a test can tell a
        // timed build from an instant one: "construct 12030" against "instant 12030".
        requests.push_back("construct " + std::to_string(b.buildingType));
        // Each request overwrites the closures of the one before, so a test must answer a request
        // before it makes the next one.
        success = std::move(s), failure = std::move(f);
    }
    void buildingPurchaseMenuInstantConstructBuilding(const QVBuildingStaticObject& b, std::function<void()> s,
                                                      std::function<void()> f) override {
        requests.push_back("instant " + std::to_string(b.buildingType));
        success = std::move(s), failure = std::move(f);
    }
    std::set<std::int32_t> refused;
    // Left at its default, the hex carries no chosen resource. A test that needs a patch sets it
    // before it makes the menu.
    QVTileResource patch{};
    std::vector<std::string> requests;
    // Both are empty until a request arrives, and calling an empty std::function throws, so a test
    // first checks requests and then answers.
    std::function<void()> success, failure;
};

class PeripheryMenus : public mapmenutest::MapMenuTest {
protected:
    PeripheryMenus() : MapMenuTest("periphery_rows.sql") {}
    void SetUp() override {
        // The base set-up has to come first, because the steps below work on what the fixture
        // inherits, such as index, into which the layouts are loaded.
        MapMenuTest::SetUp();
        for (const char* file : {"Periphery.json", "BuildingMenus.json", "UnitMenus.json", "HUD.json", "GameDialogs.json", "WidgetsButtons.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterPeripheryMenus();
        ownTowns(1);
        // Each row gives the name used in lookups, the name shown to the player and the wire
        // number, which is turned into the game's type. The tests below look up the money and gold
        // icons by the first of these.
        for (const auto& [name, shown, type] : std::vector<std::tuple<const char*, const char*, std::int32_t>>{
                 {"oil", "Oil", 2}, {"titanium", "Titanium", 3}, {"uranium", "Uranium", 4}, {"money", "Money", 5}, {"gold", "Gold", 7}})
            QVResourceTypes::registerResourceName(name, shown, qvResourceTypeFromWire(type));
        // Keeps the overlay events in the order they arrive, so floated[0] is the first purchase
        // of a test and floated[1] the second. The cast drops anything that is not an overlay
        // event.
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e)) floated.push_back(f);
            },
            floatToken, QVMsgAddHUDFloatingOverlayEvent::kType);
    }
    // Returns the last match among the active dialogs, or null if there is none. With two dialogs
    // of one class in the list, the later one wins.
    template <class D>
    std::shared_ptr<D> shown() const {
        std::shared_ptr<D> found;
        for (const auto& d : manager->activeDialogs())
            if (auto x = std::dynamic_pointer_cast<D>(d)) found = x;
        return found;
    }
    // The store gets the fixture's own params, so whatever a test sets there governs this store,
    // and whatever the store's menus request is logged there.
    std::shared_ptr<QVBuildingStoreMenu> openStore() {
        auto store = QVBuildingStoreMenu::initWithBuildingStoreMenuParams(params);
        store->show();
        return store;
    }
    // The id is the same number as the buildingType the tests compare: building(12030) leads to
    // the request "construct 12030".
    static std::shared_ptr<QVBuildingStaticObject> building(std::int32_t id) { return XKStaticObject::lookupObjectById<QVBuildingStaticObject>(id); }
    // Folds a null label and a hidden one into the same text, so the tables of expected values can
    // write "(hidden)" where nothing should be seen.
    static std::string title(const std::shared_ptr<XKLabel>& label) { return label && !label->isHidden() ? label->title() : "(hidden)"; }
    // Reduces an event to pairs of icon and amount, in the event's own order, and checks on the
    // way that every entry has format 1. A caller that expects several entries sorts them before
    // comparing.
    static std::vector<std::pair<std::string, std::int64_t>> entries(const QVMsgAddHUDFloatingOverlayEvent& e) {
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (const auto& x : e.entries()) {
            EXPECT_EQ(x.dictionary().find("format")->intValue(), 1);
            out.emplace_back(x.dictionary().find("image")->stringValue(), x.dictionary().find("value")->intValue());
        }
        return out;
    }

    // One object serves every store a test opens, so its request log runs on from one phase to the
    // next. That is why later phases look at requests.back() and not at the whole list.
    std::shared_ptr<FakeParams> params = std::make_shared<FakeParams>();
    std::shared_ptr<int> floatToken = std::make_shared<int>(0);
    // Never cleared during a test, so the expected sizes are running totals.
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floated;
};

TEST_F(PeripheryMenus, TheStoreGreysWhatTheHexRefusesAndOpensThePurchaseOfTheRest) {
    // Only this type is refused, so any difference between its cell and the barracks cell comes
    // from the params' answer.
    params->refused = {12002};
    auto store = openStore();
    ASSERT_TRUE(store->collectionView);
    const auto& list = store->buildingsInStore();
    ASSERT_FALSE(list.empty());
    // Neighbours are compared with "less or equal", so buildings that share a display order are
    // accepted in either sequence.
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1]->displayOrder, list[i]->displayOrder) << "in display order";
    for (const auto& b : list) EXPECT_NE(b->buildingType, 12005) << "the headquarters are not sold";

    std::shared_ptr<QVBuildingStoreCell> lab, barracks;
    // The cells are requested straight from the store, in section 0 with the list index as the
    // item, which ties cell i to list[i]. The two wanted cells are then picked by type, since
    // their positions depend on the table's display order.
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        auto cell = std::dynamic_pointer_cast<QVBuildingStoreCell>(store->cellForItem(*store->collectionView->collectionView(), {0, i}));
        ASSERT_TRUE(cell);
        if (list[static_cast<std::size_t>(i)]->buildingType == 12002) lab = cell;
        if (list[static_cast<std::size_t>(i)]->buildingType == 12001) barracks = cell;
    }
    ASSERT_TRUE(lab && barracks);
    EXPECT_FALSE(lab->enabled()) << "a refused building shows the disabled look";
    EXPECT_TRUE(barracks->enabled());
    EXPECT_EQ(barracks->name(), "QVBuildingStoreCell_barracks");
    EXPECT_EQ(title(barracks->buildingNameLabel), "BARRACKS");
    EXPECT_EQ(title(barracks->buildingDescriptionLabel), "Trains units");
    EXPECT_EQ(barracks->buildingImageView->imagePath(), "images/Buildings/barracks_Store.png");

    // Selects a building by type through the same callback the grid uses. It does nothing if the
    // type is not in the list, so the checks after each call also show that the row was found.
    const auto tapRow = [&](std::int32_t type) {
        for (int i = 0; i < static_cast<int>(list.size()); ++i)
            if (list[static_cast<std::size_t>(i)]->buildingType == type) store->collectionViewDidSelectItem(*store->collectionView->collectionView(), {0, i});
    };
    tapRow(12002);
    EXPECT_FALSE(shown<QVBuildingPurchaseMenu>()) << "a refused building does nothing";
    tapRow(12001);
    auto purchase = shown<QVBuildingPurchaseMenu>();
    ASSERT_TRUE(purchase);
    EXPECT_EQ(purchase->buildingStaticObject->buildingType, 12001);
    // A second selection while the first purchase menu is still open. The purchase pointer keeps
    // the first menu alive, so it can still be asked whether it closed.
    tapRow(12004);
    EXPECT_FALSE(purchase->isOpen()) << "one purchase menu at a time";
    EXPECT_EQ(shown<QVBuildingPurchaseMenu>()->buildingStaticObject->buildingType, 12004);
    EXPECT_TRUE(store->isOpen());
}

TEST_F(PeripheryMenus, ThePurchaseMenuShowsCostsTimePriceAndBenefitOfLevelOne) {
    // An iron patch of level 2. It matters for building 12003, whose benefit is what it draws from
    // the hex.
    params->patch = {QVResourceType::Iron, 2, false};
    // One building's expected menu. A price of 0 goes with buyNow false and is not compared, and a
    // null amount stands for the iron rate worked out below.
    struct Row {
        std::int32_t building;
        double hours;
        bool buyNow;
        std::int32_t price;
        const char *benefit, *amount;
        bool icon;
    };
    // The expected rate comes from the game's own function, so this test proves that the menu
    // shows that rate and leaves the arithmetic of the rate itself unchecked.
    const std::string ironRate = QVUtilsCommon::formattedStringFromResourceAmount(
        QVBuildingStaticObject::getOutputRateForBuilding(building(12003).get(), 1, 1, 2));
    // The price follows the speed-up row that covers the build time: one hour costs 5, while 1.5
    // hours is 90 minutes, which is past the one-hour row and so costs the 10 of the next one.
    const Row rows[] = {
        {12030, 1.5, true, 10, "40 defense against Vehicle", "(hidden)", false},  // 90 minutes: the two-hour row
        {12007, 1.0, true, 5, "Increases battlefield and range", "(hidden)", false},
        {12001, 1.0, true, 5, "Train Units", "(hidden)", false},
        {12002, 1.0, false, 0, "Unlocks new units and tech", "(hidden)", false},  // absolute and percentage
        {12021, 0.5, false, 0, "Stores 7000 of each resource", "(hidden)", false},  // percentage only
        {12020, 0.5, false, 0, "Stores 5000 of each resource", "(hidden)", false},  // no speed-up item
        {12003, 1.0, true, 5, "Produces:", nullptr, true},
        {12008, 1.0, true, 5, "(hidden)", "(hidden)", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.building);
        // This store only fills the delegate's place and is never shown, since this test reads the
        // menu and sends no request.
        auto menu = QVBuildingPurchaseMenu::initWithDelegate(QVBuildingStoreMenu::initWithBuildingStoreMenuParams(params), building(row.building));
        menu->show();
        const auto b = building(row.building);
        EXPECT_EQ(title(menu->titleLabel), platform::uppercaseStringGetter(b->displayName));
        EXPECT_EQ(title(menu->descriptionLabel), b->longDescription);
        EXPECT_EQ(title(menu->buildTimeLabel), "Build Time: " + QVUtilsCommon::formattedStringFromHours(row.hours));
        // The decision and the layout are checked apart: a menu that offers no instant
        // construction must also have no button. That is why the price is read only behind the
        // null check.
        EXPECT_EQ(menu->offersInstantConstruction(), row.buyNow);
        EXPECT_EQ(menu->buildInstantlyButton != nullptr, row.buyNow) << "the layout without the buy-now button";
        if (menu->buildInstantlyButton) {
            EXPECT_EQ(menu->buildInstantlyButton->price(), static_cast<float>(row.price));
        }
        EXPECT_EQ(title(menu->benefitLabel), row.benefit);
        EXPECT_EQ(title(menu->benefitAmountLabel), row.amount ? std::string(row.amount) : ironRate + "/Hour");
        EXPECT_EQ(menu->benefitIcon && !menu->benefitIcon->isHidden(), row.icon);
        ASSERT_TRUE(menu->resourceView);
        // Closes this menu before the next row makes its own, so that each building is examined
        // alone.
        menu->hide();
    }
    // The loop builds its expected time with this same formatter, so a wrong format would pass
    // there. This line fixes the text itself.
    EXPECT_EQ(QVUtilsCommon::formattedStringFromHours(1.5), "1 h 30 min");
}

TEST_F(PeripheryMenus, InstantMinutesRoundUpAndSaturate) {
    using qvbuildingstore::instantMinutesForHours;
    // Hours times 60, rounded up: 1.5 gives 90, and 0.001 is 0.06 of a minute, which counts as 1.
    // Zero, negative hours and NaN give 0. 1e12 hours would be 6e13 minutes, far past what 32 bits
    // hold, so the result stops at the largest value, as it does for infinity.
    const std::pair<double, std::int32_t> rows[] = {{1.5, 90},
                                                    {0.001, 1},
                                                    {0, 0},
                                                    {-2, 0},
                                                    {std::nan(""), 0},
                                                    {1e12, std::numeric_limits<std::int32_t>::max()},
                                                    {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::max()}};
    for (const auto& [hours, minutes] : rows) EXPECT_EQ(instantMinutesForHours(hours), minutes) << hours;
    // 1e30 lies beyond the 64-bit range, where a plain conversion from double would be undefined,
    // so the largest value is expected.
    EXPECT_EQ(qvbuildingstore::wholeCost(1e30), std::numeric_limits<std::int64_t>::max());
    // Three billion is above 2147483647, the largest signed 32-bit number. The .4 is dropped.
    EXPECT_EQ(qvbuildingstore::wholeCost(3000000000.4), 3000000000LL) << "costs beyond 32 bits stay whole";
}

TEST_F(PeripheryMenus, BuildingFloatsTheCostsAndEitherOutcomeClosesBothWithTheConstructionSound) {
    // Counts over the whole test, so the three outcomes below expect 1, then 2, then 3.
    const auto sound = [&] { return std::count(sounds->played.begin(), sounds->played.end(), "construct_building.aifc"); };
    // Build, answered: the fort's non-zero costs rise over the menu, both close, the tile is let go.
    auto store = openStore();
    auto menu = QVBuildingPurchaseMenu::initWithDelegate(store, building(12030));
    menu->show();
    // Taken just before the tap, so that only deselections caused by this purchase count, whatever
    // opening the menus did.
    const int deselections = recording->deselections;
    menu->buildButton->sendActionToTarget();
    ASSERT_EQ(params->requests, std::vector<std::string>{"construct 12030"});
    EXPECT_TRUE(menu->isOpen()) << "open until the reply";
    // Plays the part of the server's reply. Up to here the request is only logged, and the menu
    // waits.
    params->success();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(store->isOpen());
    EXPECT_EQ(sound(), 1);
    EXPECT_EQ(recording->deselections, deselections + 1);
    ASSERT_EQ(floated.size(), 1u);
    EXPECT_EQ(floated[0]->targetView(), menu->centerOfDialog);
    // The fort's costs in iron and money. The icon names come from the lookup by resource name, so
    // the test does not depend on file names.
    const std::vector<std::pair<std::string, std::int64_t>> spent = {{QVResourceTypes::resourceIconImageNameFromResourceName("iron"), 120},
                                                                     {QVResourceTypes::resourceIconImageNameFromResourceName("money"), 250}};
    auto got = entries(*floated[0]);
    // Both lists are sorted because the order in which the costs float is left open here.
    std::sort(got.begin(), got.end());
    auto want = spent;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "zero costs are left out";

    // Buy now, answered: the gold of the 90-minute row.
    store = openStore();
    menu = QVBuildingPurchaseMenu::initWithDelegate(store, building(12030));
    menu->show();
    // The amount expected to float is the same 10 gold that the purchase menu test finds on this
    // building's button.
    menu->buildInstantlyButton->sendActionToTarget();
    EXPECT_EQ(params->requests.back(), "instant 12030");
    params->success();
    ASSERT_EQ(floated.size(), 2u);
    EXPECT_EQ(entries(*floated[1]), (std::vector<std::pair<std::string, std::int64_t>>{{QVResourceTypes::resourceIconImageNameFromResourceName("gold"), 10}}));
    EXPECT_FALSE(store->isOpen());
    EXPECT_EQ(sound(), 2);

    // Refused: nothing floats, yet both close with the sound.
    store = openStore();
    menu = QVBuildingPurchaseMenu::initWithDelegate(store, building(12001));
    menu->show();
    menu->buildButton->sendActionToTarget();
    // The refusal still adds one to the sound count, while floated stays at the two events of the
    // answered purchases.
    params->failure();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(store->isOpen());
    EXPECT_EQ(sound(), 3);
    EXPECT_EQ(floated.size(), 2u);

    // A reply after the store went away still closes the menu.
    store = openStore();
    menu = QVBuildingPurchaseMenu::initWithDelegate(store, building(12001));
    menu->show();
    menu->buildButton->sendActionToTarget();
    // The store is closed and the test lets go of it while the request is pending. The success
    // closure, still held by params, must then manage without an open store.
    store->hide();
    store.reset();
    params->success();
    EXPECT_FALSE(menu->isOpen());
}

TEST_F(PeripheryMenus, TheResourceInfoMenuNamesThePatchAndBookmarksTheHex) {
    // The level and the coordinates are all different, and one is negative, so a swapped or
    // unsigned value would show up in the bookmark request below.
    auto menu = QVResourceInfoMenu::initWithResource({QVResourceType::Iron, 3, false}, 4, -3);
    const int previewHides = recording->previewHides;
    menu->show();
    EXPECT_EQ(recording->previewHides, previewHides + 1);
    EXPECT_EQ(title(menu->resourceInfoLabel), "Iron Patch");
    EXPECT_EQ(title(menu->resourceLevelLabel), "Level 3");
    // The level starts 5 points after the end of the name's text. The measured title size is used
    // and not the label's frame, so the gap follows the length of the name.
    EXPECT_FLOAT_EQ(menu->resourceLevelLabel->location().offset.horizontal,
                    menu->resourceInfoLabel->location().offset.horizontal + static_cast<float>(menu->resourceInfoLabel->getTitleSize().width) + 5);

    // Cleared so that the single entry expected next can only come from the bookmark button.
    unavailable.clear();
    menu->didTapBookmarkButton();
    ASSERT_EQ(unavailable.size(), 1u);
    EXPECT_EQ(unavailable[0].menuClass, "QVCreateBookmarkMenu");
    // The hex travels as the request's first two values, in the order it was given to the menu.
    EXPECT_EQ(unavailable[0].values.at(0).intValue(), 4);
    EXPECT_EQ(unavailable[0].values.at(1).intValue(), -3);
    EXPECT_TRUE(menu->isOpen()) << "it stays beneath the bookmark dialog";
    menu->didTapCloseButton();
    EXPECT_FALSE(menu->isOpen());

    // An empty hex of another player's town: only the buttons.
    auto empty = QVResourceInfoMenu::initWithResource({}, 0, 0);
    empty->show();
    EXPECT_EQ(title(empty->resourceInfoLabel), "(hidden)");
    EXPECT_EQ(title(empty->resourceLevelLabel), "(hidden)");
    ASSERT_TRUE(empty->buttonGrid);
    // The button grid does not depend on a patch, so it is still built when both labels are
    // hidden.
    EXPECT_EQ(empty->buttonGrid->buttons().size(), 1u);
}

}  // namespace
