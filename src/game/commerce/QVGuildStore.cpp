/*
 * Builds the guild store's lists from the static item rows, prices each boost by how many of its
 * buff the local player has active, and sends the purchase. A tap goes through buyItem, which sets
 * waiting_ and keeps the item with its price row; the answer comes back through one of the two
 * serviceDidFinish calls. Success tells the delegate, floats what was kept at the tap and rebuilds
 * the lists, since a changed buff count selects other price rows. The lists are built before the
 * tabs are loaded, by setInitialCategory or, failing that, by viewDidLoad.
 */
#include "game/commerce/QVGuildStore.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/hud/QVHUDPanels.h"
#include "game/model/QVGuild.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVGuildRecords.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"

using platform::Value;

namespace {

std::int32_t buffCount(std::int32_t buffId) {
    // Without a local player the count is 0, so listing and prices fall back to the row for no
    // active buff.
    const auto player = QVPlayerCommon::localPlayerCommon();
    return player ? player->quantityOfBuff(buffId) : 0;
}

// An item id written as text ("611"); nothing for anything else.
std::optional<std::int32_t> itemIdKey(const std::string& key) {
    // On empty text strtoll returns 0 with end at the terminator, which the check below would take
    // for a valid id 0.
    if (key.empty()) return std::nullopt;
    char* end = nullptr;
    const long long v = std::strtoll(key.c_str(), &end, 10);
    // Text after the digits is refused: "611" gives 611, while "611x" stops at the x and gives
    // nothing. A number too long for the type saturates in strtoll and is then clamped to 32 bits.
    if (!end || *end != '\0') return std::nullopt;
    return platform::clampToInt32(v);
}

void describeQVGuildStoreCell(platform::ClassInfo& i) {
    using C = QVGuildStoreCell;
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, itemNameLabel);
    XK_PROPERTY(i, C, itemDescriptionLabel);
    XK_PROPERTY(i, C, resourceView);
}

void describeQVGuildStoreMenu(platform::ClassInfo& i) {
    using M = QVGuildStoreMenu;
    qvDescribeCategoryStoreMenu<M>(i, QVItemStaticObject::getGuildStoreCategories());
    XK_PROPERTY(i, M, oilLabel);
    XK_PROPERTY(i, M, ironLabel);
    XK_PROPERTY(i, M, moneyLabel);
    // Made by name from the boosts panel, which hands itself over as the delegate.
    i.addMethod("setDelegate:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        // A missing or non-object argument clears the delegate.
        if (auto* m = dynamic_cast<M*>(&self)) m->setDelegate(!a.empty() && a[0].isObject() ? a[0].object() : nullptr);
        return {};
    });
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVGuildStoreCell, QVCollectionViewCell, describeQVGuildStoreCell)
PLATFORM_CLASS_IMPL_WITH(QVGuildStoreMenu, XKDialog, describeQVGuildStoreMenu)

// --- rules ---------------------------------------------------------------------------------------

std::shared_ptr<QVItemQuantityPriceStaticObject> qvguildstore::priceRow(const QVItemStaticObject& item) {
    // Item 611 with two of its buff active asks for "where item_id = 611 and current_quantity =
    // 2". Only integers are joined into the clause, so nothing in it needs quoting.
    const auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemQuantityPriceStaticObject>(
        "where item_id = " + std::to_string(item.itemId) + " and current_quantity = " + std::to_string(buffCount(item.buffId)));
    // Null means that this count has no price: the cell then shows no costs, and a purchase floats
    // the boost line alone.
    return rows.empty() ? nullptr : rows.front();
}

std::map<std::string, std::vector<std::shared_ptr<QVItemStaticObject>>> qvguildstore::storeLists(
    const std::vector<std::shared_ptr<QVItemStaticObject>>& rows) {
    // Appending keeps the order of the rows within each category, and a category gets a key only
    // once it has a listed item.
    std::map<std::string, std::vector<std::shared_ptr<QVItemStaticObject>>> lists;
    for (const auto& item : rows) {
        if (!item) continue;
        // A boost is listed while it can still be stacked: a price row exists for its count.
        const bool listed = item->buffId != 0 ? QVItemQuantityPriceStaticObject::isItemAvailableAtQuantity(item->itemId, buffCount(item->buffId))
                                              : !(item->isLimited && !item->isLimitedItemAvailableNow());
        if (listed) lists[item->storeCategory].push_back(item);
    }
    return lists;
}

// Halves round away from zero, so 2.5 becomes 3. The cast to float comes first, and above 16777216
// a float can't hold each whole number: 16777217 comes out as 16777216.
double qvguildstore::roundedCost(double cost) { return static_cast<double>(std::round(static_cast<float>(cost))); }

// The keys are the resource type numbers as text, the same numbering setResources uses on the
// bank: 1 iron, 2 oil, 5 money. A cost of zero is still passed on under its key.
platform::Dictionary qvguildstore::costsByResourceType(const QVItemQuantityPriceStaticObject& row) {
    return platform::Dictionary{{"2", Value(roundedCost(row.oilCost))},    {"1", Value(roundedCost(row.ironCost))},
                                {"5", Value(roundedCost(row.moneyCost))},  {"6", Value(roundedCost(row.foodCost))},
                                {"3", Value(roundedCost(row.titaniumCost))}, {"4", Value(roundedCost(row.uraniumCost))}};
}

// The order is costs, required items, boost. The costs are keyed by word here rather than by type
// number, with the food cost under "power".
platform::Array qvguildstore::purchaseEntries(const QVItemQuantityPriceStaticObject* row, const QVItemStaticObject& bought) {
    platform::Array entries;
    if (row) {
        entries = QVFloatingDialog::standardEntryArrayWithFormat(
            1, platform::Dictionary{{"money", Value(roundedCost(row->moneyCost))},       {"power", Value(roundedCost(row->foodCost))},
                                    {"oil", Value(roundedCost(row->oilCost))},           {"iron", Value(roundedCost(row->ironCost))},
                                    {"titanium", Value(roundedCost(row->titaniumCost))}, {"uranium", Value(roundedCost(row->uraniumCost))}});
        if (const auto required = row->itemRequirement()) {
            for (const auto& [key, quantity] : *required) {
                // A key that isn't a number skips the lookup. An item that can't be found drops
                // just its own entry, and the rest still float.
                const auto id = itemIdKey(key);
                const auto item = id ? QVItemStaticObject::lookupObjectById<QVItemStaticObject>(*id) : nullptr;
                if (!item) {
                    platform::logWarning("QVGuildStoreMenu: required item \"%s\" of item %d is not in the game data; not floated", key.c_str(),
                                         bought.itemId);
                    continue;
                }
                entries.push_back(Value(QVFloatingDialog::standardEntryForSpentItem(*item, platform::clampToInt32(quantity.intValue()))));
            }
        }
    }
    entries.push_back(Value(QVFloatingDialog::standardEntryForBoostItem(bought)));
    return entries;
}

// --- cell ----------------------------------------------------------------------------------------

void QVGuildStoreCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVGuildStoreCell>(), {itemImageView, itemNameLabel, itemDescriptionLabel, resourceView});
}

std::string QVGuildStoreCell::name() const { return item_ ? item_->nonlocalizedName() : std::string(); }

void QVGuildStoreCell::setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item) {
    // A null item is stored too, which makes name() empty, while the controls keep what they last
    // showed.
    item_ = item;
    if (!item_) return;
    if (itemNameLabel) itemNameLabel->setTitle(platform::uppercaseStringGetter(item_->displayName));
    if (itemDescriptionLabel) itemDescriptionLabel->setTitle(item_->itemDescription());
    if (itemImageView) itemImageView->setImagePath(item_->imagePath());
    if (!resourceView) return;
    // Without a price row a reused cell shows no costs rather than another item's.
    const auto row = qvguildstore::priceRow(*item_);
    if (!row) {
        platform::logWarning("QVGuildStoreCell: item %d has no price row at its buff count; no costs shown", item_->itemId);
        resourceView->setResourceAmounts({}, {});
        return;
    }
    // A row without an item requirement passes an empty dictionary in its place.
    resourceView->setResourceAmounts(qvguildstore::costsByResourceType(*row), row->itemRequirement().value_or(platform::Dictionary{}));
}

// --- menu ----------------------------------------------------------------------------------------

std::shared_ptr<QVGuildStoreMenu> QVGuildStoreMenu::initWithInitialCategory(const std::string& category) {
    auto menu = create();
    menu->setInitialCategory(category);
    return menu;
}

void QVGuildStoreMenu::setInitialCategory(const std::string& category) {
    initialCategory = category;
    // The lists are built on the first call alone. A later call just changes the category that the
    // next viewDidLoad or resetStore selects.
    if (!built_) createStore();
}

void QVGuildStoreMenu::createStore() {
    built_ = true;
    // The whole map is replaced, so this can run again after a purchase; whatever
    // addItemToCategory had put in is dropped.
    itemsPerCategory = qvguildstore::storeLists(XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemStaticObject>(
        "where in_guild_store = 1 order by display_order asc"));
    numberCategories();
}

void QVGuildStoreMenu::addItemToCategory(const std::shared_ptr<QVItemStaticObject>& item, const std::string& category) {
    // The item goes to the end of its category, which is created if needed. Nothing is renumbered
    // or redrawn here.
    if (item) itemsPerCategory[category].push_back(item);
}

std::vector<std::string> QVGuildStoreMenu::categories() const { return QVItemStaticObject::getGuildStoreCategories(); }

void QVGuildStoreMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    // A menu made by name can get here without setInitialCategory having run, so its lists are
    // built now.
    if (!built_) createStore();
    qvAdoptControls(*view(), sharedAs<QVGuildStoreMenu>(), {buttonBar, collectionView, oilLabel, ironLabel, moneyLabel});
    loadTabs();
    selectCategory(initialCategory);
    setResources();
}

void QVGuildStoreMenu::setResources() {
    const auto player = QVPlayerCommon::localPlayerCommon();
    // Any missing link from player to guild to bank leaves bank null, and the three labels then
    // show the amount 0.
    const auto guild = player ? player->guild() : nullptr;
    const auto bank = guild ? guild->resources() : nullptr;
    const auto amount = [&](std::int32_t type) { return QVUtilsCommon::formattedStringFromResourceAmount(bank ? bank->resourceAmount(type) : 0, false); };
    if (oilLabel) oilLabel->setTitle(amount(2));
    if (ironLabel) ironLabel->setTitle(amount(1));
    if (moneyLabel) moneyLabel->setTitle(amount(5));
}

void QVGuildStoreMenu::resetStore() {
    // The buff count may have moved: a boost bought at count 2 is looked up at count 3 next, and
    // leaves the list if no price row exists for 3.
    createStore();
    setResources();
    selectCategory(initialCategory);
}

void QVGuildStoreMenu::collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    const auto& items = currentItems();
    // A path outside the current list is ignored. The sign is tested before the cast, which would
    // turn -1 into a huge index.
    if (path.item < 0 || static_cast<std::size_t>(path.item) >= items.size()) return;
    buyItem(items[static_cast<std::size_t>(path.item)]);
}

void QVGuildStoreMenu::buyItem(const std::shared_ptr<QVItemStaticObject>& item) {
    // One request per tap: nothing more until the answer.
    if (!item || waiting_) return;
    // Set before the request goes out, so that even an answer delivered during the call would find
    // it set and clear it.
    waiting_ = true;
    selectedItem = item;
    // The row of this item now, or none: never the previous selection's.
    selectedItemQuantityPrice = qvguildstore::priceRow(*item);
    QVItemBuyCommand::itemBuyWithDelegate(sharedAs<QVGuildStoreMenu>(), item->itemId);
}

void QVGuildStoreMenu::displayFloatingDialog() {
    if (!selectedItem) return;
    // The kept row may be null, which purchaseEntries accepts. Until the view is loaded the event
    // carries a null view.
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(
        isViewLoaded() ? view() : nullptr, qvguildstore::purchaseEntries(selectedItemQuantityPrice.get(), *selectedItem)));
}

void QVGuildStoreMenu::tellDelegate() {
    // The lock keeps the delegate alive for the length of the call. The typed interface is tried
    // first, then the method by name; an object with neither is passed over.
    const auto d = delegate_.lock();
    if (!d) return;
    if (auto* known = dynamic_cast<QVGuildStoreMenuDelegate*>(d.get()))
        known->guildStoreMenuDidPurchase();
    else if (d->classInfo().respondsTo("guildStoreMenuDidPurchase"))
        platform::callMethod(*d, "guildStoreMenuDidPurchase");
}

void QVGuildStoreMenu::serviceDidFinishItemBuy() {
    // Holds the menu to the end of this method, since the delegate's reaction could drop the last
    // other reference to it.
    auto self = sharedAs<QVGuildStoreMenu>();
    waiting_ = false;
    tellDelegate();
    displayFloatingDialog();
    QVAbstractAudio::playFrameworkFriendlySound("use_boost.aifc");
    resetStore();
}

// A refused purchase leaves the lists, the tab and the bank labels as they are; the next tap is
// accepted again.
void QVGuildStoreMenu::serviceDidFinishItemBuyWithError(const std::string&) { waiting_ = false; }

void qvRegisterGuildStore() {
    static std::once_flag once;
    // Repeated calls do nothing more: the classes are registered the first time only.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVGuildStoreCell::staticClassInfo(), &QVGuildStoreMenu::staticClassInfo()}) r.registerClass(*info);
    });
}
