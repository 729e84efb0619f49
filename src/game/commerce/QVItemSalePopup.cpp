/*
 * Offers the items currently on sale in a start-up dialog. The popup manager calls the static
 * functions registered at the end of the file: one says whether there is anything to show, one
 * gives the id of the current offer, one builds the dialog. Each of them runs the item query anew,
 * so their answers follow the clock rather than a stored list. The dialog then keeps its own fixed
 * list, sorted by sale end, which feeds the collection view, the countdown and the store button.
 * The countdown and the store button use the front item alone, so the order of that list matters.
 */
#include "game/commerce/QVItemSalePopup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "game/commerce/QVCrateMenus.h"
#include "game/commerce/QVItemStore.h"
#include "game/core/QVShellEvents.h"
#include "game/data/QVItemStaticObject.h"
#include "game/hud/QVHUDPanels.h"
#include "game/menus/QVMenuSupport.h"
#include "game/records/QVItem.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVPopupManager.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/XKStaticObject.h"

using platform::Value;

namespace {

// The shift is measured from the view's own place and replaces the former one, so filling a reused
// cell again doesn't push its views further aside. A missing view is skipped.
void moveBy(const std::shared_ptr<platform::ui::View>& v, double dx) {
    if (v) v->setTransform(platform::ui::AffineTransform::translation(dx, 0));
}

// Whole seconds for the countdown, held in range.
std::int32_t wholeSeconds(double seconds) { return static_cast<std::int32_t>(std::clamp(seconds, 0.0, 2147483647.0)); }

void describeQVItemSaleCell(platform::ClassInfo& i) {
    using C = QVItemSaleCell;
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, itemNameLabel);
    XK_PROPERTY(i, C, itemDescriptionLabel);
    XK_PROPERTY(i, C, itemCostLabel);
    XK_PROPERTY(i, C, itemSaleCostLabel);
    XK_PROPERTY(i, C, itemQuantityLabel);
    XK_PROPERTY(i, C, itemQuantityBackground);
    XK_PROPERTY(i, C, itemInfoButton);
    XK_PROPERTY(i, C, saleBackground);
    XK_PROPERTY(i, C, saleLabel);
    XK_PROPERTY(i, C, goldImage);
    XK_PROPERTY(i, C, saleStrikeImage);
    XK_PROPERTY(i, C, saleStrikeWideImage);
    // The trailing colon belongs to the name under which the action is registered; a changed
    // method needs this string kept in step with whatever refers to it.
    i.addMethod("didTapItemInfoButton:", platform::bindMethod(&C::didTapItemInfoButton));
}

void describeQVItemSalePopup(platform::ClassInfo& i) {
    using P = QVItemSalePopup;
    XK_PROPERTY(i, P, collectionView);
    XK_PROPERTY(i, P, timeWidget);
    XK_PROPERTY(i, P, goToStoreButton);
    i.addProperty(xk::wrappedProperty("edgeInsetsOne", &P::edgeInsetsOne));
    i.addProperty(xk::wrappedProperty("edgeInsetsTwo", &P::edgeInsetsTwo));
    i.addProperty(xk::wrappedProperty("edgeInsetsMany", &P::edgeInsetsMany));
    i.addMethod("didTapGoToStoreButton:", platform::bindMethod(&P::didTapGoToStoreButton));
    qvAddCloneMethod<P>(i);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVItemSaleCell, QVCollectionViewCell, describeQVItemSaleCell)
PLATFORM_CLASS_IMPL_WITH(QVItemSalePopup, XKDialog, describeQVItemSalePopup)

// --- cell ----------------------------------------------------------------------------------------

void QVItemSaleCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVItemSaleCell>(),
                    {itemImageView, saleBackground, itemQuantityBackground, goldImage, itemNameLabel, itemDescriptionLabel, itemCostLabel,
                     itemSaleCostLabel, saleStrikeImage, saleStrikeWideImage, itemQuantityLabel, saleLabel, itemInfoButton});
}

// Fills the cell for an item taken to be on sale: the sale look is applied without asking
// isOnSaleNow, as the popup's list was already picked by it. With no item it returns before
// touching the controls, which keep their former contents, while a tap on the info button then
// does nothing.
void QVItemSaleCell::setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item) {
    item_ = item;
    if (!item_) return;
    // Data texts are values, never formats.
    if (itemNameLabel) itemNameLabel->setTitle(platform::uppercaseStringGetter(item_->displayName));
    if (itemDescriptionLabel) itemDescriptionLabel->setTitle(item_->itemDescription());
    const std::int32_t base = item_->baseGoldCost, price = item_->goldCost();
    if (itemCostLabel) itemCostLabel->setTitle(std::to_string(base));
    if (itemSaleCostLabel) itemSaleCostLabel->setTitle(std::to_string(price));

    // Only the two kinds of crate have contents to list. The same flag picks the narrow or the
    // wide name label, so the button and the name's width must change together.
    const bool info = item_->isItemCrate() || item_->type == QVItemStaticObject::stringFromCategory(QVItemStaticObject::CommanderCrate);
    setShown(itemInfoButton, info);
    if (itemNameLabel) xkApplyString(itemNameLabel, info ? kNameNarrow : kNameWide);

    const auto held = qvcrates::heldItem(item_->itemId);
    // An item the player doesn't hold counts as 0. The label then reads "x0", and the badge behind
    // it is hidden.
    const std::int32_t quantity = held ? held->quantity : 0;
    if (itemQuantityLabel) itemQuantityLabel->setTitle("x" + std::to_string(quantity));
    setShown(itemQuantityBackground, quantity > 0);
    if (itemImageView) itemImageView->setImagePath(item_->imagePath());

    // The sale's look: the old price moved aside and struck through, the new one shown.
    moveBy(goldImage, -40);
    moveBy(itemCostLabel, -40);
    // Clears the shift of 5 that an earlier item may have left on this reused cell; the switch
    // below sets it again for one case only.
    moveBy(saleStrikeWideImage, 0);
    setShown(itemSaleCostLabel, true);
    setShown(saleStrikeImage, false);
    setShown(saleStrikeWideImage, false);
    switch (qvitemstore::strikeFor(price)) {
        case qvitemstore::Strike::WideShifted:
            moveBy(saleStrikeWideImage, 5);
            setShown(saleStrikeWideImage, true);
            break;
        case qvitemstore::Strike::Wide: setShown(saleStrikeWideImage, true); break;
        case qvitemstore::Strike::Narrow: setShown(saleStrikeImage, true); break;
    }
    setShown(saleBackground, true);
    setShown(saleLabel, true);
    // The share is a whole percentage rounded down: a base of 200 sold at 150 shows 25, a base of
    // 300 sold at 200 shows 33.
    if (saleLabel) saleLabel->setTitleParameter1(Value(qvitemstore::salePercent(base, price)));
}

void QVItemSaleCell::didTapItemInfoButton() {
    platform::logInfo("didTapItemInfoButton");
    if (!item_) return;
    // Commander crates are tested first and get their own menu; whatever else has an info button
    // goes to the item crate menu.
    if (item_->type == QVItemStaticObject::stringFromCategory(QVItemStaticObject::CommanderCrate))
        QVCommanderCrateInfoMenu::initWithItem(item_, kit::translateString("AVAILABLE COMMANDERS"), nullptr, true)->show();
    else
        QVItemCrateInfoMenu::initWithItem(item_)->show();
}

// --- popup ---------------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVItemStaticObject>> QVItemSalePopup::itemsOnSaleInOrderOfExpireTime() {
    std::vector<std::shared_ptr<QVItemStaticObject>> found;
    for (const auto& item : XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemStaticObject>("where is_available = 1")) {
        if (!item || !item->isOnSaleNow()) continue;
        found.push_back(item);
        // Only the first ones found are weighed, whatever the later ones' ends.
        if (found.size() == kMaxItems) break;
    }
    // Puts the sale that ends soonest at the front, where the countdown and the event id look for
    // it: ends of 300, 100 and 200 become 100, 200, 300. The stable sort leaves sales with the
    // same end in table order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a->saleTimeExpireDate() < b->saleTimeExpireDate(); });
    return found;
}

bool QVItemSalePopup::shouldShowLoginPopup() { return !itemsOnSaleInOrderOfExpireTime().empty(); }

// The id is the end time of the front sale, so it stays the same while that sale leads the list
// and changes when another end time comes first. The format writes the number without fraction or
// exponent, so 1500.0 gives "1500". With nothing on sale the id is "none".
std::string QVItemSalePopup::eventId() {
    const auto items = itemsOnSaleInOrderOfExpireTime();
    if (items.empty()) return "none";
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", items.front()->saleTimeExpireDate());
    return text;
}

void QVItemSalePopup::showPopupWithData(const Value&) {
    // The list is fetched again because a sale may have ended since shouldShowLoginPopup was
    // asked; if none is left, no dialog is opened.
    auto items = itemsOnSaleInOrderOfExpireTime();
    if (!items.empty()) initWithItems(std::move(items))->show();
}

std::shared_ptr<QVItemSalePopup> QVItemSalePopup::initWithItems(std::vector<std::shared_ptr<QVItemStaticObject>> list) {
    auto popup = create();
    // Null entries go first, since the number of items picks the insets and the front item is used
    // without a further test of its own contents. The order of the others is kept, so the caller
    // must pass them sorted by sale end.
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    popup->items = std::move(list);
    // The frame callback holds the popup weakly, so the callback itself doesn't keep a closed
    // popup alive, and a frame event that comes after its end does nothing.
    std::weak_ptr<QVItemSalePopup> weak = popup;
    QVBroadcaster::sharedInstance().addEventListener(
        [weak](const std::shared_ptr<QVEvent>&) {
            if (auto p = weak.lock()) p->updateTimer();
        },
        popup, QVMsgPrePreRenderEvent::kType);
    return popup;
}

// The collection view is shared and may outlive the popup, so it is told to drop the popup as data
// source and delegate.
QVItemSalePopup::~QVItemSalePopup() {
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

std::shared_ptr<QVItemStaticObject> QVItemSalePopup::firstItem() const { return items.empty() ? nullptr : items.front(); }

void QVItemSalePopup::updateTimer() {
    const auto first = firstItem();
    // Frame events start when the popup is created, which can be before its view is loaded, hence
    // the test. A sale that has run out gives a negative time left, which wholeSeconds holds at 0.
    if (timeWidget && isViewLoaded() && first) timeWidget->setSeconds(wholeSeconds(first->saleTimeLeft()));
}

void QVItemSalePopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVItemSalePopup>();
    qvAdoptControls(*view(), self, {collectionView, timeWidget, goToStoreButton});
    if (collectionView) {
        // The insets depend on how many cells there are: one and two have their own, and other
        // counts share the third. They are chosen once, as the list isn't reloaded while the
        // dialog is open.
        collectionView->setContentInset(items.size() == 1 ? edgeInsetsOne : items.size() == 2 ? edgeInsetsTwo : edgeInsetsMany);
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
    // Sets the countdown at once, so it doesn't wait for the next frame event.
    updateTimer();
}

void QVItemSalePopup::didTapGoToStoreButton() {
    const auto first = firstItem();
    if (!first) return;
    // Keeps the popup alive to the end of this function, in case hide() drops the last other
    // reference to it.
    auto self = sharedAs<QVItemSalePopup>();
    hide();
    auto store = QVItemStoreMenu::initWithInitialCategory(first->storeCategory);
    store->show();
    // The store's scrollToItemId searches the items of its current tab, so the store is first
    // opened on the category of this item.
    store->scrollToItemId(first->objectID, true, false);
}

std::shared_ptr<platform::ui::CollectionViewCell> QVItemSalePopup::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    // A path outside the list gets no cell. The sign is tested before the cast, which would turn a
    // negative number into a huge index.
    if (!collectionView || path.item < 0 || static_cast<std::size_t>(path.item) >= items.size()) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVItemSaleCell::staticClassInfo(), path);
    if (auto c = std::dynamic_pointer_cast<QVItemSaleCell>(cell)) c->setItemStaticObject(items[static_cast<std::size_t>(path.item)]);
    return cell;
}

void qvRegisterItemSalePopup() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The item store is registered first, because the popup's button opens it. That function
        // guards its own class registrations, so it doesn't matter if it has run before.
        qvRegisterItemStore();
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(QVItemSaleCell::staticClassInfo());
        r.registerClass(QVItemSalePopup::staticClassInfo());
    });
    QVPopupManager::registerPopupClass({"QVItemSalePopup", QVItemSalePopup::kPopupName, &QVItemSalePopup::showPopupWithData,
                                        &QVItemSalePopup::eventId, &QVItemSalePopup::shouldShowLoginPopup});
}
