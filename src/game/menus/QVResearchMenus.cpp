/*
 * Takes a lab's research from choice to finish. The choice menu builds its list once, from the
 * technology tables and what the player has researched, and gives its entries to reused cells that
 * ask the lab whether a technology can start. A tap starts the research, opens an upgrade or
 * speed-up dialog, or scrolls to the prerequisite; once the start is reported back, the choice
 * menu closes and the queue menu opens on the same lab. Both menus refresh their figures on the
 * pre-render event, and the queue menu is also the lab's delegate, so changes to the lab redraw or
 * close it.
 */
#include "game/menus/QVResearchMenus.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/menus/QVBuildingActionMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVSpeedUpMenu.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVResourceTypes.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

using platform::Value;

namespace {

void describeQVChooseResearchCell(platform::ClassInfo& i) {
    using C = QVChooseResearchCell;
    XK_PROPERTY(i, C, backgroundImage);
    XK_PROPERTY(i, C, techNameLabel);
    XK_PROPERTY(i, C, techDescriptionLabel);
    XK_PROPERTY(i, C, techTimeImageView);
    XK_PROPERTY(i, C, techTimeLabel);
    XK_PROPERTY(i, C, techCostImageView);
    XK_PROPERTY(i, C, techCostLabel);
    XK_PROPERTY(i, C, techImageView);
    XK_PROPERTY(i, C, requirementsLabel);
    XK_PROPERTY(i, C, tapToLabel);
    XK_PROPERTY(i, C, lockImageView);
}

void describeChooseMenu(platform::ClassInfo& i) {
    using M = QVChooseResearchMenu;
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, moneyLabel);
    XK_PROPERTY(i, M, centerOfDialog);
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        return Value(std::static_pointer_cast<platform::Object>(static_cast<M&>(self).debugCloneDialog()));
    });
}

void describeQueueMenu(platform::ClassInfo& i) {
    using M = QVViewResearchQueueMenu;
    XK_PROPERTY(i, M, techImageView);
    XK_PROPERTY(i, M, nameLabel);
    XK_PROPERTY(i, M, descriptionLabel);
    XK_PROPERTY(i, M, timerLabel);
    XK_PROPERTY(i, M, countdownProgressBar);
    XK_PROPERTY(i, M, cancelButton);
    XK_PROPERTY(i, M, speedupButton);
    i.addMethod("didTapCancelButton:", platform::bindMethod(&M::didTapCancelButton));
    i.addMethod("didTapSpeedUpButton:", platform::bindMethod(&M::didTapSpeedUpButton));
    // The same handler under a second spelling, so either name reaches it.
    i.addMethod("didTapSpeedupButton:", platform::bindMethod(&M::didTapSpeedUpButton));
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        return Value(std::static_pointer_cast<platform::Object>(static_cast<M&>(self).debugCloneDialog()));
    });
}

// Without a local player nothing counts as researched.
bool researched(std::int32_t techId) {
    auto player = QVPlayerCommon::localPlayerCommon();
    return player && player->hasResearchedTech(techId);
}

// The research a lab runs, as its row.
std::shared_ptr<QVTechStaticObject> runningTech(const QVBuilding& lab) {
    // Null in two cases: the lab has nothing queued, or the queued id has no technology row. The
    // queue menu shows both as no research.
    auto queued = lab.techResearch();
    return queued ? XKStaticObject::lookupObjectById<QVTechStaticObject>(queued->techId) : nullptr;
}

// Whole seconds of a remaining time for its text; a time past the range holds at its edge.
std::int64_t wholeSeconds(double seconds) {
    // The negated test also sends NaN to 0, along with zero and negative times.
    if (!(seconds > 0)) return 0;
    // The largest int64 is about 9.22e18 and converting a larger double is undefined, so the cut
    // sits just below it. Under the cut the fraction is dropped: 90.7 becomes 90.
    if (seconds >= 9.0e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(seconds);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVChooseResearchCell, QVCollectionViewCell, describeQVChooseResearchCell)
PLATFORM_CLASS_IMPL_WITH(QVChooseResearchMenu, XKDialog, describeChooseMenu)
PLATFORM_CLASS_IMPL_WITH(QVViewResearchQueueMenu, XKDialog, describeQueueMenu)

// --- cell ----------------------------------------------------------------------------------------

void QVChooseResearchCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVChooseResearchCell>(),
                    {backgroundImage, techImageView, techNameLabel, techDescriptionLabel, techTimeImageView, techTimeLabel, techCostImageView,
                     techCostLabel, lockImageView, requirementsLabel, tapToLabel});
}

void QVChooseResearchCell::setResearchLab(const std::shared_ptr<QVBuilding>& lab, const std::shared_ptr<QVTechStaticObject>& tech) {
    lab_ = lab;
    tech_ = tech;
    updateView();
}

// Sorts the technology into one of three states: ready, lab level too low, or prerequisite
// missing. selectTechAtIndex tests in the same order; keep the two in step, or the hint on the
// cell would no longer match what a tap does.
void QVChooseResearchCell::updateView() {
    if (!tech_ || !lab_) return;
    const auto& t = *tech_;
    if (techNameLabel) techNameLabel->setTitle(platform::uppercaseStringGetter(t.displayName));
    if (techDescriptionLabel) techDescriptionLabel->setTitle(t.descriptionText);
    const bool ready = lab_->isTechReadyForResearch(static_cast<std::int32_t>(t.objectID));
    if (ready) {
        if (techTimeLabel) techTimeLabel->setTitle(QVUtilsCommon::formattedStringFromSeconds(wholeSeconds(lab_->secondsToResearchTech(t))));
        if (techCostLabel) techCostLabel->setTitle(QVUtilsCommon::formattedStringFromResourceAmount(t.moneyCost));
    } else if (lab_->upgradeRank() < t.minBuildingLevel) {
        // With a lab at level 3 and a technology that needs 5, the cell asks for level 5 even if a
        // prerequisite is missing too.
        if (requirementsLabel) requirementsLabel->setTitle(kit::localizeDynamicString("REQUIRES BUILDING LEVEL %1$d", {Value(t.minBuildingLevel)}));
        if (tapToLabel) tapToLabel->setTitle(kit::translateString("TAP TO UPGRADE"));
    } else {
        const auto missing = lab_->getRequiredTechResearch(static_cast<std::int32_t>(t.objectID));
        // The name fills the placeholder as a value.
        const std::string name = missing ? platform::uppercaseStringGetter(missing->displayName) : std::string();
        if (requirementsLabel) requirementsLabel->setTitle(kit::localizeDynamicString("REQUIRES %1$s", {Value(name)}));
        if (tapToLabel) tapToLabel->setTitle(kit::translateString("TAP TO RESEARCH"));
    }
    // Visibility is set both ways, since a reused cell may come from the other state. Time and
    // cost texts are not updated for a locked technology, so hiding them also keeps old text off
    // the screen.
    for (const auto& v : {requirementsLabel, tapToLabel}) hideView(v, ready);
    hideView(lockImageView, ready);
    hideView(techTimeImageView, !ready);
    hideView(techCostImageView, !ready);
    for (const auto& v : {techTimeLabel, techCostLabel, techDescriptionLabel}) hideView(v, !ready);
    // Completes the configuration names, such as "TechImageLocked". Where no configuration has
    // that name, the view keeps its current settings.
    const char* look = ready ? "Unlocked" : "Locked";
    if (requirementsLabel)
        if (auto c = XKConfiguration::configurationNamed(std::string("ReqLabelPos") + look)) xkSetConfiguration(requirementsLabel, c);
    if (techImageView) {
        if (auto c = XKConfiguration::configurationNamed(std::string("TechImage") + look)) xkSetConfiguration(techImageView, c);
        techImageView->setImagePath(t.imagePath());
    }
}

// --- choice menu ---------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVTechStaticObject>> QVChooseResearchMenu::techListForLab(const QVBuilding& lab) {
    // The first pass adds technologies whose prerequisite no longer holds them back; the second
    // adds those without a tree row and those in category 0.
    const auto running = lab.techResearch();
    const std::int32_t runningId = running ? running->techId : 0;
    // The test of running matters because runningId is 0 while the lab is idle; without it a
    // technology with id 0 would be left out.
    const auto excluded = [&](std::int32_t id) { return (running && id == runningId) || researched(id); };
    std::vector<std::shared_ptr<QVTechStaticObject>> list;
    std::set<std::int32_t> listed, inTree;
    const auto add = [&](const std::shared_ptr<QVTechStaticObject>& t) {
        // insert tells whether the id is new, so a technology reached through two tree rows goes
        // in once. An id without a technology row arrives as null and is dropped.
        if (t && listed.insert(static_cast<std::int32_t>(t->objectID)).second) list.push_back(t);
    };
    for (const auto& row : XKStaticObject::getAllObjectsByClass<QVTechTreeStaticObject>()) {
        inTree.insert(row->techId);
        if (excluded(row->techId)) continue;
        auto prerequisite = XKStaticObject::lookupObjectById<QVTechStaticObject>(row->dependentTechId);
        // One passing row is enough to list a technology. Say 2 depends on 1, 3 depends on 2, none
        // is in category 0 and 1 is researched: 2 is listed, while 3 stays out until 2 is
        // researched, even while 2 is running.
        if (!prerequisite || prerequisite->techCategory == 0 || researched(row->dependentTechId))
            add(XKStaticObject::lookupObjectById<QVTechStaticObject>(row->techId));
    }
    for (const auto& t : XKStaticObject::getAllObjectsByClass<QVTechStaticObject>()) {
        const auto id = static_cast<std::int32_t>(t->objectID);
        if (excluded(id) || listed.count(id)) continue;
        // A technology with tree rows that failed the first pass is left out here too, unless its
        // category is 0; those are listed even with the prerequisite unmet.
        if (!inTree.count(id) || t->techCategory == 0) add(t);
    }
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->displayOrder < b->displayOrder; });
    return list;
}

std::shared_ptr<QVChooseResearchMenu> QVChooseResearchMenu::createWithBuilding(const std::shared_ptr<QVBuilding>& lab, std::int32_t techId) {
    auto menu = create();
    menu->initWithBuilding(lab);
    menu->scrollToTechId_ = techId;
    return menu;
}

void QVChooseResearchMenu::initWithBuilding(const std::shared_ptr<QVBuilding>& lab) {
    // The first lab given stays for the menu's life. Repeated calls return here, so the list is
    // not rebuilt and the listener is not added twice; a null lab leaves the menu free for a later
    // call.
    if (lab_ || !lab) return;
    lab_ = lab;
    techList_ = techListForLab(*lab);
    QVBroadcaster::sharedInstance().addEventListener(&QVChooseResearchMenu::update, sharedAs<QVChooseResearchMenu>(), QVMsgPreRenderEvent::kType);
}

// The collection view is shared and may outlive the menu, so its links back are cleared to keep it
// from calling a destroyed object.
QVChooseResearchMenu::~QVChooseResearchMenu() {
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

std::shared_ptr<XKDialog> QVChooseResearchMenu::debugCloneDialog() const { return lab_ ? createWithBuilding(lab_, scrollToTechId_) : create(); }

void QVChooseResearchMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVChooseResearchMenu>();
    qvAdoptControls(*view(), self, {moneyLabel, centerOfDialog, collectionView});
    updateResourceLabels();
    if (collectionView) {
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
        if (scrollToTechId_ != 0) {
            // Cells need their positions before one can be scrolled to, so the layout is forced
            // first. A technology that is not listed leaves the view where it is.
            view()->layoutIfNeeded();
            scrollToTechId(scrollToTechId_, false, true);
        }
    }
}

void QVChooseResearchMenu::updateResourceLabels() {
    auto player = QVPlayerCommon::localPlayerCommon();
    if (moneyLabel) moneyLabel->setTitle(QVUtilsCommon::formattedStringFromResourceAmount(player ? player->getSimulatedResourceAmount(5) : 0));
}

void QVChooseResearchMenu::update(QVMsgPreRenderEvent&) {
    if (isViewLoaded()) updateResourceLabels();
}

// The position in techList_ is the item number in section 0: with ids 4, 9 and 7 listed, 9 scrolls
// to item 1. The result is true for a listed technology even without a collection view to move,
// and the unnamed last argument has no effect.
bool QVChooseResearchMenu::scrollToTechId(std::int32_t techId, bool animated, bool) {
    const auto it = std::find_if(techList_.begin(), techList_.end(), [&](const auto& t) { return t->objectID == techId; });
    if (it == techList_.end()) return false;
    if (collectionView)
        collectionView->scrollToItemAtIndexPath({0, static_cast<int>(it - techList_.begin())}, platform::ui::ScrollPosition::Left, animated);
    return true;
}

// Handles a tap in a fixed order: start if the lab allows it, otherwise deal with a low lab level,
// otherwise look for the prerequisite. An index outside the list is ignored.
void QVChooseResearchMenu::selectTechAtIndex(int index) {
    if (!lab_ || index < 0 || index >= static_cast<int>(techList_.size())) return;
    auto self = sharedAs<QVChooseResearchMenu>();
    const auto tech = techList_[static_cast<std::size_t>(index)];
    const auto id = static_cast<std::int32_t>(tech->objectID);
    if (lab_->isTechReadyForResearch(id)) {
        // Set before the start is requested, because displayFloatingDialog reads the cost from it
        // once the start is reported. The menu stays open until then.
        researched_ = tech;
        lab_->startResearchWithDelegate(self, id);
        return;
    }
    if (lab_->upgradeRank() < tech->minBuildingLevel) {
        // A destroyed lab gives an error and leaves this menu open; the other two cases replace it
        // with another dialog.
        if (lab_->destroyed()) {
            QVErrorPopup::createWithErrorString("BUILDING_DESTROYED_CANNOT_UPGRADE")->show();
            return;
        }
        if (lab_->isUpgrading()) {
            auto params = QVBuildingSpeedUpParams::initWithBuilding(lab_);
            params->speedupAction = lab_->speedupAction();
            QVSpeedUpMenu::initWithParams(params)->show();
        } else {
            QVBuildingActionMenu::createWithBuilding<QVUpgradeBuildingMenu>(lab_)->show();
        }
        hide();
        return;
    }
    // Reached when the level suffices but the lab still refuses. The first tree row alone decides
    // the target: if 3 depends on 2, tapping 3 scrolls to 2 when 2 is listed; otherwise the miss
    // is logged and nothing moves.
    const auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVTechTreeStaticObject>("WHERE tech_id = " + std::to_string(id));
    if (rows.empty()) return;
    const std::int32_t prerequisite = rows.front()->dependentTechId;
    if (!scrollToTechId(prerequisite, true, false))
        platform::logInfo("[misc] Unable to scroll to dependend tech id: %d  clicked tech id: %d", prerequisite, id);
}

// Announces the money spent. A free technology adds no entry, but the event still goes out with an
// empty list.
void QVChooseResearchMenu::displayFloatingDialog() {
    if (!researched_) return;
    platform::Array entries;
    if (researched_->moneyCost > 0)
        entries.push_back(Value(platform::Dictionary{
            {"format", Value(1)}, {"image", Value(QVResourceTypes::resourceIconImageName(QVResourceType::Money))}, {"value", Value(researched_->moneyCost)}}));
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(centerOfDialog, std::move(entries)));
}

void QVChooseResearchMenu::serviceDidFinishStartResearch() {
    // hide() may release the last outside reference to this menu; self keeps it alive so that lab_
    // can still be read afterwards. The overlay event goes out before hide() because it carries
    // centerOfDialog, a view of this dialog.
    auto self = sharedAs<QVChooseResearchMenu>();
    QVAbstractAudio::playFrameworkFriendlySound("start_research.aifc");
    displayFloatingDialog();
    hide();
    if (lab_) QVViewResearchQueueMenu::createWithBuilding(lab_)->show();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVChooseResearchMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView || path.item < 0 || path.item >= static_cast<int>(techList_.size())) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVChooseResearchCell::staticClassInfo(), path);
    if (auto c = std::dynamic_pointer_cast<QVChooseResearchCell>(cell)) c->setResearchLab(lab_, techList_[static_cast<std::size_t>(path.item)]);
    return cell;
}

// --- research queue ------------------------------------------------------------------------------

std::shared_ptr<QVViewResearchQueueMenu> QVViewResearchQueueMenu::createWithBuilding(const std::shared_ptr<QVBuilding>& lab) {
    auto menu = create();
    menu->initWithBuilding(lab);
    return menu;
}

void QVViewResearchQueueMenu::initWithBuilding(const std::shared_ptr<QVBuilding>& lab) {
    // Without this test a second call would register the listener and the lab delegate again.
    if (lab_ || !lab) return;
    lab_ = lab;
    auto self = sharedAs<QVViewResearchQueueMenu>();
    QVBroadcaster::sharedInstance().addEventListener(&QVViewResearchQueueMenu::update, self, QVMsgPreRenderEvent::kType);
    lab_->addDelegate(self);
}

std::shared_ptr<XKDialog> QVViewResearchQueueMenu::debugCloneDialog() const { return lab_ ? createWithBuilding(lab_) : create(); }

void QVViewResearchQueueMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    qvAdoptControls(*view(), sharedAs<QVViewResearchQueueMenu>(),
                    {techImageView, nameLabel, descriptionLabel, timerLabel, countdownProgressBar, cancelButton, speedupButton});
    updateView();
}

void QVViewResearchQueueMenu::updateView() {
    // The lab can report a change before the view is loaded; viewDidLoad then draws the current
    // state.
    if (!isViewLoaded()) return;
    const auto tech = lab_ ? runningTech(*lab_) : nullptr;
    const bool running = tech != nullptr;
    hideView(techImageView, !running);
    hideView(timerLabel, !running);
    hideView(countdownProgressBar, !running);
    if (speedupButton) speedupButton->setEnabled(running);
    if (cancelButton) cancelButton->setEnabled(running);
    if (!running) {
        if (nameLabel) nameLabel->setTitle(std::string());
        if (descriptionLabel) descriptionLabel->setTitle(kit::translateString("No tech currently being researched"));
        return;
    }
    if (nameLabel) nameLabel->setTitle(platform::uppercaseStringGetter(tech->displayName));
    if (descriptionLabel) descriptionLabel->setTitle(tech->descriptionText);
    if (techImageView) techImageView->setImagePath(tech->imagePath());
    updateTimeRemaining();
    // lab_ needs no test here, because the running technology was found through it.
    if (countdownProgressBar) countdownProgressBar->setWarning(lab_->destroyed());
}

void QVViewResearchQueueMenu::updateTimeRemaining() {
    // Tests the queue again because this also runs on the pre-render event, when the research may
    // have ended since the last updateView.
    if (!lab_ || !lab_->techResearch() || !countdownProgressBar) return;
    const float left = static_cast<float>(lab_->secondsUntilResearchComplete());
    countdownProgressBar->setText(QVUtilsCommon::formattedStringFromSeconds(wholeSeconds(left)));
    countdownProgressBar->setPercent(qvSpeedUpProgress(lab_->researchTotalTime(), left));
}

void QVViewResearchQueueMenu::update(QVMsgPreRenderEvent&) {
    if (isViewLoaded()) updateTimeRemaining();
}

void QVViewResearchQueueMenu::didTapCancelButton() {
    // Nothing is cancelled yet: the answer comes back through confirmed().
    QVGenericConfirmationDialog::createWithParams(
        platform::Dictionary{{"title_text", Value(kit::translateString("Are you sure you want to cancel?"))},
                             {"body_text", Value(nameLabel ? nameLabel->title() : std::string())},
                             {"yes_text", Value(kit::translateString("YES"))},
                             {"no_text", Value(kit::translateString("NO"))}},
        std::dynamic_pointer_cast<QVGenericConfirmationDialogDelegate>(sharedAs<QVViewResearchQueueMenu>()))
        ->show();
}

void QVViewResearchQueueMenu::confirmed(bool yes) {
    if (yes && lab_) lab_->cancelResearchWithDelegate(sharedAs<QVViewResearchQueueMenu>());
}

void QVViewResearchQueueMenu::didTapSpeedUpButton() {
    if (!lab_) return;
    auto params = QVBuildingSpeedUpParams::initWithBuilding(lab_);
    params->speedupAction = qvspeedup::kResearch;
    params->setDelegate(sharedAs<QVViewResearchQueueMenu>());
    QVSpeedUpMenu::initWithParams(params)->show();
}

void QVViewResearchQueueMenu::speedupCompleted() {
    // A speed-up that does not bring the research near its end leaves the menu open with the
    // countdown running on. The isOpen() test avoids a second hide() when buildingChanged has
    // already closed the menu.
    if (lab_ && lab_->researchAlmostComplete() && isOpen()) hide();
}

void QVViewResearchQueueMenu::buildingChanged(const std::shared_ptr<QVBuilding>&) {
    // Returns after hiding, so a closed menu is not redrawn. Other changes redraw everything,
    // including the bar's warning for a destroyed lab.
    if (lab_ && lab_->researchAlmostComplete() && isOpen()) {
        hide();
        return;
    }
    updateView();
}

void QVViewResearchQueueMenu::buildingDeleted(const std::shared_ptr<QVBuilding>&) {
    if (isOpen()) hide();
}

void QVViewResearchQueueMenu::serviceDidFinishCancelResearch() {
    if (isOpen()) hide();
}

void qvRegisterResearchMenuClasses() {
    // Repeated calls, even from several threads, register the classes a single time.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(QVChooseResearchCell::staticClassInfo());
        r.registerClass(QVChooseResearchMenu::staticClassInfo());
        r.registerClass(QVViewResearchQueueMenu::staticClassInfo());
    });
}
