/*
 * Shows the limited item whose offer ends soonest in a popup with its loot, price and time left,
 * and buys one piece of it. The popup manager receives the static functions that name the current
 * event and open the dialog; both pick the item through the same search. The dialog then keeps
 * that item, reads its loot when the view loads, and refreshes the timer on a broadcast event. A
 * purchase runs from the button through the command to one of two answers, either of which clears
 * the waiting flag and closes the dialog. A second, smaller dialog lists a single item row in
 * cells of its own.
 */
#include "game/commerce/QVLimitedItemMenu.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "game/commerce/QVCrateMenus.h"
#include "game/commerce/QVOpenNowMenu.h"
#include "game/core/QVShellEvents.h"
#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVLootStaticObject.h"
#include "game/hud/QVHUDPanels.h"
#include "game/menus/QVCommanderLootCell.h"
#include "game/menus/QVMenuSupport.h"
#include "game/records/QVItem.h"
#include "game/records/QVResourceTypes.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVPopupManager.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKView.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/XKStaticObject.h"

using platform::Value;

namespace {

// Drops the fraction, so 59.9 gives 59, and an offer already past its end gives 0 instead of a
// negative time. The clamp must come before the cast, because converting a double outside the
// 32-bit range is undefined.
std::int32_t wholeSeconds(double seconds) { return static_cast<std::int32_t>(std::clamp(seconds, 0.0, 2147483647.0)); }

// The action string carries a trailing colon that is part of the name; a button sending it without
// the colon would not match this entry.
void describeQVLimitedItemMenu(platform::ClassInfo& i) {
    using M = QVLimitedItemMenu;
    XK_PROPERTY(i, M, itemImageView);
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, buyNowButton);
    XK_PROPERTY(i, M, timeWidget);
    XK_PROPERTY(i, M, centerOfDialog);
    i.addProperty(xk::wrappedProperty("edgeInsetsOne", &M::edgeInsetsOne));
    i.addProperty(xk::wrappedProperty("edgeInsetsTwo", &M::edgeInsetsTwo));
    i.addProperty(xk::wrappedProperty("edgeInsetsMany", &M::edgeInsetsMany));
    i.addMethod("didTapBuyNowButton:", platform::bindMethod(&M::didTapBuyNowButton));
    qvAddCloneMethod<M>(i);
}

void describeQVLimitedTimeRewardCell(platform::ClassInfo& i) {
    using C = QVLimitedTimeRewardCell;
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, openButton);
    i.addMethod("didTapOpenButton:", platform::bindMethod(&C::didTapOpenButton));
}

void describeQVLimitedTimeRewardMenu(platform::ClassInfo& i) {
    using M = QVLimitedTimeRewardMenu;
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, infoLabel);
    qvAddCloneMethod<M>(i);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVLimitedItemMenu, XKDialog, describeQVLimitedItemMenu)
PLATFORM_CLASS_IMPL_WITH(QVLimitedTimeRewardCell, QVCollectionViewCell, describeQVLimitedTimeRewardCell)
PLATFORM_CLASS_IMPL_WITH(QVLimitedTimeRewardMenu, XKDialog, describeQVLimitedTimeRewardMenu)

// --- the limited item ------------------------------------------------------------------------------

std::shared_ptr<QVItemStaticObject> QVLimitedItemMenu::firstLimitedItemAvailableNow() {
    // Keeps the smallest end date seen so far. With ends 300, 200 and 200 in table order, the
    // second row replaces the first and the third changes nothing. Stays null when no limited item
    // is on offer.
    std::shared_ptr<QVItemStaticObject> first;
    for (const auto& item : XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemStaticObject>("where is_available = 1")) {
        // The query filters on is_available alone; whether the item is limited and inside its time
        // window is checked here, row by row.
        if (!item || !item->isLimited || !item->isLimitedItemAvailableNow()) continue;
        // Strictly earlier only: on equal ends the first in table order stays.
        if (!first || item->limitedTimeExpireDate() < first->limitedTimeExpireDate()) first = item;
    }
    return first;
}

// The id is the end date of the current offer rounded to a whole number, so 1000.4 gives "1000".
// It stays the same while that offer leads and changes once an offer with another end takes its
// place. Two offers ending at the same whole number share an id.
std::string QVLimitedItemMenu::eventId() {
    const auto item = firstLimitedItemAvailableNow();
    if (!item) return "none";
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", item->limitedTimeExpireDate());
    return text;
}

// Searches again instead of relying on an earlier eventId() call, so an offer that has run out in
// between opens nothing. The data passed in is ignored.
void QVLimitedItemMenu::showPopupWithData(const Value&) {
    if (const auto item = firstLimitedItemAvailableNow()) initWithItem(item)->show();
}

std::shared_ptr<QVLimitedItemMenu> QVLimitedItemMenu::initWithItem(const std::shared_ptr<QVItemStaticObject>& item) {
    auto menu = create();
    menu->itemStaticObject = item;
    std::weak_ptr<QVLimitedItemMenu> weak = menu;
    // The listener holds the menu weakly, so the closure does not keep a closed dialog alive; once
    // the menu is gone, the lock fails and the call does nothing. Events may arrive before the
    // view has loaded, which updateTimer() checks for.
    QVBroadcaster::sharedInstance().addEventListener(
        [weak](const std::shared_ptr<QVEvent>&) {
            if (auto m = weak.lock()) m->updateTimer();
        },
        menu, QVMsgPrePreRenderEvent::kType);
    return menu;
}

QVLimitedItemMenu::~QVLimitedItemMenu() {
    // Other holders can keep the collection view after the menu is gone, so both of its links back
    // to this object are cut first.
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

void QVLimitedItemMenu::loadLootItems() {
    // Without an item the list is empty, and cellForItem() then returns null for every path.
    items = itemStaticObject ? qvcrates::lootList(*itemStaticObject, true) : std::vector<std::shared_ptr<QVLootStaticObject>>{};
}

void QVLimitedItemMenu::updateTimer() {
    if (timeWidget && isViewLoaded() && itemStaticObject) timeWidget->setSeconds(wholeSeconds(itemStaticObject->limitedTimeLeft()));
}

void QVLimitedItemMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVLimitedItemMenu>();
    qvAdoptControls(*view(), self, {itemImageView, collectionView, buyNowButton, timeWidget, centerOfDialog});
    // The loot must be loaded before the block below: the inset depends on the item count, and
    // reloadData() leads to cells that read the same list.
    loadLootItems();
    if (collectionView) {
        // One item and two items have insets of their own; three or more share edgeInsetsMany, as
        // does an empty list.
        collectionView->setContentInset(items.size() == 1 ? edgeInsetsOne : items.size() == 2 ? edgeInsetsTwo : edgeInsetsMany);
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
    if (buyNowButton) buyNowButton->setPrice(static_cast<float>(itemStaticObject ? itemStaticObject->goldCost() : 0));
    if (itemImageView && itemStaticObject) itemImageView->setImagePath(itemStaticObject->imagePath());
    updateTimer();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVLimitedItemMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    // With three items, positions 0 to 2 pass, while -1 and 3 give null.
    if (!collectionView || path.item < 0 || static_cast<std::size_t>(path.item) >= items.size()) return nullptr;
    const auto& loot = items[static_cast<std::size_t>(path.item)];
    if (loot && loot->lootType == "commander_with_stats") {
        auto cell = std::dynamic_pointer_cast<QVCommanderLootCell>(collectionView->dequeueReusableCellWithClass(QVCommanderLootCell::staticClassInfo(), path));
        if (!cell) return nullptr;
        // A dequeued cell may already carry this configuration from earlier use, so it is applied
        // only when the name differs.
        if (cell->configurationName() != kCommanderCellConfiguration)
            if (auto c = XKConfiguration::configurationNamed(kCommanderCellConfiguration)) xkSetConfiguration(cell, c);
        // The loot id leads to a stats row, which supplies the tier, the minimum bonus points and
        // the level; the tag comes from the loot itself.
        if (const auto stats = XKStaticObject::lookupObjectById<QVCommanderWithStatsStaticObject>(loot->lootId))
            cell->setCommanderTier(stats->commanderTierStatStaticObject(), stats->bonusPointsMin, stats->level, loot->tag);
        else
            platform::logWarning("QVLimitedItemMenu: loot %d names no commander the game knows", loot->lootId);
        return cell;
    }
    // Loot of any other type, and a null entry too, gets the item cell.
    auto cell = collectionView->dequeueReusableCellWithClass(QVItemLootCell::staticClassInfo(), path);
    if (auto c = std::dynamic_pointer_cast<QVItemLootCell>(cell)) c->configureWithLootStaticObject(loot, 1);
    return cell;
}

void QVLimitedItemMenu::didTapBuyNowButton() {
    // One purchase per offer: a second tap before the answer sends nothing.
    if (waiting_ || !itemStaticObject) return;
    // Set before the command goes out, so an answer that came during the call would clear the flag
    // and not be overwritten afterwards. The button is not enabled again, since both answers close
    // the dialog.
    waiting_ = true;
    if (buyNowButton) buyNowButton->setEnabled(false);
    QVPurchaseItemCommand::purchaseItemWithDelegate(sharedAs<QVLimitedItemMenu>(), itemStaticObject->itemId, 1);
}

void QVLimitedItemMenu::displayFloatingDialog() {
    // The price is read from the item when the answer arrives, not stored when the button is
    // tapped. At 500 gold the event carries one entry with value 500; at 0 it still goes out, with
    // an empty list.
    const std::int32_t price = itemStaticObject ? itemStaticObject->goldCost() : 0;
    platform::Array entries;
    if (price > 0)
        entries.push_back(Value(platform::Dictionary{
            {"format", Value(1)}, {"image", Value(QVResourceTypes::resourceIconImageName(QVResourceType::Gold))}, {"value", Value(price)}}));
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(centerOfDialog, std::move(entries)));
}

void QVLimitedItemMenu::serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>& item) {
    // Holds the menu until the function ends, because hide() may release the last other reference
    // to it.
    auto self = sharedAs<QVLimitedItemMenu>();
    waiting_ = false;
    // Sent before hide(), while the dialog that contains centerOfDialog is still up.
    displayFloatingDialog();
    hide();
    // An answer without an item still counts as a purchase: the price has floated and the dialog
    // is closed, but there is nothing to offer for opening.
    if (!item) return;
    // Both kinds of crate and resource items lead straight to the open-now dialog; for other
    // categories the purchase ends here.
    const std::int32_t category = item->category();
    if (category == QVItemStaticObject::CommanderCrate || category == QVItemStaticObject::ItemCrate || category == QVItemStaticObject::Resource)
        QVOpenNowMenu::initWithItem(item)->show();
}

// The reason is not shown, and no price floats. The flag is cleared first, so no member is touched
// after hide().
void QVLimitedItemMenu::serviceDidFinishPurchaseItemWithError(const std::string&) {
    waiting_ = false;
    hide();
}

// --- the unfinished reward dialog ----------------------------------------------------------------

void QVLimitedTimeRewardCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVLimitedTimeRewardCell>(), {itemImageView, nameLabel, openButton});
}

void QVLimitedTimeRewardCell::setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item) {
    if (nameLabel) nameLabel->setTitle(item ? platform::uppercaseStringGetter(item->displayName) : std::string());
    if (itemImageView && item) itemImageView->setImagePath(item->imagePath());
}

void QVLimitedTimeRewardCell::didTapOpenButton() { platform::logInfo("Open"); }

// Cuts the same two links as the limited item dialog does, for the same reason.
QVLimitedTimeRewardMenu::~QVLimitedTimeRewardMenu() {
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

void QVLimitedTimeRewardMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVLimitedTimeRewardMenu>();
    qvAdoptControls(*view(), self, {collectionView, infoLabel});
    // Cleared first, so loading the view again does not add the row twice.
    items.clear();
    const auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemStaticObject>("");
    // Only the first row is kept; with no rows, or a null first one, the list stays empty.
    if (!rows.empty() && rows.front()) items.push_back(rows.front());
    if (collectionView) {
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
}

std::shared_ptr<platform::ui::CollectionViewCell> QVLimitedTimeRewardMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView || path.item < 0 || static_cast<std::size_t>(path.item) >= items.size()) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVLimitedTimeRewardCell::staticClassInfo(), path);
    if (auto c = std::dynamic_pointer_cast<QVLimitedTimeRewardCell>(cell)) c->setItemStaticObject(items[static_cast<std::size_t>(path.item)]);
    return cell;
}

void qvRegisterLimitedItemMenus() {
    static std::once_flag once;
    // The class registrations run once per process, however often this function is called, with
    // the crate menus registered ahead of the three classes here.
    std::call_once(once, [] {
        qvRegisterCrateMenus();
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVLimitedItemMenu::staticClassInfo(), &QVLimitedTimeRewardCell::staticClassInfo(),
                                                &QVLimitedTimeRewardMenu::staticClassInfo()})
            r.registerClass(*info);
    });
    // Stands outside the once block, so it runs on each call. Only the limited item dialog is
    // registered as a popup.
    QVPopupManager::registerPopupClass({"QVLimitedItemMenu", QVLimitedItemMenu::kPopupName, &QVLimitedItemMenu::showPopupWithData,
                                        &QVLimitedItemMenu::eventId, &QVLimitedItemMenu::shouldShowLoginPopup});
}
