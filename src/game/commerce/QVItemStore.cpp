/*
 * Sells items for gold, from the list of offers to the answer to a purchase. Rows of the item
 * table are filtered into one list per category, and the store menu shows the list of the selected
 * tab through reusable cells. Tapping a cell opens the purchase menu if the player can pay for at
 * least one piece, and an error popup otherwise. The purchase menu limits its slider by the same
 * arithmetic, sends one request at a time and, on success, offers to open or use what was bought.
 * The lists are rebuilt when the player's items change, while the gold display is refreshed on
 * frame events.
 */
#include "game/commerce/QVItemStore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "game/commerce/QVCrateMenus.h"
#include "game/commerce/QVGuildStore.h"
#include "game/commerce/QVInventory.h"
#include "game/commerce/QVOpenNowMenu.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/hud/QVHUDStack.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVBoostMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/records/QVItem.h"
#include "game/records/QVResourceTypes.h"
#include "game/reports/QVBattleReportDetailsCells.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVSlider.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"
#include "platform/ui/Control.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/XKDatabase.h"

using platform::Value;

namespace {

template <class T>
std::shared_ptr<T> objectArg(const std::vector<Value>& a, std::size_t i) {
    // A missing argument, one that isn't an object and an object of another type all give null, so
    // callers have a single case to test.
    return i < a.size() && a[i].isObject() ? std::dynamic_pointer_cast<T>(a[i].object()) : nullptr;
}

// Empty parts are kept, so positions stay fixed: "a//b" gives "a", "" and "b". The result has at
// least one part, as a text without a slash comes back whole.
std::vector<std::string> splitAtSlash(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('/', from)) != std::string::npos; from = at + 1) parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// An item without a held row counts as 0, so the cells and the purchase menu needn't test for
// null.
std::int32_t heldQuantity(std::int32_t itemType) {
    const auto held = qvcrates::heldItem(itemType);
    return held ? held->quantity : 0;
}

void describeQVItemStoreCategoryButton(platform::ClassInfo& i) { XK_PROPERTY(i, QVItemStoreCategoryButton, category); }

void describeQVItemStoreCell(platform::ClassInfo& i) {
    using C = QVItemStoreCell;
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, itemQuantityBackground);
    XK_PROPERTY(i, C, goldImage);
    XK_PROPERTY(i, C, saleStrikeImage);
    XK_PROPERTY(i, C, saleStrikeWideImage);
    XK_PROPERTY(i, C, saleBackground);
    XK_PROPERTY(i, C, limitedSaleBackground);
    XK_PROPERTY(i, C, itemNameLabel);
    XK_PROPERTY(i, C, itemDescriptionLabel);
    XK_PROPERTY(i, C, itemCostLabel);
    XK_PROPERTY(i, C, itemSaleCostLabel);
    XK_PROPERTY(i, C, itemQuantityLabel);
    XK_PROPERTY(i, C, limitedLabel);
    XK_PROPERTY(i, C, saleLabel);
    XK_PROPERTY(i, C, itemInfoButton);
    i.addProperty(xk::makeWrappedProperty<C, XKGraphicLocation>(
        "nameLocation", [](C& c, const XKGraphicLocation& l) { c.nameLocation = l; }, [](const C& c) { return c.nameLocation; }));
    i.addProperty(xk::makeWrappedProperty<C, XKGraphicLocation>(
        "nameLocationOffset", [](C& c, const XKGraphicLocation& l) { c.nameLocationOffset = l; }, [](const C& c) { return c.nameLocationOffset; }));
    i.addMethod("didTapItemInfoButton:", platform::bindMethod(&C::didTapItemInfoButton));
}

void describeQVItemStoreMenu(platform::ClassInfo& i) {
    using M = QVItemStoreMenu;
    // The tabs are described from the same category list that categories() returns, so the two
    // can't drift apart.
    qvDescribeCategoryStoreMenu<M>(i, QVItemStaticObject::getStoreCategories());
    XK_PROPERTY(i, M, goldWidget);
    XK_PROPERTY(i, M, inventoryButton);
    i.addMethod("scrollToItemId:animated:delayed:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        auto* m = dynamic_cast<M*>(&self);
        // The item id must be given and be a number, or the call does nothing. The two flags may
        // be left out and then count as false; the size is tested before each one is read.
        if (m && !a.empty() && a[0].isNumber())
            m->scrollToItemId(platform::clampToInt32(a[0].intValue()), a.size() > 1 && a[1].boolValue(), a.size() > 2 && a[2].boolValue());
        return {};
    });
    i.addMethod("didTapInventoryButton:", platform::bindMethod(&M::didTapInventoryButton));
}

void describeQVItemPurchaseMenu(platform::ClassInfo& i) {
    using M = QVItemPurchaseMenu;
    XK_PROPERTY(i, M, itemImageView);
    XK_PROPERTY(i, M, itemNameLabel);
    XK_PROPERTY(i, M, costsLabel);
    XK_PROPERTY(i, M, amountLabel);
    XK_PROPERTY(i, M, numOwnedLabel);
    XK_PROPERTY(i, M, amountSlider);
    XK_PROPERTY(i, M, purchaseButton);
    XK_PROPERTY(i, M, centerOfDialog);
    // Does what the C++ factory does for callers that go by name: it only stores the item, which
    // viewDidLoad reads later. A wrong argument leaves the menu without an item.
    i.addMethod("initWithItemStaticObject:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        if (auto* m = dynamic_cast<M*>(&self)) m->itemStaticObject = objectArg<QVItemStaticObject>(a, 0);
        return {};
    });
    // viewDidLoad gives the slider this very string as its action, so the two must be changed
    // together.
    i.addMethod("onAmountChanged:", platform::bindMethod(&M::onAmountChanged));
    i.addMethod("didTapPurchaseButton:", platform::bindMethod(&M::didTapPurchaseButton));
    qvAddCloneMethod<M>(i);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVItemStoreCategoryButton, QVButton, describeQVItemStoreCategoryButton)
PLATFORM_CLASS_IMPL_WITH(QVItemStoreCell, QVCollectionViewCell, describeQVItemStoreCell)
PLATFORM_CLASS_IMPL_WITH(QVItemStoreMenu, XKDialog, describeQVItemStoreMenu)
PLATFORM_CLASS_IMPL_WITH(QVItemPurchaseMenu, XKDialog, describeQVItemPurchaseMenu)

// --- arithmetic ----------------------------------------------------------------------------------

std::int32_t qvitemstore::affordableCount(std::int64_t gold, std::int64_t price) {
    // Keeps the division below from dividing by zero. It also makes an item without a price count
    // as not affordable, which selectItem and the slider rely on.
    if (price <= 0 || gold <= 0) return 0;
    // The integer division drops the remainder: 250 gold at a price of 100 gives 2. Float can't
    // hold every whole number above 16777216, so huge counts may be rounded; the uses below don't
    // notice, as one asks for at least 1 and the other stops at 100.
    const float pieces = std::floor(static_cast<float>(gold / price));
    return platform::saturatingInt32(static_cast<double>(pieces));
}

// One purchase is limited to 100 pieces: 1000 gold at a price of 150 gives 6, while 1000 gold at a
// price of 2 would pay for 500 and gives 100.
std::int32_t qvitemstore::sliderMaximum(std::int64_t gold, std::int64_t price) { return std::min(100, affordableCount(gold, price)); }

std::int32_t qvitemstore::salePercent(std::int32_t basePrice, std::int32_t salePrice) {
    if (basePrice <= 0) return 0;
    // The share taken off the base price: a base of 300 sold at 200 gives 0.333, which is rounded
    // down to 33 percent. A base of 0 or less is caught above, as it would be the divisor. A price
    // above the base gives a negative percentage.
    const float share = (static_cast<float>(basePrice) - static_cast<float>(salePrice)) / static_cast<float>(basePrice);
    return platform::saturatingInt32(static_cast<double>(std::floor(share * 100.0f)));
}

// The result depends only on the price passed in: 1200 gives WideShifted, 250 gives Wide and 40
// gives Narrow. The larger bound has to be tested first, since a price of 1000 or more passes the
// second test too.
qvitemstore::Strike qvitemstore::strikeFor(std::int32_t salePrice) {
    if (salePrice >= 1000) return Strike::WideShifted;
    if (salePrice >= 100) return Strike::Wide;
    return Strike::Narrow;
}

std::int64_t qvitemstore::totalCost(std::int64_t price, std::int64_t quantity) {
    // The product is estimated as a double first, because overflow in the signed 64-bit
    // multiplication would be undefined behaviour. The bounds lie a little inside the 64-bit range
    // of about 9.22e18, which leaves room for the rounding of the estimate. A price of 5000000000
    // times 2000000000 would be 1e19 and gives the largest value instead.
    const double total = static_cast<double>(price) * static_cast<double>(quantity);
    if (total >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (total <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return price * quantity;
}

std::string qvitemstore::costText(std::int64_t price, std::int64_t quantity) {
    // The text is held to the 32-bit range: 7 pieces at 300 read "2100", and a total beyond the
    // range reads "2147483647". The floating overlay gets the total without this limit.
    return std::to_string(platform::clampToInt32(totalCost(price, quantity)));
}

std::string qvitemstore::amountText(std::int32_t quantity) {
    char text[32];
    // The precision pads with zeros to at least three digits: 7 becomes "007" and 100 stays "100".
    // Longer numbers aren't cut.
    std::snprintf(text, sizeof text, "%.3d", quantity);
    return text;
}

std::string qvitemstore::tabAction(const std::string& category) { return qvcategorystore::tabAction(category); }

std::map<std::string, std::vector<std::shared_ptr<QVItemStaticObject>>> qvitemstore::storeLists(
    const std::vector<std::shared_ptr<QVItemStaticObject>>& rows) {
    // A list comes into being with its first item, so a category with nothing to sell has no entry
    // at all. Within each list the rows keep the order they came in, which is how the query's
    // display order reaches the screen.
    std::map<std::string, std::vector<std::shared_ptr<QVItemStaticObject>>> lists;
    for (const auto& item : rows) {
        if (!item) continue;
        // The time limits are weighed when the lists are built, not while they are shown. An offer
        // that runs out stays listed until createStore runs again.
        if (item->isLimited && !item->isLimitedItemAvailableNow()) continue;
        if (item->isExpired()) continue;
        // Nothing divides by a price of none: such an item is not sold here.
        if (item->goldCost() <= 0) {
            platform::logInfo("QVItemStoreMenu: item %d (%s) has no gold price; not offered", item->itemId, item->name.c_str());
            continue;
        }
        lists[item->storeCategory].push_back(item);
        // A special item is listed twice, under its own category and under "special"; both entries
        // point to the same object.
        if (item->isSpecial) lists["special"].push_back(item);
    }
    return lists;
}

// --- cell ----------------------------------------------------------------------------------------

void QVItemStoreCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVItemStoreCell>(),
                    {itemImageView, saleBackground, limitedSaleBackground, itemQuantityBackground, goldImage, itemNameLabel, itemDescriptionLabel,
                     itemCostLabel, itemSaleCostLabel, saleStrikeImage, saleStrikeWideImage, itemQuantityLabel, limitedLabel, saleLabel,
                     itemInfoButton});
}

std::string QVItemStoreCell::name() const { return item_ ? item_->nonlocalizedName() : std::string(); }

// The info button opens a list of contents, so only the two kinds of crate have one. An empty cell
// has none.
bool QVItemStoreCell::showsInfoButton() const {
    return item_ && (item_->isItemCrate() || item_->type == QVItemStaticObject::stringFromCategory(QVItemStaticObject::CommanderCrate));
}

void QVItemStoreCell::setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item) {
    // The item is stored before the early return, so an emptied cell has no name and ignores the
    // info button, though its controls still show the former item.
    item_ = item;
    if (!item_) return;
    // Data texts are values: a name never reads as a format.
    if (itemNameLabel) itemNameLabel->setTitle(platform::uppercaseStringGetter(item_->displayName));
    if (itemDescriptionLabel) itemDescriptionLabel->setTitle(item_->itemDescription());
    const std::int32_t base = item_->baseGoldCost, price = item_->goldCost();
    if (itemCostLabel) itemCostLabel->setTitle(std::to_string(base));
    if (itemSaleCostLabel) itemSaleCostLabel->setTitle(std::to_string(price));

    const bool info = showsInfoButton();
    setShown(itemInfoButton, info);
    // The name moves to its offset place whenever the info button is shown; both follow the same
    // flag.
    if (itemNameLabel) itemNameLabel->setLocation(info ? nameLocationOffset : nameLocation);

    const std::int32_t held = heldQuantity(item_->itemId);
    if (itemQuantityLabel) itemQuantityLabel->setTitle("x" + std::to_string(held));
    setShown(itemQuantityBackground, held > 0);
    if (itemImageView) itemImageView->setImagePath(item_->imagePath());

    // A reused cell starts from the plain look.
    for (const std::shared_ptr<platform::ui::View>& v : {std::shared_ptr<platform::ui::View>(goldImage), std::shared_ptr<platform::ui::View>(itemCostLabel),
                                                         std::shared_ptr<platform::ui::View>(saleStrikeWideImage)})
        if (v) v->setTransform(platform::ui::AffineTransform::translation(0, 0));
    // Whatever a sale or a limited offer can show is hidden here, and the branches below show just
    // what fits this item. A control added to one of those branches has to be hidden here too, or
    // it stays on when the cell is reused.
    for (const std::shared_ptr<platform::ui::View>& v :
         {std::shared_ptr<platform::ui::View>(itemSaleCostLabel), std::shared_ptr<platform::ui::View>(saleStrikeImage),
          std::shared_ptr<platform::ui::View>(saleStrikeWideImage), std::shared_ptr<platform::ui::View>(limitedSaleBackground),
          std::shared_ptr<platform::ui::View>(saleBackground)})
        setShown(v, false);
    // The badges hold their texts; the percentage is another item's until set again.
    if (saleLabel) saleLabel->setTitle("");

    // A sale takes precedence: an item that is both limited and on sale gets the sale look, and
    // the limited background stays hidden.
    if (item_->isOnSaleNow()) {
        setShown(saleBackground, true);
        setShown(itemSaleCostLabel, true);
        for (const std::shared_ptr<platform::ui::View>& v : {std::shared_ptr<platform::ui::View>(goldImage), std::shared_ptr<platform::ui::View>(itemCostLabel)})
            if (v) v->setTransform(platform::ui::AffineTransform::translation(-40, 0));
        switch (qvitemstore::strikeFor(price)) {
            case qvitemstore::Strike::WideShifted:
                if (saleStrikeWideImage) saleStrikeWideImage->setTransform(platform::ui::AffineTransform::translation(5, 0));
                setShown(saleStrikeWideImage, true);
                break;
            case qvitemstore::Strike::Wide: setShown(saleStrikeWideImage, true); break;
            case qvitemstore::Strike::Narrow: setShown(saleStrikeImage, true); break;
        }
        // Replaces the empty title set above. A base of 200 sold at 150 gives 25.
        if (saleLabel) saleLabel->setTitleParameter1(Value(qvitemstore::salePercent(base, price)));
    } else if (item_->isLimited) {
        setShown(limitedSaleBackground, true);
    }
}

void QVItemStoreCell::didTapItemInfoButton() {
    platform::logInfo("didTapItemInfoButton");
    if (!item_) return;
    if (item_->isCommanderCrate())
        QVCommanderCrateInfoMenu::initWithItem(item_, kit::translateString("AVAILABLE COMMANDERS"), nullptr, true)->show();
    else
        QVItemCrateInfoMenu::initWithItem(item_)->show();
}

// --- store ---------------------------------------------------------------------------------------

std::shared_ptr<QVItemStoreMenu> QVItemStoreMenu::initWithInitialCategory(const std::string& category) {
    auto menu = create();
    menu->setInitialCategory(category);
    return menu;
}

void QVItemStoreMenu::setInitialCategory(const std::string& category) {
    // The category is stored on each call, but the set-up behind it runs once. It takes effect
    // when viewDidLoad selects the tab.
    initialCategory = category;
    setUp();
}

void QVItemStoreMenu::setUp() {
    // setUp is called both from setInitialCategory and from viewDidLoad. Without this test the
    // second call would add the delegate and the frame listener again.
    if (frameListener_) return;
    auto self = sharedAs<QVItemStoreMenu>();
    createStore();
    if (const auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(self);
    // The number itself has no meaning. The pointer marks the set-up as done and is handed to the
    // broadcaster along with the listener.
    frameListener_ = std::make_shared<int>(0);
    // The callback holds the menu weakly, so it doesn't keep a closed store alive.
    std::weak_ptr<QVItemStoreMenu> weak = self;
    QVBroadcaster::sharedInstance().addEventListener(
        [weak](const std::shared_ptr<QVEvent>& e) {
            if (auto s = weak.lock(); s && e) s->onPreRender(*e);
        },
        frameListener_, QVMsgPreRenderEvent::kType);
}

void QVItemStoreMenu::createStore() {
    // Replaces the whole map, so items put in by addItemToCategory are lost at the next rebuild.
    // The query does the sorting; storeLists only filters and keeps the order.
    itemsPerCategory = qvitemstore::storeLists(XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemStaticObject>(
        "where in_store = 1 order by display_order asc"));
    numberCategories();
}

void QVItemStoreMenu::addItemToCategory(const std::shared_ptr<QVItemStaticObject>& item, const std::string& category) {
    if (item) itemsPerCategory[category].push_back(item);
}

std::vector<std::string> QVItemStoreMenu::categories() const { return QVItemStaticObject::getStoreCategories(); }

void QVItemStoreMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    // Covers a menu that was created without the factory and so has no lists yet. After the
    // factory this call returns at once.
    setUp();
    auto self = sharedAs<QVItemStoreMenu>();
    qvAdoptControls(*view(), self, {buttonBar, goldWidget, collectionView, inventoryButton});
    loadTabs();
    if (goldWidget) goldWidget->setTitle(QVUtilsCommon::goldAsString());
    // Comes last, when the lists are filled, the controls adopted and the tabs loaded.
    selectCategory(initialCategory);
}

void QVItemStoreMenu::scrollToItemId(std::int32_t itemId, bool animated, bool /*delayed*/) {
    // Searches only the items of the current tab, so the right category has to be selected before
    // this is called. The delay flag is accepted but has no effect here.
    scrollToItemAtIndex(qvitemstore::positionOf(currentItems(), [itemId](const QVItemStaticObject& i) { return i.objectID == itemId; }), animated);
}

void QVItemStoreMenu::didTapInventoryButton() {
    platform::logInfo("didTapInventoryButton");
    // Keeps the menu alive until the function ends, even if hide() drops the last other reference.
    auto self = sharedAs<QVItemStoreMenu>();
    QVInventoryMenu::init()->show();
    hide();
}

void QVItemStoreMenu::onPreRender(QVEvent&) {
    // The amount is read anew at each pre-render event, so a change of gold shows up without a
    // notice of its own.
    if (goldWidget) goldWidget->setTitle(QVUtilsCommon::goldAsString());
}

void QVItemStoreMenu::itemsChanged(const platform::Dictionary&) {
    // The cells show how many of each item the player holds, so a change of items needs them
    // refilled. The lists are rebuilt first, as reloadData is to work from the new ones; this also
    // drops offers that have run out meanwhile.
    createStore();
    reloadData();
}

void QVItemStoreMenu::collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    const auto& items = currentItems();
    // A path that doesn't fit the current list is ignored. The sign is tested before the cast to
    // an unsigned index.
    if (path.item < 0 || static_cast<std::size_t>(path.item) >= items.size()) return;
    selectItem(items[static_cast<std::size_t>(path.item)]);
}

void QVItemStoreMenu::selectItem(const std::shared_ptr<QVItemStaticObject>& item) {
    if (!item) return;
    // The purchase menu opens only if the gold pays for one piece: with 99 gold and a price of 100
    // the count is 0 and the error popup comes up. A price of 0 or less also counts as 0 and ends
    // there.
    if (qvitemstore::affordableCount(QVUtilsCommon::gold(), item->goldCost()) >= 1) {
        auto purchase = QVItemPurchaseMenu::initWithItemStaticObject(item);
        purchase->setParentDialog(sharedAs<XKDialog>());
        purchase->show();
    } else {
        QVErrorPopup::createWithErrorString("NOT_ENOUGH_GOLD")->show();
    }
}

// Opens a new store at the item an error popup's action names. The text is split at slashes: the
// second part is the category and the third the item's name, while the first isn't read. An action
// with fewer than three parts does nothing.
void QVItemStoreMenu::handleErrorPopupAction(const std::string& action) {
    const std::vector<std::string> parts = splitAtSlash(action);
    if (parts.size() < 3) return;
    auto store = init();
    store->show();
    // The tab is selected before the scroll, which looks only through the current tab. If no row
    // has the name, the store just stays open on that category.
    store->selectCategory(parts[1]);
    // The name is quoted as a value, never spliced into the query.
    const auto items = XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemStaticObject>("where name = " + xkSqlQuoted(parts[2]));
    if (!items.empty()) store->scrollToItemId(items.front()->itemId, true, false);
}

// --- purchase ------------------------------------------------------------------------------------

std::shared_ptr<QVItemPurchaseMenu> QVItemPurchaseMenu::initWithItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item) {
    auto menu = create();
    // The item has to be in place before the view loads, since viewDidLoad takes the price, the
    // name and the image from it.
    menu->itemStaticObject = item;
    return menu;
}

void QVItemPurchaseMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVItemPurchaseMenu>();
    qvAdoptControls(*view(), self, {itemImageView, itemNameLabel, costsLabel, amountLabel, numOwnedLabel, amountSlider, purchaseButton, centerOfDialog});
    if (amountSlider) {
        amountSlider->addTarget(self, "onAmountChanged:", platform::ui::kControlEventValueChanged);
        // The top of the slider is fixed from the gold held at this moment and isn't raised or
        // lowered while the menu is open. Without an item it is 0.
        const std::int32_t top = itemStaticObject ? qvitemstore::sliderMaximum(QVUtilsCommon::gold(), itemStaticObject->goldCost()) : 0;
        amountSlider->setMinimumValue(1);
        amountSlider->setMaximumValue(static_cast<float>(top));
    }
    if (numOwnedLabel) numOwnedLabel->setTitleParameter1(Value(itemStaticObject ? heldQuantity(itemStaticObject->itemId) : 0));
    if (itemStaticObject) {
        if (itemNameLabel) itemNameLabel->setTitle(itemStaticObject->displayName);
        if (itemImageView) itemImageView->setImagePath(itemStaticObject->imagePath());
    }
    // Called after the slider has its range, so the cost, the amount and the button match its
    // starting value before the player moves it.
    updateLabel();
}

std::int32_t QVItemPurchaseMenu::selectedQuantity() const {
    // The slider moves through fractions, and only whole pieces count: 3.7 gives 3. Without a
    // slider the quantity is 0, which keeps the purchase button disabled.
    return amountSlider ? platform::saturatingInt32(std::floor(static_cast<double>(amountSlider->value()))) : 0;
}

void QVItemPurchaseMenu::updateLabel() {
    // With the slider at 3.7 and a price of 150, the cost reads "450" and the amount "003".
    const std::int32_t n = selectedQuantity();
    const std::int32_t price = itemStaticObject ? itemStaticObject->goldCost() : 0;
    if (costsLabel) costsLabel->setTitle(qvitemstore::costText(price, n));
    if (amountLabel) amountLabel->setTitle(qvitemstore::amountText(n));
    // Held off while a purchase is on its way: one request per purchase.
    if (purchaseButton) purchaseButton->setEnabled(n > 0 && !waiting_);
}

void QVItemPurchaseMenu::didTapPurchaseButton() {
    // The flag is tested here as well as in updateLabel, so a tap that still gets through while a
    // request is out sends no second one.
    if (waiting_ || !itemStaticObject) return;
    const std::int32_t n = selectedQuantity();
    if (n <= 0) return;
    if (itemStaticObject->goldCost() <= 0) {
        platform::logWarning("QVItemPurchaseMenu: item %d has no gold price; nothing bought", itemStaticObject->itemId);
        return;
    }
    // The quantity is kept apart from the slider, which can still be moved before the answer
    // comes. The overlay after the purchase uses this number.
    quantityToPurchase = n;
    // Set before the command is sent. If the answer came within that call, setting the flag
    // afterwards would leave the menu waiting for good.
    waiting_ = true;
    updateLabel();
    QVPurchaseItemCommand::purchaseItemWithDelegate(sharedAs<QVItemPurchaseMenu>(), itemStaticObject->itemId, quantityToPurchase);
}

void QVItemPurchaseMenu::displayFloatingDialog() {
    const std::int32_t price = itemStaticObject ? itemStaticObject->goldCost() : 0;
    platform::Array entries;
    // Only a real cost gets an entry, such as 450 for 3 pieces at 150. The event is sent either
    // way, with an empty list if there is none.
    if (price > 0 && quantityToPurchase > 0)
        entries.push_back(Value(platform::Dictionary{{"format", Value(1)},
                                                     {"image", Value(QVResourceTypes::resourceIconImageNameFromResourceName("gold"))},
                                                     {"value", Value(qvitemstore::totalCost(price, quantityToPurchase))}}));
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(centerOfDialog, std::move(entries)));
}

void QVItemPurchaseMenu::serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>& item) {
    // Holds the menu through hide(), which may drop the last other reference while this function
    // is still running.
    auto self = sharedAs<QVItemPurchaseMenu>();
    waiting_ = false;
    // Sent before the dialog is hidden, because the overlay event is given centerOfDialog, one of
    // the dialog's own views.
    displayFloatingDialog();
    hide();
    if (!item) return;
    // Crates and resources are tested first, so an item that is also a player consumable gets the
    // open menu and not the use menu. An item that fits neither test simply closes the dialog, as
    // does an answer without an item.
    if (item->isCommanderCrate() || item->isItemCrate() || item->isResource())
        QVOpenNowMenu::initWithItem(item)->show();
    else if (item->isPlayerConsumable())
        QVUseNowMenu::initWithItem(item)->show();
}

void QVItemPurchaseMenu::serviceDidFinishPurchaseItemWithError(const std::string&) {
    // The flag is cleared and the dialog closed as after a success, but with no overlay and no
    // follow-up menu. The error text isn't used here.
    waiting_ = false;
    hide();
}

void qvRegisterItemStore() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The crate and boost menus are registered along with the store, whose info buttons open
        // crate menus.
        qvRegisterCrateMenus();
        qvRegisterBoostMenus();
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVItemStoreCategoryButton::staticClassInfo(), &QVItemStoreCell::staticClassInfo(),
                                                &QVItemStoreMenu::staticClassInfo(), &QVItemPurchaseMenu::staticClassInfo()})
            r.registerClass(*info);
        QVErrorPopup::registerPopupActionHandler(&QVItemStoreMenu::handleErrorPopupAction, "item_store");
    });
    // This and the calls below stand outside the once-block, so they run each time the function is
    // called.
    QVMapMenuOpener::registerMenu("QVItemStoreMenu", [](const QVMapMenuRequest& request) {
        // The category is the request's first value if that is a string. Otherwise it is empty,
        // and the menu is still opened.
        const std::string category = !request.values.empty() && request.values[0].isString() ? request.values[0].string() : std::string();
        QVItemStoreMenu::initWithInitialCategory(category)->show();
    });
    qvRegisterOpenNowMenu();
    qvRegisterInventory();
    qvRegisterGuildStore();
}
