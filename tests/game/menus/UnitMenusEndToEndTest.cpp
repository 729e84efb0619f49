// Training and research after a real log-in against the development server, drawn headless with the
// bundle's layouts and generated pictures: the training menu made by class name on the barracks,
// taps, drags and typing through the window's touch and text paths, the commands each sends and the
// dialogs following the model the replies update. Waits are on recorded requests and states.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/hud/QVHUDClasses.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVBuildingActionMenus.h"
#include "game/menus/QVBuildingInfoMenu.h"
#include "game/menus/QVResearchMenus.h"
#include "game/menus/QVSpeedUpMenu.h"
#include "game/menus/QVSpeedUpParams.h"
#include "game/menus/QVTrainUnitsMenu.h"
#include "game/menus/QVUnitQueueMenu.h"
#include "game/model/QVBuilding.h"
#include "game/records/QVResourceTypes.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVSlider.h"
#include "game/ui/QVTextField.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/QVCommand.h"
#include "services/QVMetadataDelegate.h"

using namespace logintest;

namespace {

// The ids the two buildings have on the server. The expected request bodies below, and the sync
// message in the last test, spell them out as plain numbers, so a change here has to be made there
// too.
constexpr std::int32_t kBarracks = 12008, kLab = 12009;

// Each test starts logged in, with a window and an empty list of floating texts, and works on the
// live model. Actions go out as requests, and the reply changes the model some time later, so a
// test first waits with runUntil and only then checks dialogs or model.
class UnitMenusEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        // A fatal assertion inside a helper returns from that helper alone. Without this check the
        // set-up would carry on with a half-made model; the same holds after setUpWindow.
        ASSERT_FALSE(HasFatalFailure());
        // The game's clock starts at the machine's present time before the log-in. Tests that need
        // time to pass step it with advance instead of sleeping.
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        qvRegisterHUDClasses();
        // The opener's state is static and outlives a test, so it is emptied before the menus
        // register and again in TearDown.
        QVMapMenuOpener::reset();
        qvRegisterBuildingMenus();
        qvRegisterUnitMenus();
        useGameErrorPopupsAndRecordSounds();
        setUpWindow({"GameDialogs.json", "BuildingMenus.json", "UnitMenus.json", "HUD.json", "WidgetsButtons.json", "WidgetsControls.json",
                     "WidgetsText.json", "WidgetsScroll.json"});
        ASSERT_FALSE(HasFatalFailure());
        auto login = startLogin();
        // The log-in runs asynchronously; the tests read buildings and units from the model
        // straight away, so the set-up does not end before the game object has been told.
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
        // As the game names them at start.
        for (const auto& [name, type] : {std::pair<const char*, int>{"iron", 1}, {"oil", 2}, {"titanium", 3}, {"uranium", 4}, {"money", 5},
                                         {"power", 6}, {"gold", 7}})
            QVResourceTypes::registerResourceName(name, name, qvResourceTypeFromWire(type));
        // Added only after the log-in, so nothing posted while logging in is recorded.
        QVBroadcaster::sharedInstance().addEventListener(&Floating::on, floating, QVMsgAddHUDFloatingOverlayEvent::kType);
    }
    // Takes things down in the reverse order of SetUp: the window goes before the model its views
    // read. The popup manager is a shared instance and is reset within the model's tear-down, so
    // no dialog is carried into the next test.
    void TearDown() override {
        tearDownWindow();
        QVMapMenuOpener::reset();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }

    // The floating texts posted: their entries and the view they rise from.
    struct Posted {
        platform::Array entries;
        // Null when the text is tied to no view, as after an instant training.
        std::shared_ptr<platform::ui::View> target;
        const platform::Array& entriesList() const { return entries; }
    };
    // Derives from Object so that the broadcaster can take it as a listener. Events are kept in
    // the order posted, so back() is the latest; tests clear the list before an action whose text
    // they wait for.
    struct Floating : platform::Object {
        std::vector<Posted> events;
        void on(QVMsgAddHUDFloatingOverlayEvent& e) { events.push_back({e.entries(), e.targetView()}); }
    };
    // The id is the same in every phase, which makes Began, Moved and Ended one finger's gesture.
    // The point is in window coordinates.
    static platform::Touch touch(platform::TouchPhase phase, platform::ui::Point p) {
        platform::Touch t;
        t.id = 12, t.phase = phase, t.x = p.x, t.y = p.y;
        return t;
    }

    // As the factory's menu will: the training menu made by class name with the barracks.
    std::shared_ptr<QVTrainUnitsMenu> openTraining() {
        // Gives null when the barracks is not in the model, and also when the dialog shown is of
        // another class, so callers assert the result before using it.
        auto barracks = QVBuilding::buildingForBuildingId(kBarracks);
        if (!barracks) return nullptr;
        QVUIGlobals::sharedInstance()->showDialogWithBuilding("QVTrainUnitsMenu", barracks);
        // The dialog is looked up only after the window has settled.
        settle();
        return shown<QVTrainUnitsMenu>();
    }
    // Looks in section 0. The result is null for a missing grid, for an item that has no cell and
    // for a cell of another class. Callers draw first, so that the grid has laid out its cells.
    template <class C>
    static std::shared_ptr<C> cellAt(const std::shared_ptr<QVCollectionView>& grid, int item) {
        return grid ? std::dynamic_pointer_cast<C>(grid->cellForItemAtIndexPath({0, item})) : nullptr;
    }
    // Waits for at least one matching request and returns those found. The closing quote is part
    // of the match, so "train_units" does not also find "train_units_instant". Earlier requests
    // count as well, which is why tests clear the log before repeating an action.
    std::vector<std::string> sent(const std::string& method) { return waitForBodies(1, "json_gateway", "\"method\":\"" + method + "\""); }
    static bool has(const std::string& body, const std::string& part) { return body.find(part) != std::string::npos; }
    static std::string fieldText(const QVTrainUnitsConfirmationMenu& d) { return d.unitAmountTextField->textField()->text(); }
    // Looks at the view's own hidden flag, not at its parents'. A null view counts as not visible,
    // so a negative check also passes when the layout has no such view.
    static bool visible(const std::shared_ptr<platform::ui::View>& v) { return v && !v->isHidden(); }

    std::shared_ptr<Floating> floating = std::make_shared<Floating>();
};

TEST_F(UnitMenusEndToEnd, TheTrainingMenuShowsEachStoreUnitWithWhatUnlocksIt) {
    auto menu = openTraining();
    ASSERT_TRUE(menu);
    std::vector<std::int32_t> ids;
    for (const auto& u : menu->unitStaticObjects()) ids.push_back(u->objectID);
    // Comparing whole vectors checks the order as well as the members. The other tests rely on
    // this order: item 0 is the rifleman, 1 the sniper and 2 the grenadier.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 5, 6})) << "the units in store, by display order";
    EXPECT_EQ(menu->oilLabel->title(), "800");

    const auto pixels = draw();
    auto rifleman = cellAt<QVTrainUnitsCell>(menu->collectionView, 0);
    auto sniper = cellAt<QVTrainUnitsCell>(menu->collectionView, 1);
    auto grenadier = cellAt<QVTrainUnitsCell>(menu->collectionView, 2);
    ASSERT_TRUE(rifleman && sniper && grenadier);
    EXPECT_EQ(rifleman->name(), "QVTrainUnitsCell_rifleman");
    EXPECT_EQ(rifleman->unitTypeLabel->title(), "RIFLEMAN");
    EXPECT_FALSE(visible(rifleman->lockImageView));
    EXPECT_TRUE(visible(rifleman->resourceView));
    EXPECT_TRUE(visible(rifleman->qtyLabel));

    EXPECT_EQ(sniper->requirementsLabel->title(), "REQUIRES BUILDING LEVEL 2");
    // Fixed phrases are passed through the same translation the menu uses, so these checks do not
    // depend on the wording in the strings table.
    EXPECT_EQ(sniper->tapToLabel->title(), kit::translateString("TAP TO UPGRADE"));
    EXPECT_FALSE(visible(sniper->resourceView)) << "no cost while locked";
    ASSERT_TRUE(visible(sniper->lockImageView));
    // The pixel at the middle of the lock's view is read from the drawn frame. A lock lying
    // beneath the unit's picture would pass the visibility check but show another colour here.
    EXPECT_TRUE(near(pixelIn(pixels, *sniper->lockImageView, 0.5, 0.5), 0xC84632)) << "the lock drawn over the picture";

    EXPECT_EQ(grenadier->requirementsLabel->title(), kit::translateString("REQUIRES RESEARCH"));
    EXPECT_EQ(grenadier->tapToLabel->title(), kit::translateString("TAP TO RESEARCH"));
    EXPECT_FALSE(visible(rifleman->requirementsLabel));
}

// The amount shows in three places: the slider, the text field and unitsSelected. The test changes
// it by each route in turn and checks that the others follow, then sends the last amount chosen.
TEST_F(UnitMenusEndToEnd, AnAmountIsChosenBySliderAndFieldAndTheQueuedTrainingOpensTheQueue) {
    auto menu = openTraining();
    ASSERT_TRUE(menu);
    draw();
    auto rifleman = cellAt<QVTrainUnitsCell>(menu->collectionView, 0);
    ASSERT_TRUE(rifleman);
    tap(*rifleman, 0.5, 0.2);
    settle();
    auto dialog = shown<QVTrainUnitsConfirmationMenu>();
    ASSERT_TRUE(dialog) << "an unlocked, affordable unit opens the amount dialog";
    EXPECT_FALSE(shown<QVErrorPopup>());
    // 1000 iron at 105 a rifleman: 9 at most, the slider starting at 4.
    auto& slider = *dialog->unitAmountSlider;
    // Nine riflemen cost 945 iron and a tenth would bring it to 1050, beyond the 1000 in store.
    // The start is half the maximum rounded down: 9 / 2 gives 4.
    EXPECT_EQ(slider.minimumValue(), 1.0f);
    EXPECT_EQ(slider.maximumValue(), 9.0f);
    EXPECT_EQ(dialog->unitsSelected(), 4);
    EXPECT_EQ(fieldText(*dialog), "4");
    EXPECT_EQ(dialog->unitTypeLabel->title(), "RIFLEMAN");
    // Four riflemen at 30 seconds each make the 120 seconds.
    EXPECT_EQ(dialog->trainTimeLabel->title(), "Training Time: " + QVUtilsCommon::formattedStringFromSeconds(120));
    ASSERT_TRUE(dialog->instantSpeedupCostStaticObject());
    EXPECT_EQ(dialog->instantSpeedupCostStaticObject()->goldCost, 5) << "two minutes lie in the first price band";
    EXPECT_EQ(dialog->resourceView->label1->title(), "420") << "iron first: 4 x 105";

    // A drag from the thumb to the right raises the amount; the field follows.
    ASSERT_TRUE(slider.slider());
    // The thumb's rectangle is in the slider's own coordinates while the window takes touches in
    // its own, so the thumb's centre is converted before the drag begins.
    const auto thumb = slider.slider()->thumbRect();
    const auto from = slider.slider()->convertToWindow({thumb.x + thumb.width / 2, thumb.y + thumb.height / 2});
    const platform::ui::Point to{from.x + 120, from.y};
    window->handleTouchEvent({{touch(platform::TouchPhase::Began, from)}, {touch(platform::TouchPhase::Began, from)}, 0});
    window->handleTouchEvent({{touch(platform::TouchPhase::Moved, to)}, {touch(platform::TouchPhase::Moved, to)}, 0});
    window->handleTouchEvent({{touch(platform::TouchPhase::Ended, to)}, {touch(platform::TouchPhase::Ended, to)}, 0});
    // Only a rise is checked, because the exact amount reached by 120 points depends on the width
    // of the track.
    EXPECT_GT(dialog->unitsSelected(), 4);
    EXPECT_EQ(fieldText(*dialog), std::to_string(dialog->unitsSelected()));
    EXPECT_EQ(slider.value(), static_cast<float>(dialog->unitsSelected())) << "the slider holds whole values";

    // Typing: more than the maximum shows the maximum, letters are refused, a cleared field is invalid.
    auto& field = *dialog->unitAmountTextField->textField();
    tap(*dialog->unitAmountTextField);
    ASSERT_TRUE(field.isFirstResponder());
    const auto toolbar = dialog->unitAmountTextField->keyboardToolbar();
    ASSERT_TRUE(toolbar && toolbar->superview() == platform::ui::Keyboard::shared().panel()) << "the Done bar along the keys";
    EXPECT_EQ(toolbar->bounds().width, 320);
    EXPECT_EQ(toolbar->bounds().height, 50);
    // With the whole text selected, the typed digits replace the old amount; otherwise they would
    // be added to it.
    field.setSelectedRange({0, field.text().size()});
    field.insertText("250");
    // The field's own text is rewritten to the limit, not just the amount behind it: 250 is cut to
    // the 9 that can be paid.
    EXPECT_EQ(field.text(), "9");
    EXPECT_EQ(dialog->unitsSelected(), 9);
    field.insertText("x");
    EXPECT_EQ(field.text(), "9");
    field.setSelectedRange({0, field.text().size()});
    // Deleting with everything selected empties the field. The limit is not applied to an empty
    // field, so it stays empty and counts as no amount until the edit ends.
    field.deleteBackward();
    EXPECT_FALSE(dialog->unitAmountIsValid());
    // Clears the recorded requests, so that the check below for no train_units request covers just
    // the tap that follows.
    control("DELETE", "requests");
    tap(*dialog->trainButton);
    settle();
    auto popup = shown<QVErrorPopup>();
    ASSERT_TRUE(popup && popup->messageLabel);
    EXPECT_EQ(popup->messageLabel->title(), "Choose how many units to train.");
    EXPECT_TRUE(bodiesWith("json_gateway", "train_units").empty());
    popup->hideWithAnimation(false);
    settle();
    // Ending the edit on an empty field takes one: the bar's Done button, as its tap sends.
    auto done = std::dynamic_pointer_cast<XKButton>(toolbar->subviews().front());
    ASSERT_TRUE(done);
    EXPECT_EQ(done->title(), kit::translateString("Done"));
    settle();
    tap(*done);
    EXPECT_FALSE(field.isFirstResponder());
    EXPECT_FALSE(toolbar->superview()) << "the bar goes with the keys";
    // An empty field falls back to the slider's minimum of 1 once the edit ends, which makes the
    // amount valid again.
    EXPECT_EQ(field.text(), "1");
    EXPECT_TRUE(dialog->unitAmountIsValid());
    // Focus is given directly this time, since the tap on the field was covered above. What is
    // tested here is leaving the edit by touching a label outside the field.
    field.becomeFirstResponder();
    field.setSelectedRange({0, field.text().size()});
    field.insertText("3");
    settle();
    tap(*dialog->numUnitsLabel);
    EXPECT_FALSE(field.isFirstResponder()) << "a tap anywhere on the dialog ends the edit";
    EXPECT_EQ(dialog->unitsSelected(), 3);

    // Queued: sent with the barracks, the unit and the amount; both dialogs close and the queue opens.
    tap(*dialog->trainButton);
    auto bodies = sent("train_units");
    // Exactly one request also shows that the earlier tap with the empty field sent nothing.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_TRUE(has(bodies[0], R"("params":[12008,1,3])")) << bodies[0];
    // The dialog closes on the server's reply, not on the tap, so the request having been sent is
    // not enough to go on.
    ASSERT_TRUE(runUntil([&] { return !dialog->isOpen(); }));
    settle();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(sounds->count("train_unit.aifc"), 1);
    auto queue = shown<QVUnitQueueMenu>();
    ASSERT_TRUE(queue);
    ASSERT_FALSE(floating->events.empty());
    // This refers into the recorded list, so it holds only while no further text is posted: a
    // growing vector may move its elements.
    const auto& entries = floating->events.back().entries;
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0].find("value")->stringValue(), "3 RIFLEMEN " + kit::translateString("QUEUED"));
    EXPECT_EQ(floating->events.back().target, queue->collectionView) << "the text rises from the queue";
    // The money entry is searched for by its format and value because iron is spent too and the
    // order of the costs is not fixed here.
    bool money = false;
    for (const auto& e : entries)
        if (e.find("format")->intValue() == 1 && e.find("value")->intValue() == 150) money = true;
    EXPECT_TRUE(money) << "3 x 50 money spent";
    // One training was already in the queue from the log-in; the three riflemen are the second
    // entry.
    EXPECT_EQ(QVBuilding::buildingForBuildingId(kBarracks)->unitProductionQueue().size(), 2u);
}

TEST_F(UnitMenusEndToEnd, TheQueueTrainsSpeedsUpAndCancelsThroughItsSlots) {
    auto barracks = QVBuilding::buildingForBuildingId(kBarracks);
    ASSERT_TRUE(barracks);
    // The reply of a queued training, as the fixture gives it: a second entry behind the first.
    barracks->trainUnitsWithDelegate(nullptr, 1, 3);
    ASSERT_TRUE(runUntil([&] { return barracks->unitProductionQueue().size() == 2; }));
    auto queue = QVUnitQueueMenu::createWithBuilding(barracks);
    queue->show();
    settle();
    auto pixels = draw();
    ASSERT_TRUE(queue->collectionView);
    const int slots = barracks->unitSlots();
    // There is one cell more than there are slots. With a single slot, item 1 is that extra cell,
    // and it shows the waiting entry for as long as there is one.
    EXPECT_EQ(queue->numberOfItemsInSection(*queue->collectionView->collectionView(), 0), slots + 1);
    auto first = cellAt<QVUnitQueueCell>(queue->collectionView, 0);
    auto second = cellAt<QVUnitQueueCell>(queue->collectionView, 1);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isTraining());
    EXPECT_EQ(first->unitStateLabel->title(), kit::translateString("TRAINING"));
    EXPECT_TRUE(drawsColour(pixels, *first->unitStateLabel, 0xDFA812)) << "training in the primary yellow";
    EXPECT_TRUE(visible(first->progressBar));
    // Only the entry in training can be sped up; the waiting one has its button disabled and no
    // bar.
    EXPECT_TRUE(first->speedupButton->isEnabled());
    EXPECT_TRUE(second->isWaiting());
    EXPECT_EQ(second->unitStateLabel->title(), kit::translateString("WAITING"));
    EXPECT_FALSE(visible(second->progressBar));
    EXPECT_FALSE(second->speedupButton->isEnabled());
    EXPECT_EQ(second->unitNameLabel->title(), "RIFLEMAN x3");

    // The bar counts down with the stepped clock.
    const float before = first->progressBar->percent();
    // The stepped clock shows in the bar once a frame has been drawn, hence the draw before the
    // comparison.
    game.env.clock->advance(30);
    draw();
    EXPECT_GT(first->progressBar->percent(), before);

    // A cell bound again keeps one frame listener.
    const auto entries = QVBroadcaster::sharedInstance().entryCount();
    for (int i = 0; i < 5; ++i) first->setBuilding(barracks, 0);
    EXPECT_EQ(QVBroadcaster::sharedInstance().entryCount(), entries);

    // Speed-up: the training item of the factory's category.
    tap(*first->speedupButton);
    settle();
    auto speedup = shown<QVSpeedUpMenu>();
    ASSERT_TRUE(speedup);
    auto params = std::dynamic_pointer_cast<QVBuildingSpeedUpParams>(speedup->params());
    ASSERT_TRUE(params);
    EXPECT_EQ(params->speedupAction, qvspeedup::kUnitTrain);
    // Compares pointers: the speed-up has to hold the very queue entry the cell shows, not another
    // one with equal values.
    EXPECT_EQ(params->playerUnit, first->unitQueue());
    // The item is found by its id, as its place depends on which speed-ups are offered. A slot may
    // hold no item, and -1 means that none matched.
    int item = -1;
    for (std::size_t i = 0; i < speedup->slots().size(); ++i)
        if (speedup->slots()[i]->itemStaticObject && speedup->slots()[i]->itemStaticObject->objectID == 106) item = static_cast<int>(i);
    ASSERT_GE(item, 0) << "the training speed-up is offered";
    // Clears the log so that the single speedup request counted below is the one this choice
    // sends.
    control("DELETE", "requests");
    speedup->selectSlotAtIndex(item);
    auto bodies = sent("speedup");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_TRUE(has(bodies[0], R"("params":["percentage","unittrain",12008,106])")) << bodies[0];
    speedup->hideWithAnimation(false);
    settle();

    // Cancel asks first; YES sends it, and the slot empties with the reply.
    control("DELETE", "requests");
    tap(*second->cancelButton);
    settle();
    auto ask = shown<QVGenericConfirmationDialog>();
    ASSERT_TRUE(ask && ask->yesButton);
    EXPECT_EQ(ask->params().find("body_text")->stringValue(), "RIFLEMAN x3");
    // Nothing may be sent while the question is open; the request waits for YES.
    EXPECT_TRUE(bodiesWith("json_gateway", "cancel_units_training").empty());
    tap(*ask->yesButton);
    bodies = sent("cancel_units_training");
    ASSERT_EQ(bodies.size(), 1u);
    // The second parameter is 2, not the rifleman's unit id 1: the request names the queue entry
    // and not the kind of unit.
    EXPECT_TRUE(has(bodies[0], R"("params":[12008,2])")) << bodies[0];
    ASSERT_TRUE(runUntil([&] { return barracks->unitProductionQueue().size() == 1; }));
    draw();
    // The cell is fetched again after the reply and a fresh draw, since the grid may have put
    // another cell object in this place.
    second = cellAt<QVUnitQueueCell>(queue->collectionView, 1);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->unitQueue());
    // A rank-1 barracks has one slot: the cell after it is the last, inviting an upgrade.
    ASSERT_EQ(slots, 1);
    EXPECT_TRUE(second->isLast());
    EXPECT_FALSE(visible(second->emptyCellImageView));
    EXPECT_TRUE(visible(second->increaseSlotsLabel));

    // The last slot opens the training menu in place of the queue.
    tap(*second);
    settle();
    EXPECT_FALSE(queue->isOpen());
    EXPECT_TRUE(shown<QVTrainUnitsMenu>());
}

TEST_F(UnitMenusEndToEnd, AnInstantTrainingKeepsTheDialogAndShowsTheNewCount) {
    auto menu = openTraining();
    ASSERT_TRUE(menu);
    draw();
    // Calls the menu directly with the first unit in store, since opening the dialog by a tap on
    // the cell is covered in another test.
    menu->trainUnit(menu->unitStaticObjects()[0]);
    settle();
    auto dialog = shown<QVTrainUnitsConfirmationMenu>();
    ASSERT_TRUE(dialog);
    // The town's count comes from the log-in data, so the test compares it with its earlier text
    // and not with a fixed number.
    const std::string before = dialog->numUnitsLabel->title();
    floating->events.clear();
    tap(*dialog->trainInstantlyButton);
    auto bodies = sent("train_units_instant");
    ASSERT_EQ(bodies.size(), 1u);
    // The last parameter is the slider's starting amount, 4, as nothing has moved it.
    EXPECT_TRUE(has(bodies[0], R"("params":[12008,1,4])")) << bodies[0];
    ASSERT_TRUE(runUntil([&] { return !floating->events.empty(); }));
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_TRUE(menu->isOpen());
    EXPECT_NE(dialog->numUnitsLabel->title(), before) << "the town's count raised";
    EXPECT_EQ(dialog->unitsSelected(), 4) << "the slider is left as it was";
    const auto& e = floating->events.back();
    // No queue menu opens after an instant training, so the text has no view to rise from.
    EXPECT_FALSE(e.target);
    // Exactly two entries, the trained units and the gold. A queued training also lists the
    // resources spent, so one more entry here would mean those were shown as paid too.
    ASSERT_EQ(e.entries.size(), 2u);
    EXPECT_EQ(e.entries[0].find("value")->stringValue(), "4 RIFLEMEN " + kit::translateString("TRAINED"));
    EXPECT_EQ(e.entries[1].find("value")->intValue(), 5) << "only the gold spent";
}

TEST_F(UnitMenusEndToEnd, ARefusedTrainingClosesBothDialogs) {
    // The refusal is set up before the menu opens, so the first train_units request already meets
    // it.
    giveReply("buildings.buildings", "train_units", R"({"success": 0, "reason": "INSUFFICIENT_OIL"})");
    auto menu = openTraining();
    ASSERT_TRUE(menu);
    menu->trainUnit(menu->unitStaticObjects()[0]);
    settle();
    auto dialog = shown<QVTrainUnitsConfirmationMenu>();
    ASSERT_TRUE(dialog);
    tap(*dialog->trainButton);
    // The refusal also arrives as a reply, so the test waits for the dialog to close before it
    // checks that no queue opened and no training sound played.
    ASSERT_TRUE(runUntil([&] { return !dialog->isOpen(); }));
    settle();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(shown<QVUnitQueueMenu>());
    EXPECT_TRUE(shown<QVErrorPopup>());
    EXPECT_EQ(sounds->count("train_unit.aifc"), 0);
}

TEST_F(UnitMenusEndToEnd, LockedUnitsLeadToTheUpgradeOrToTheResearchTheyNeed) {
    auto menu = openTraining();
    ASSERT_TRUE(menu);
    // The sniper needs a rank-2 barracks: the upgrade menu, and the training menu closes.
    menu->trainUnit(menu->unitStaticObjects()[1]);
    settle();
    auto upgrade = shown<QVUpgradeBuildingMenu>();
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(upgrade->building()->buildingId(), kBarracks);
    EXPECT_FALSE(menu->isOpen());
    upgrade->hideWithAnimation(false);
    settle();

    // The grenadier waits on field engineering: the lab's choice, scrolled to it.
    menu = openTraining();
    ASSERT_TRUE(menu);
    draw();
    auto grenadier = cellAt<QVTrainUnitsCell>(menu->collectionView, 2);
    ASSERT_TRUE(grenadier);
    tap(*grenadier, 0.1, 0.2);  // its visible edge
    settle();
    EXPECT_FALSE(menu->isOpen());
    auto choice = shown<QVChooseResearchMenu>();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->researchLab()->buildingId(), kLab);
    // Tech 6 is field engineering, the last of the three techs listed below, so reaching it needs
    // a scroll away from the start.
    EXPECT_EQ(choice->scrollToTechId(), 6);
    std::vector<std::int32_t> ids;
    for (const auto& t : choice->techList()) ids.push_back(t->objectID);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{4, 5, 6})) << "the running tech and those waiting on it are left out";
    EXPECT_GT(choice->collectionView->collectionView()->contentOffset().x, 0) << "scrolled towards field engineering";
}

TEST_F(UnitMenusEndToEnd, AResearchIsChosenStartedFollowedAndCancelled) {
    auto lab = QVBuilding::buildingForBuildingId(kLab);
    ASSERT_TRUE(lab);
    auto choice = QVChooseResearchMenu::createWithBuilding(lab);
    choice->show();
    settle();
    draw();
    // The cells follow the ids 4, 5 and 6: one ready tech, one held back by the lab's rank and one
    // by another tech.
    auto medicine = cellAt<QVChooseResearchCell>(choice->collectionView, 0);
    auto depots = cellAt<QVChooseResearchCell>(choice->collectionView, 1);
    auto engineering = cellAt<QVChooseResearchCell>(choice->collectionView, 2);
    ASSERT_TRUE(medicine && depots && engineering);
    EXPECT_EQ(medicine->techNameLabel->title(), "FIELD MEDICINE");
    EXPECT_TRUE(visible(medicine->techTimeLabel));
    EXPECT_EQ(medicine->techTimeLabel->title(), QVUtilsCommon::formattedStringFromSeconds(1800));
    EXPECT_FALSE(visible(medicine->lockImageView));
    EXPECT_EQ(depots->requirementsLabel->title(), "REQUIRES BUILDING LEVEL 2");
    EXPECT_EQ(depots->tapToLabel->title(), kit::translateString("TAP TO UPGRADE"));
    EXPECT_EQ(engineering->requirementsLabel->title(), "REQUIRES FIELD MEDICINE");
    EXPECT_EQ(engineering->tapToLabel->title(), kit::translateString("TAP TO RESEARCH"));
    EXPECT_TRUE(visible(engineering->lockImageView));

    // A tech whose prerequisite is in the list scrolls to it and sends nothing.
    control("DELETE", "requests");
    choice->selectTechAtIndex(2);
    settle();
    EXPECT_TRUE(choice->isOpen());
    // The menu logs this text when it cannot reach a tech, so its absence shows that the
    // prerequisite was found in the list.
    EXPECT_FALSE(logged("Unable to scroll"));

    // The ready one starts: money floats, the choice closes and the running research counts down.
    floating->events.clear();
    tap(*medicine, 0.5, 0.2);
    auto bodies = sent("start_research");
    // The log was cleared before the tap on the locked tech, so a request sent by that tap would
    // be counted here as a second one.
    ASSERT_EQ(bodies.size(), 1u);
    // The tech comes first and the lab second, the other way round from train_units, where the
    // building leads.
    EXPECT_TRUE(has(bodies[0], R"("params":[4,12009])")) << bodies[0];
    ASSERT_TRUE(runUntil([&] { return !choice->isOpen(); }));
    settle();
    EXPECT_EQ(sounds->count("start_research.aifc"), 1);
    ASSERT_FALSE(floating->events.empty());
    // The cost is the first entry here, with no line of text before it as there is for a training.
    EXPECT_EQ(floating->events.back().entries[0].find("value")->intValue(), 500);
    auto running = shown<QVViewResearchQueueMenu>();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->nameLabel->title(), "FIELD MEDICINE");
    EXPECT_TRUE(running->cancelButton->isEnabled());
    draw();
    // The text is kept after a first draw and compared after a minute has passed, so the check
    // does not depend on how the time is written.
    const std::string first = running->countdownProgressBar->text();
    game.env.clock->advance(60);
    draw();
    EXPECT_NE(running->countdownProgressBar->text(), first);
    EXPECT_GT(running->countdownProgressBar->percent(), 0.0f);

    control("DELETE", "requests");
    tap(*running->cancelButton);
    settle();
    auto ask = shown<QVGenericConfirmationDialog>();
    ASSERT_TRUE(ask && ask->yesButton);
    EXPECT_EQ(ask->params().find("body_text")->stringValue(), "FIELD MEDICINE");
    tap(*ask->yesButton);
    bodies = sent("cancel_research");
    ASSERT_EQ(bodies.size(), 1u);
    // Only the lab is named: it holds a single running research, so no tech id is needed.
    EXPECT_TRUE(has(bodies[0], R"("params":[12009])")) << bodies[0];
    ASSERT_TRUE(runUntil([&] { return !running->isOpen(); }));
    EXPECT_FALSE(lab->techResearch());
}

TEST_F(UnitMenusEndToEnd, TheUnitDetailsShowBuffedFiguresAndTrainThroughTheCell) {
    auto menu = openTraining();
    ASSERT_TRUE(menu);
    draw();
    auto rifleman = cellAt<QVTrainUnitsCell>(menu->collectionView, 0);
    ASSERT_TRUE(rifleman && rifleman->unitDetailButton);
    tap(*rifleman->unitDetailButton);
    settle();
    auto details = shown<QVGenericDetailUnitMenu>();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->titleTextLabel->title(), "RIFLEMAN");
    EXPECT_TRUE(visible(details->boostedRangeLabel));
    EXPECT_EQ(details->boostedRangeLabel->title(), "Boosted Range: 102") << "range 100 and its increase of 2";
    // The plain range keeps its base value; the increase appears only in the boosted label.
    EXPECT_EQ(details->rangeLabel->title(), "Range: 100");
    // This is the time for one unit, 30 seconds, in the spaceless format, whereas the amount
    // dialog shows the time for the whole amount.
    EXPECT_EQ(details->trainTimeLabel->title(), "Training Time: " + QVUtilsCommon::spacelessFormattedStringFromSeconds(30));
    tap(*details->trainButton);
    settle();
    // The details close first, and the amount dialog then comes from the training menu behind
    // them.
    EXPECT_FALSE(details->isOpen());
    EXPECT_TRUE(shown<QVTrainUnitsConfirmationMenu>()) << "the train button reaches the training menu";
}

}  // namespace

namespace {

TEST_F(UnitMenusEndToEnd, TheChoiceOpensAtTheStartForATechOutsideItAndSendsAShortLabToItsUpgrade) {
    auto lab = QVBuilding::buildingForBuildingId(kLab);
    ASSERT_TRUE(lab);
    // Ballistics is running: not in the list, so nothing scrolls.
    auto choice = QVChooseResearchMenu::createWithBuilding(lab, 1);
    choice->show();
    settle();
    draw();
    EXPECT_FALSE(choice->scrollToTechId(1, false, false));
    EXPECT_EQ(choice->collectionView->collectionView()->contentOffset().x, 0);
    // Fortified depots needs a rank-2 lab: the lab's upgrade, and the choice closes.
    choice->selectTechAtIndex(1);
    settle();
    EXPECT_FALSE(choice->isOpen());
    auto upgrade = shown<QVUpgradeBuildingMenu>();
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(upgrade->building(), lab);
    upgrade->hide();
    settle();

    // The lab already upgrading, as a sync says: the same tap speeds that upgrade up instead.
    QVBuilding::notifyDataDownloaded(xkDecodeJsonValue(R"({"player_buildings": [{"_explicitType": "QVPlayerBuildingModel",
        "building_id": 12009, "building_type": 12002, "town_id": 1, "player_id": "1001", "hex_x": 0, "hex_y": -1, "upgrade_rank": 1,
        "current_health": 1000, "max_health": 1000, "state": "upgrading", "delta_time_action_complete": 900,
        "time_action_total_time": 1800, "tech_research": {"_explicitType": "QVQueuedTech", "tech_id": 1},
        "delta_tech_production_end_time": 600, "tech_production_total_time": 3600}]})"),
                                     qvservicetype::kOrdinary);
    // The pointer fetched at the start now reports the upgrade, so the sync changed the existing
    // building in place instead of replacing it.
    ASSERT_TRUE(lab->isUpgrading());
    choice = QVChooseResearchMenu::createWithBuilding(lab);
    choice->show();
    settle();
    choice->selectTechAtIndex(1);
    settle();
    EXPECT_FALSE(choice->isOpen());
    // An upgrade is already under way, so offering the upgrade menu again would be wrong; the two
    // menus exclude each other here.
    EXPECT_FALSE(shown<QVUpgradeBuildingMenu>());
    auto speedup = shown<QVSpeedUpMenu>();
    ASSERT_TRUE(speedup) << "the running upgrade's speed-up";
    auto params = std::dynamic_pointer_cast<QVBuildingSpeedUpParams>(speedup->params());
    ASSERT_TRUE(params);
    EXPECT_EQ(params->building, lab);
    EXPECT_EQ(params->speedupAction, 4) << "the upgrade's action";
}

}  // namespace
