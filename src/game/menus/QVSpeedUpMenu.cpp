/*
 * Shows one running timer with the ways to shorten it, and redraws before each rendered frame
 * while open. setParams() ties the menu to its parameter object, adds the listeners and builds the
 * slots, and the collection view turns each slot into a cell. A tap goes from selectSlotAtIndex()
 * to the parameters, which send the request and answer through speedupCompleted(); that redraws
 * the list and floats up any gold spent. The menu hides when no time is left or when the close
 * event arrives. Parameters may be set before or after the view loads.
 */
#include "game/menus/QVSpeedUpMenu.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVItem.h"
#include "game/records/QVResourceTypes.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/config/XKConfiguration.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

using platform::Value;

namespace {

void describeQVSpeedUpCell(platform::ClassInfo& i) {
    using C = QVSpeedUpCell;
    XK_PROPERTY(i, C, backgroundImage);
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, itemNameLabel);
    XK_PROPERTY(i, C, goldCostLabel);
    XK_PROPERTY(i, C, goldImageView);
    XK_PROPERTY(i, C, boostDescriptionLabel);
    XK_PROPERTY(i, C, qtyLabel);
}

void describeQVSpeedUpMenu(platform::ClassInfo& i) {
    using M = QVSpeedUpMenu;
    XK_PROPERTY(i, M, goldWidget);
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, itemImageView);
    XK_PROPERTY(i, M, oilLabel);
    XK_PROPERTY(i, M, uraniumLabel);
    XK_PROPERTY(i, M, ironLabel);
    XK_PROPERTY(i, M, speepupItemLabel);
    XK_PROPERTY(i, M, progressBar);
    i.addMethod("didTapCancelButton:", platform::bindMethod(&M::didTapCancelButton));
    i.addMethod("initWithParams:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        // A missing argument, one that is no object, or an object of another class all end as
        // null, and the menu is then left as it was.
        auto params = !a.empty() && a[0].isObject() ? std::dynamic_pointer_cast<QVSpeedUpParams>(a[0].object()) : nullptr;
        if (auto* menu = dynamic_cast<M*>(&self); menu && params) menu->setParams(params);
        return {};
    });
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) -> Value {
        auto* menu = dynamic_cast<M*>(&self);
        return menu ? Value(std::static_pointer_cast<platform::Object>(menu->debugCloneDialog())) : Value();
    });
}

// The player's count of an item, 0 when none is held.
std::int32_t ownedQuantity(std::int32_t itemType) {
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!player) return 0;
    // The first record of the item type gives the count; amounts are not added up over several
    // records.
    for (const auto& item : player->items())
        if (item && item->itemType == itemType) return item->quantity;
    return 0;
}

// Whole seconds of a remaining time for its text; a time past the range holds at its edge.
std::int64_t wholeSeconds(double seconds) {
    // Written as a negated comparison so that a NaN, which fails each comparison, also gives 0.
    if (!(seconds > 0)) return 0;
    // The limit lies a little under the largest 64-bit value, about 9.22e18, because converting a
    // double beyond the range is undefined. Smaller times drop their fraction, so 59.9 gives 59.
    if (seconds >= 9.0e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(seconds);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVSpeedUpCell, QVCollectionViewCell, describeQVSpeedUpCell)
PLATFORM_CLASS_IMPL_WITH(QVSpeedUpMenu, XKDialog, describeQVSpeedUpMenu)

// --- cell ------------------------------------------------------------------------------------------

std::shared_ptr<QVSpeedUpCell> QVSpeedUpCell::create() { return makeConfigured<QVSpeedUpCell>(); }

void QVSpeedUpCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVSpeedUpCell>(),
                    {backgroundImage, itemImageView, itemNameLabel, goldImageView, goldCostLabel, boostDescriptionLabel, qtyLabel});
}

void QVSpeedUpCell::listen() {
    // Cells are reused and get a new slot many times, so the flag keeps the listener from being
    // added again with each one.
    if (listening_) return;
    listening_ = true;
    QVBroadcaster::sharedInstance().addEventListener(&QVSpeedUpCell::onPreRender, sharedAs<QVSpeedUpCell>(), QVMsgPreRenderEvent::kType);
}

void QVSpeedUpCell::setSpeedUpSlot(const std::shared_ptr<QVSpeedUpSlot>& slot) {
    // The slot must be stored before updateView(), which reads its type to choose the views.
    slot_ = slot;
    listen();
    updateView();
}

void QVSpeedUpCell::updateView() {
    if (!slot_) return;
    // A reused cell may have been disabled on its former line.
    setEnabled(true);
    // A reused cell may come from another kind of line: each kind shows only its own views.
    const auto show = [](const std::shared_ptr<platform::ui::View>& v, bool on) {
        if (v) v->setHidden(!on);
    };
    // The lines that are no item take their picture from their configuration, not the last item's.
    if (itemImageView && slot_->type != QVSpeedUpSlot::kItem) itemImageView->setImagePath(std::nullopt);
    switch (slot_->type) {
        case QVSpeedUpSlot::kInstantFinish:
            // In each case the configuration goes on before views are shown or hidden, so these
            // calls have the last word on visibility.
            xkApplyString(sharedAs<QVSpeedUpCell>(), kInstantFinishConfiguration);
            show(goldImageView, true);
            show(goldCostLabel, true);
            show(qtyLabel, false);
            // Fills in the price at once instead of leaving the cell without it until the next
            // frame.
            updateTimer();
            break;
        case QVSpeedUpSlot::kGuildHelp:
            xkApplyString(sharedAs<QVSpeedUpCell>(), kGuildHelpConfiguration);
            show(goldImageView, false);
            show(goldCostLabel, false);
            show(qtyLabel, false);
            break;
        default: {
            xkApplyString(sharedAs<QVSpeedUpCell>(), kItemConfiguration);
            const auto& item = slot_->itemStaticObject;
            // A line without its item keeps what the configuration gave it.
            if (!item) break;
            const std::int32_t owned = ownedQuantity(item->objectID);
            // The line shows either a price or a count. With 3 held, the price and coin are hidden
            // and the count label gets 3; with 0 held, the price shows and the count is hidden.
            const bool buy = owned < 1;
            if (goldImageView) goldImageView->setHidden(!buy);
            if (goldCostLabel) {
                goldCostLabel->setHidden(!buy);
                goldCostLabel->setTitle(std::to_string(item->goldCost()));
            }
            if (qtyLabel) {
                qtyLabel->setHidden(buy);
                if (!buy) qtyLabel->setTitleParameters({Value(owned)});
            }
            if (itemImageView) itemImageView->setImagePath(item->imagePath());
            if (itemNameLabel) itemNameLabel->setTitle(item->displayName);
            break;
        }
    }
}

void QVSpeedUpCell::onPreRender(QVMsgPreRenderEvent&) { updateTimer(); }

void QVSpeedUpCell::updateTimer() {
    // All cells that were given a slot listen for frames, whatever their line, so the others must
    // drop out here or their item price would be overwritten.
    if (!slot_ || slot_->type != QVSpeedUpSlot::kInstantFinish || !goldCostLabel) return;
    // The slot holds its parameters weakly. Once they are gone the time counts as 0 and the price
    // is blank.
    auto params = slot_->params.lock();
    const double left = params ? params->timeLeft() : 0;
    // With 90 seconds left the price is that of 2 minutes, so it changes as the time crosses a
    // whole minute.
    goldCostLabel->setTitle(left > 0 ? std::to_string(qvInstantSpeedupCost(qvInstantSpeedupMinutes(left))) : std::string());
}

std::string QVSpeedUpCell::name() const {
    if (!slot_) return {};
    switch (slot_->type) {
        case QVSpeedUpSlot::kInstantFinish: return "INSTANT FINISH";
        case QVSpeedUpSlot::kItem: return slot_->itemStaticObject ? slot_->itemStaticObject->nonlocalizedName() : std::string();
        default: return {};
    }
}

// --- menu ------------------------------------------------------------------------------------------

std::shared_ptr<QVSpeedUpMenu> QVSpeedUpMenu::initWithParams(const std::shared_ptr<QVSpeedUpParams>& params) {
    auto menu = create();
    menu->setParams(params);
    return menu;
}

void QVSpeedUpMenu::setParams(const std::shared_ptr<QVSpeedUpParams>& params) {
    if (params_ || !params) return;  // once: the listeners are not added twice
    params_ = params;
    auto self = sharedAs<QVSpeedUpMenu>();
    auto& broadcaster = QVBroadcaster::sharedInstance();
    broadcaster.addEventListener(&QVSpeedUpMenu::update, self, QVMsgPreRenderEvent::kType);
    broadcaster.addEventListener(&QVSpeedUpMenu::onCloseSpeedupMenu, self, kCloseEvent);
    // The parameters need the menu in order to report a finished speed-up or to hide it.
    params_->setMenu(self);
    // The list is built from the parameters as they are now, so their action must be set before
    // this call; later changes to it do not alter the lines.
    slots_ = QVSpeedUpSlot::slotsForParams(params_);
    // If the view is not loaded yet, viewDidLoad() does the same reload and redraw.
    if (isViewLoaded()) {
        if (collectionView) collectionView->reloadData();
        refreshView();
    }
}

// The clone works on the same parameter object, not a copy, and hands itself to it as its menu in
// setParams().
std::shared_ptr<XKDialog> QVSpeedUpMenu::debugCloneDialog() const { return params_ ? initWithParams(params_) : create(); }

void QVSpeedUpMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVSpeedUpMenu>();
    // The cancel button is a plain configured button of the view; it acts on the menu.
    for (const auto& v : view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
    qvAdoptControls(*view(), self,
                    {goldWidget, itemImageView, speepupItemLabel, progressBar, oilLabel, uraniumLabel, ironLabel, collectionView});
    if (collectionView) {
        // One line a row, down the list.
        collectionView->layout()->scrollDirection = platform::ui::ScrollDirection::Vertical;
        // The source and delegate are set before the reload, which asks them for the lines.
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
    // Does nothing while there are no parameters; setParams() redraws when they come.
    refreshView();
}

void QVSpeedUpMenu::refreshView() {
    if (!isViewLoaded() || !params_) return;
    if (itemImageView) itemImageView->setImagePath(params_->itemImagePath());
    if (speepupItemLabel) speepupItemLabel->setTitle(params_->itemLabelText());
    updateProgressBar();
    // As this runs with each frame, a change in the player's gold shows without an event of its
    // own.
    if (goldWidget) goldWidget->setTitle(QVUtilsCommon::goldAsString());
}

void QVSpeedUpMenu::updateProgressBar() {
    if (!progressBar || !params_) return;
    const double left = params_->timeLeft();
    progressBar->setPercent(qvSpeedUpProgress(params_->timeTotal(), left));
    // The bar takes the exact time while its text takes whole seconds.
    progressBar->setText(QVUtilsCommon::formattedStringFromSeconds(wholeSeconds(left)));
    progressBar->setWarning(params_->shouldSetProgressBarWarning());
}

void QVSpeedUpMenu::update(QVMsgPreRenderEvent&) {
    // The listener stays in place while the menu is closed, so a hidden menu must ignore the
    // frame.
    if (!isOpen()) return;
    if (params_ && params_->timeLeft() > 0) refreshView();
    else hide();
}

void QVSpeedUpMenu::onCloseSpeedupMenu(QVEvent&) {
    if (isOpen()) hide();
}

void QVSpeedUpMenu::didTapCancelButton() {
    // Nothing is closed here; that is left to the parameters' hideMenu() or to update() finding no
    // time left.
    if (params_) params_->cancelAction();
}

void QVSpeedUpMenu::selectSlotAtIndex(int index) {
    // The index comes straight from the list, so both ends are checked before it is used.
    if (!params_ || index < 0 || index >= static_cast<int>(slots_.size())) return;
    auto self = sharedAs<QVSpeedUpMenu>();  // a reply may close the menu
    // Holding the slot itself keeps it alive while the parameters act.
    const auto slot = slots_[static_cast<std::size_t>(index)];
    params_->speedupWithItem(slot->type == QVSpeedUpSlot::kItem ? slot->itemStaticObject : nullptr, slot->type);
    // Cleared so that a line without a price, such as guild help, does not keep the price of the
    // tap before.
    speedupGoldCost = 0;
    const bool isItem = slot->type == QVSpeedUpSlot::kItem && slot->itemStaticObject;
    // On an absolute timer both items and the instant finish have a price: an item of 100 gold
    // records 100, an instant finish at 90 seconds records the price of 2 minutes. On a percentage
    // timer just the items do.
    if (params_->isAbsoluteSpeedup()) {
        if (isItem) speedupGoldCost = slot->itemStaticObject->goldCost();
        else if (slot->type == QVSpeedUpSlot::kInstantFinish)
            speedupGoldCost = qvInstantSpeedupCost(qvInstantSpeedupMinutes(static_cast<float>(params_->timeLeft())));
    } else if (params_->isPercentageSpeedup() && isItem) {
        speedupGoldCost = slot->itemStaticObject->goldCost();
    }
    // An item the player already holds costs no gold, so its recorded price is kept from being
    // shown. Guild help counts as a purchase here, but its price of 0 stops the display.
    purchaseMade = isItem ? ownedQuantity(slot->itemStaticObject->objectID) == 0 : true;
}

void QVSpeedUpMenu::speedupCompleted() {
    if (purchaseMade) displayFloatingDialog();
    refreshView();
    // The slots stay the same, but the cells must read the held amounts again: using up the last
    // one turns its line from a count into a price.
    if (collectionView) collectionView->reloadData();
}

void QVSpeedUpMenu::displayFloatingDialog() {
    // Only gold that was spent floats up; a free use shows nothing.
    if (speedupGoldCost <= 0 || !isViewLoaded()) return;
    platform::Array entries{Value(platform::Dictionary{
        {"format", Value(1)}, {"image", Value(QVResourceTypes::resourceIconImageName(QVResourceType::Gold))}, {"value", Value(speedupGoldCost)}})};
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(view(), std::move(entries)));
}

std::shared_ptr<platform::ui::CollectionViewCell> QVSpeedUpMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    // An index past the slots yields no cell, and so does a menu whose layout has no list.
    if (!collectionView || path.item < 0 || path.item >= static_cast<int>(slots_.size())) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVSpeedUpCell::staticClassInfo(), path);
    if (auto speedUp = std::dynamic_pointer_cast<QVSpeedUpCell>(cell)) speedUp->setSpeedUpSlot(slots_[static_cast<std::size_t>(path.item)]);
    return cell;
}

void qvRegisterSpeedUpMenuClasses() {
    // The parameter and slot classes are registered first, as the menu works on them.
    qvRegisterSpeedUpParamsClasses();
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(QVSpeedUpMenu::staticClassInfo());
        r.registerClass(QVSpeedUpCell::staticClassInfo());
    });
    // A building menu asks for the speed-up of one of the building's actions by name. The opener's
    // makers are forgotten by a reset, so this one is given again each time.
    QVMapMenuOpener::registerMenu("QVSpeedUpMenu", [](const QVMapMenuRequest& req) {
        if (!req.building) return;
        auto params = QVBuildingSpeedUpParams::initWithBuilding(req.building);
        // A value sent with the request picks the action; without one the building's own is used.
        // It is set before initWithParams(), because the slots are chosen by action at that point.
        params->speedupAction = !req.values.empty() ? static_cast<std::int32_t>(req.values[0].intValue()) : req.building->speedupAction();
        QVSpeedUpMenu::initWithParams(params)->show();
    });
}
