/*
 * Draws a building's unit production queue as a grid of cells, one per slot plus one extra at the
 * end, and lets the player speed up, cancel or add training. The menu is the grid's data source:
 * it binds each cell it hands out to the building and a slot index, and the cell looks up its
 * queue entry once, at that moment. A building change reloads the grid and so binds cells again,
 * while the pre-render event moves the bar of the entry in training between reloads. The menu
 * holds the building strongly, the cells hold building and entry weakly and check both before use.
 * The building has to be set before the view loads, or the first reload finds no items.
 */
#include "game/menus/QVUnitQueueMenu.h"

#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVSpeedUpMenu.h"
#include "game/menus/QVSpeedUpParams.h"
#include "game/menus/QVTrainUnitsMenu.h"
#include "game/model/QVBuilding.h"
#include "game/records/QVUnit.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/QVMetadataDelegate.h"

using platform::Value;

namespace {

void describeQVUnitQueueCell(platform::ClassInfo& i) {
    using C = QVUnitQueueCell;
    XK_PROPERTY(i, C, unitNameLabel);
    XK_PROPERTY(i, C, unitStateLabel);
    XK_PROPERTY(i, C, emptySlotNumberLabel);
    XK_PROPERTY(i, C, emptySlotLabel);
    XK_PROPERTY(i, C, increaseSlotsLabel);
    XK_PROPERTY(i, C, unitImageView);
    XK_PROPERTY(i, C, backgroundImage);
    XK_PROPERTY(i, C, emptyCellImageView);
    XK_PROPERTY(i, C, progressBar);
    XK_PROPERTY(i, C, speedupButton);
    XK_PROPERTY(i, C, cancelButton);
    i.addMethod("didTapSpeedUpButton:", platform::bindMethod(&C::didTapSpeedUpButton));
    // Both spellings lead to the same handler, so a view that names either one works.
    i.addMethod("didTapSpeedupButton:", platform::bindMethod(&C::didTapSpeedUpButton));
    i.addMethod("didTapCancelButton:", platform::bindMethod(&C::didTapCancelButton));
}

void describeQVUnitQueueMenu(platform::ClassInfo& i) {
    using M = QVUnitQueueMenu;
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, goldWidget);
    i.addMethod("didTapTrainUnitsButton:", platform::bindMethod(&M::didTapTrainUnitsButton));
    // Wrapped by hand because the dialog pointer has to be cast to a platform::Object pointer
    // before a Value can carry it.
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        return Value(std::static_pointer_cast<platform::Object>(static_cast<M&>(self).debugCloneDialog()));
    });
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVUnitQueueCell, QVCollectionViewCell, describeQVUnitQueueCell)
PLATFORM_CLASS_IMPL_WITH(QVUnitQueueMenu, XKDialog, describeQVUnitQueueMenu)

// --- cell ----------------------------------------------------------------------------------------

void QVUnitQueueCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVUnitQueueCell>(),
                    {backgroundImage, emptyCellImageView, unitImageView, unitNameLabel, unitStateLabel, emptySlotNumberLabel, emptySlotLabel,
                     increaseSlotsLabel, progressBar, speedupButton, cancelButton});
}

// Runs again whenever the grid reuses the cell. A null building gives an empty queue, hence no
// entry, and the cell draws as an empty slot.
void QVUnitQueueCell::setBuilding(const std::shared_ptr<QVBuilding>& building, std::uint32_t index) {
    building_ = building;
    queueIndex_ = index;
    const auto queue = building ? building->unitProductionQueue() : std::vector<std::shared_ptr<QVUnitQueue>>{};
    // With two entries queued, index 1 binds the second and index 2 binds nothing. Only a weak
    // reference is kept, so an entry dropped elsewhere reads as null from then on.
    unitQueue_ = index < queue.size() ? queue[index] : nullptr;
    // The broadcaster keeps every registration: a reused cell listens once, not once per binding.
    if (!listening_) {
        listening_ = true;
        QVBroadcaster::sharedInstance().addEventListener(&QVUnitQueueCell::update, sharedAs<QVUnitQueueCell>(), QVMsgPreRenderEvent::kType);
    }
    // Both calls are needed after a binding: updateView does not touch the progress bar, and
    // updateProgress settles the bar's visibility, the state text and whether speed-up is enabled.
    updateView();
    updateProgress();
}

// Compares pointers, not queue ids: the entry counts as training only while the building still
// hands out the same object as when the cell was bound.
bool QVUnitQueueCell::isTraining() const {
    auto b = building();
    auto entry = unitQueue();
    return b && entry && b->inProduction() && b->currentUnitProduction() == entry;
}

// An entry in a building that is not producing is neither training nor waiting.
bool QVUnitQueueCell::isWaiting() const {
    auto b = building();
    return b && b->inProduction() && unitQueue() && !isTraining();
}

// Indexes count from 0, so with 3 unit slots cells 0 to 2 are real slots and cell 3 is the extra
// one added by numberOfItemsInSection.
bool QVUnitQueueCell::isLast() const {
    auto b = building();
    return b && static_cast<std::int64_t>(queueIndex_) == b->unitSlots();
}

// An entry displayed as "Archer" with an amount of 5 gives "ARCHER x5". Without an entry the text
// is empty, which also wipes the old name from a reused cell.
std::string QVUnitQueueCell::entryText() const {
    auto entry = unitQueue();
    if (!entry) return {};
    return platform::uppercaseStringGetter(entry->displayName()) + " x" + std::to_string(entry->amount);
}

// Cells are reused, so every path sets the background and the empty-slot controls explicitly; one
// left out would keep the look of the previous slot.
void QVUnitQueueCell::updateView() {
    auto entry = unitQueue();
    auto b = building();
    // Without an entry the old picture stays loaded and is merely hidden by the next call.
    if (entry && unitImageView) unitImageView->setImagePath(entry->imagePath());
    hideView(unitImageView, !entry);
    if (unitNameLabel) unitNameLabel->setTitle(entryText());
    hideView(unitNameLabel, !entry);
    hideView(unitStateLabel, !entry);
    hideView(cancelButton, !entry);
    hideView(speedupButton, !entry);
    if (isTraining() || isWaiting()) {
        hideView(backgroundImage, false);
        hideView(emptyCellImageView, true);
        hideView(increaseSlotsLabel, true);
        hideView(emptySlotNumberLabel, true);
        hideView(emptySlotLabel, true);
        return;
    }
    hideView(backgroundImage, true);
    if (isLast()) {
        hideView(emptyCellImageView, true);
        hideView(emptySlotNumberLabel, true);
        hideView(emptySlotLabel, true);
        // The hint shows only while the building's rank differs from its maximum; at the maximum
        // an empty last cell stays blank.
        hideView(increaseSlotsLabel, !(b && b->upgradeRank() != b->maxUpgradeLevel()));
    } else {
        hideView(emptyCellImageView, false);
        // Players count from 1, so index 2 reads "3". Widening to 64 bits first keeps the addition
        // from wrapping.
        if (emptySlotNumberLabel) emptySlotNumberLabel->setTitle(std::to_string(static_cast<std::uint64_t>(queueIndex_) + 1));
        hideView(emptySlotNumberLabel, false);
        hideView(emptySlotLabel, false);
        hideView(increaseSlotsLabel, true);
    }
}

void QVUnitQueueCell::updateProgress() {
    const bool training = isTraining();
    if (training) {
        auto b = building();
        // isTraining was true only with a live building, so b needs no second test. Time that has
        // run out may come back negative and is held at 0.
        const double left = std::max(0.0, b->secondsUntilUnitProductionComplete());
        if (progressBar) {
            // The cast drops the fraction, so 59.9 seconds are formatted as 59.
            if (progressBar->label())
                progressBar->setText(QVUtilsCommon::formattedStringFromSeconds(static_cast<std::int64_t>(static_cast<float>(left))));
            // A total of 0 or less shows a full bar, never a number that is not one.
            progressBar->setPercent(qvSpeedUpProgress(b->unitProductionTotalTime(), static_cast<float>(left)));
            // The other branch does not reset the warning; the bar is hidden there, and this line
            // sets it afresh once training resumes.
            progressBar->setWarning(b->destroyed());
        }
        if (unitStateLabel) {
            unitStateLabel->setTitle(kit::translateString("TRAINING"));
            unitStateLabel->setFontColor(*QVColor::yellowPrimaryColor());
        }
    } else {
        // Empty slots come through here as well as waiting entries; for them updateView has
        // already hidden the state label.
        if (progressBar) {
            if (progressBar->label()) progressBar->setText(QVUtilsCommon::formattedStringFromSeconds(0));
            progressBar->setPercent(0);
        }
        if (unitStateLabel) {
            unitStateLabel->setTitle(kit::translateString("WAITING"));
            unitStateLabel->setFontColor(*QVColor::lightBluePrimaryColor());
        }
    }
    hideView(progressBar, !training);
    // updateView shows the button for any entry, so a waiting one has it visible but disabled.
    if (speedupButton) speedupButton->setEnabled(training);
}

// Runs before each rendered frame and touches only the cell in training. The change to waiting or
// empty is drawn at the next binding, which the menu's reload brings.
void QVUnitQueueCell::update(QVMsgPreRenderEvent&) {
    if (isTraining()) updateProgress();
}

// Does not ask whether the entry is training; that rule rests on the button being disabled in
// updateProgress.
void QVUnitQueueCell::didTapSpeedUpButton() {
    auto entry = unitQueue();
    auto b = building();
    if (!entry || !b) return;
    auto params = QVBuildingSpeedUpParams::initWithBuilding(b);
    params->speedupAction = qvspeedup::kUnitTrain;
    params->playerUnit = entry;
    QVSpeedUpMenu::initWithParams(params)->show();
}

// Only puts the question. The cell is the dialog's delegate, and the cancel command goes out from
// confirmed.
void QVUnitQueueCell::didTapCancelButton() {
    if (!unitQueue()) return;
    QVGenericConfirmationDialog::createWithParams(
        platform::Dictionary{{"title_text", Value(kit::translateString("Are you sure you want to cancel training?"))},
                             {"body_text", Value(entryText())},
                             {"yes_text", Value(kit::translateString("YES"))},
                             {"no_text", Value(kit::translateString("NO"))}},
        std::dynamic_pointer_cast<QVGenericConfirmationDialogDelegate>(sharedAs<QVUnitQueueCell>()))
        ->show();
}

void QVUnitQueueCell::confirmed(bool yes) {
    // Looked up again at answer time: an entry or building that went away while the question was
    // open cancels nothing.
    auto entry = unitQueue();
    auto b = building();
    if (!yes || !entry || !b) return;
    // No delegate: the reply's building record empties the slot.
    QVCancelTrainUnitsCommand::cancelTrainUnitsWithDelegate(nullptr, b->buildingId(), entry->queueId);
}

// --- menu ----------------------------------------------------------------------------------------

std::shared_ptr<QVUnitQueueMenu> QVUnitQueueMenu::createWithBuilding(const std::shared_ptr<QVBuilding>& building) {
    auto menu = create();
    menu->initWithBuilding(building);
    return menu;
}

void QVUnitQueueMenu::initWithBuilding(const std::shared_ptr<QVBuilding>& building) {
    // The first building wins. A second call returns here, which keeps the menu from registering
    // its delegate and listener twice.
    if (building_ || !building) return;
    building_ = building;
    auto self = sharedAs<QVUnitQueueMenu>();
    building_->addDelegate(self);
    // A menu made without a building does not get this far, so it shows the gold read at load time
    // and does not follow later changes.
    QVBroadcaster::sharedInstance().addEventListener(&QVUnitQueueMenu::onMetadataDownloaded, self, QVMsgMetadataDownloadedEvent::kType);
}

QVUnitQueueMenu::~QVUnitQueueMenu() {
    // The collection view is shared and may outlive the menu, so its links back to the menu are
    // cut here.
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

std::shared_ptr<XKDialog> QVUnitQueueMenu::debugCloneDialog() const { return building_ ? createWithBuilding(building_) : create(); }

void QVUnitQueueMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVUnitQueueMenu>();
    // The train-units button is a plain configured button of the view; it acts on the menu.
    for (const auto& v : view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
    // Follows the loop above, which gives the menu only to buttons without a target; one that
    // already has a target keeps it.
    qvAdoptControls(*view(), self, {goldWidget, collectionView});
    if (goldWidget) goldWidget->setTitle(QVUtilsCommon::goldAsString());
    if (collectionView) {
        // Source and delegate are set before reloadData, so that the reload already finds the menu
        // to ask for slots.
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
}

void QVUnitQueueMenu::displayFloatingDialog(const platform::Array& entries) {
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(collectionView, entries));
}

void QVUnitQueueMenu::buildingChanged(const std::shared_ptr<QVBuilding>&) {
    // The whole grid is reloaded because the number of slots, the order of entries and the one in
    // production may all have changed.
    if (collectionView) collectionView->reloadData();
}

void QVUnitQueueMenu::onMetadataDownloaded(QVEvent&) {
    if (goldWidget) goldWidget->setTitle(QVUtilsCommon::goldAsString());
}

int QVUnitQueueMenu::numberOfItemsInSection(platform::ui::CollectionView&, int) {
    if (!building_) return 0;
    // The extra item is the upgrade cell: 4 slots give 5 items, 0 slots give 1. Widening before
    // the addition avoids overflow, and the clamp turns a negative count into 0 and caps a huge
    // one at 10000.
    return static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(building_->unitSlots()) + 1, 0, 10000));
}

std::shared_ptr<platform::ui::CollectionViewCell> QVUnitQueueMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    // A negative item must stop here, since the cast below would turn -1 into 4294967295.
    if (!collectionView || path.item < 0) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVUnitQueueCell::staticClassInfo(), path);
    if (auto c = std::dynamic_pointer_cast<QVUnitQueueCell>(cell)) c->setBuilding(building_, static_cast<std::uint32_t>(path.item));
    return cell;
}

void QVUnitQueueMenu::collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!building_ || path.item < 0) return;
    // Occupied slots ignore the tap. With 2 entries and 4 slots, items 0 and 1 do nothing, while
    // 2, 3 and the extra item 4 open the training menu.
    if (static_cast<std::size_t>(path.item) < building_->unitProductionQueue().size()) return;
    openTrainingMenu();
}

void QVUnitQueueMenu::didTapTrainUnitsButton() { openTrainingMenu(); }

void QVUnitQueueMenu::openTrainingMenu() {
    if (!building_) return;
    // Holds the menu until the function ends, as hide() may release the last other reference to
    // it.
    auto self = sharedAs<QVUnitQueueMenu>();
    QVTrainUnitsMenu::createWithBuilding(building_)->show();
    hide();
}

void qvRegisterUnitQueueClasses() {
    static std::once_flag once;
    // Repeated calls are harmless: the classes are registered on the first one only.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(QVUnitQueueCell::staticClassInfo());
        r.registerClass(QVUnitQueueMenu::staticClassInfo());
    });
}
