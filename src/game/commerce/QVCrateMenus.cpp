/*
 * Shows what a crate may hold and runs the opening of one, for item crates and for commander
 * crates. A menu is first given its item or crate and loads its view later, so the lists are in
 * place when the layout is chosen and the cells are asked for. Openings and purchases are commands
 * sent with the menu as their delegate, and waitingForResponse holds back further requests until
 * the serviceDid... answer arrives. The item menu shows what came out in its own view and can then
 * open or buy another. The commander menu puts each result in a new dialog and hides itself. Cells
 * are filled from loot rows for an offer, and from items or commanders for a result.
 */
#include "game/commerce/QVCrateMenus.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVLootStaticObject.h"
#include "game/menus/QVCommanderLootCell.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVCommander.h"
#include "game/records/QVItem.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "services/XKLocalizer.h"
#include "game/ui/QVViewHelpers.h"

using platform::Value;

namespace {

// Null when the argument is missing, is not an object or is of another class, so a call with too
// few arguments sets a menu up with null and does not read past the end of the vector.
template <class T>
std::shared_ptr<T> objectArg(const std::vector<Value>& a, std::size_t i) {
    return i < a.size() && a[i].isObject() ? std::dynamic_pointer_cast<T>(a[i].object()) : nullptr;
}
std::shared_ptr<platform::Object> anyObjectArg(const std::vector<Value>& a, std::size_t i) {
    return i < a.size() && a[i].isObject() ? a[i].object() : nullptr;
}
std::string stringArg(const std::vector<Value>& a, std::size_t i) { return i < a.size() && a[i].isString() ? a[i].string() : std::string(); }

// For looks applied after a view exists: a missing configuration is logged and comes back null,
// and the callers here then skip applying it. The defaultConfiguration methods look up by
// themselves, since they have the dialog's own default to fall back on.
XKConfigurationPtr named(const char* name) {
    auto c = XKConfiguration::configurationNamed(name);
    if (!c) platform::logError("Crates: no configuration \"%s\"", name);
    return c;
}

// The delegate's protocol when it implements it, else its named method when its class has one.
template <class P>
void tellCrateOpened(const std::shared_ptr<platform::Object>& delegate, const char* method, void (P::*call)(const std::shared_ptr<QVItem>&),
                     const std::shared_ptr<QVItem>& crate) {
    if (!delegate) return;
    // The protocol is tried first and ends the call, so a delegate that has both the protocol and
    // the named method is told once.
    if (auto* p = dynamic_cast<P*>(delegate.get())) {
        (p->*call)(crate);
        return;
    }
    // The lookup by name comes before the call, so a delegate without the method is passed over. A
    // null crate travels as an empty Value.
    if (delegate->classInfo().respondsTo(method))
        platform::callMethod(*delegate, method, {crate ? Value(std::static_pointer_cast<platform::Object>(crate)) : Value()});
}

void describeQVItemLootCell(platform::ClassInfo& i) {
    using C = QVItemLootCell;
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, itemNameLabel);
    XK_PROPERTY(i, C, itemQuantityLabel);
    XK_PROPERTY(i, C, itemSpecialtyLabel);
    XK_PROPERTY(i, C, rarityLabel);
}

void describeQVItemCrateInfoMenu(platform::ClassInfo& i) {
    using M = QVItemCrateInfoMenu;
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, gridBackgroundImageView);
    XK_PROPERTY(i, M, itemNameLabel);
    // Sets up a menu that already exists and returns an empty value, unlike the static
    // initWithItem, which creates the menu and returns it.
    i.addMethod("initWithItem:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        if (auto* m = dynamic_cast<M*>(&self)) m->setItem(objectArg<QVItemStaticObject>(a, 0));
        return {};
    });
    qvAddCloneMethod<M>(i);
}

void describeOpenMenu(platform::ClassInfo& i) {
    using M = QVOpenItemCrateMenu;
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, gridBackgroundImageView);
    XK_PROPERTY(i, M, youOwnLabel);
    XK_PROPERTY(i, M, goldWidget);
    XK_PROPERTY(i, M, openMoreButton);
    XK_PROPERTY(i, M, openBuyButton);
    i.addMethod("initWithCrate:delegate:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        if (auto* m = dynamic_cast<M*>(&self)) m->setCrate(objectArg<QVItem>(a, 0), anyObjectArg(a, 1));
        return {};
    });
    i.addMethod("didTapOpenMoreButton:", platform::bindMethod(&M::didTapOpenMoreButton));
    i.addMethod("didTapOpenBuyButton:", platform::bindMethod(&M::didTapOpenBuyButton));
}

void describeQVCommanderCrateInfoMenu(platform::ClassInfo& i) {
    using M = QVCommanderCrateInfoMenu;
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, openBuyButton);
    XK_PROPERTY(i, M, openMoreButton);
    XK_PROPERTY(i, M, universalPanel);
    i.addProperty(xk::wrappedProperty("edgeInsetsOne", &M::edgeInsetsOne));
    i.addProperty(xk::wrappedProperty("edgeInsetsTwo", &M::edgeInsetsTwo));
    i.addProperty(xk::wrappedProperty("edgeInsetsMany", &M::edgeInsetsMany));
    // The flag is read from the fourth argument, and a call with fewer arguments counts as not
    // opened with the info button.
    i.addMethod("initWithItem:title:crate:openedWithInfoButton:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        if (auto* m = dynamic_cast<M*>(&self)) m->setItem(objectArg<QVItemStaticObject>(a, 0), stringArg(a, 1), a.size() > 3 && a[3].boolValue());
        return {};
    });
    i.addMethod("initAndOpenCrate:delegate:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        if (auto* m = dynamic_cast<M*>(&self)) m->setOpening(objectArg<QVItem>(a, 0), anyObjectArg(a, 1));
        return {};
    });
    i.addMethod("didTapOpenMoreButton:", platform::bindMethod(&M::didTapOpenMoreButton));
    i.addMethod("didTapOpenBuyButton:", platform::bindMethod(&M::didTapOpenBuyButton));
    qvAddCloneMethod<M>(i);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVItemLootCell, QVCollectionViewCell, describeQVItemLootCell)
PLATFORM_CLASS_IMPL_WITH(QVItemCrateInfoMenu, XKDialog, describeQVItemCrateInfoMenu)
PLATFORM_CLASS_IMPL_WITH(QVOpenItemCrateMenu, XKDialog, describeOpenMenu)
PLATFORM_CLASS_IMPL_WITH(QVCommanderCrateInfoMenu, XKDialog, describeQVCommanderCrateInfoMenu)

// --- loot lists ----------------------------------------------------------------------------------

std::vector<std::int32_t> qvcrates::lootGroupIds(const QVItemStaticObject& item, bool lockboxRule) {
    // The set drops duplicates and sorts: table rows naming groups 7, 3 and 7 give 3, 7, so the
    // loot of a group that several rows name is listed once.
    std::set<std::int32_t> groups;
    // Under the lockbox rule a lockbox takes the one row lockboxLootTable gives. Without such a
    // row the result is empty; there is no fall back to the rows of the source item.
    if (lockboxRule && item.isLockbox()) {
        if (const auto row = item.lockboxLootTable()) groups.insert(row->lootGroupId);
    } else {
        for (const auto& row : QVLootTableStaticObject::getAllFromSourceItem(item))
            if (row) groups.insert(row->lootGroupId);
    }
    return {groups.begin(), groups.end()};
}

// Entries are appended group by group in ascending group id, so the loot of one group stays
// together, which rowWidths relies on to find where a group ends. Null rows are left out here
// because later code reads the entries unchecked.
std::vector<std::shared_ptr<QVLootStaticObject>> qvcrates::lootList(const QVItemStaticObject& item, bool lockboxRule) {
    std::vector<std::shared_ptr<QVLootStaticObject>> list;
    for (const std::int32_t group : lootGroupIds(item, lockboxRule))
        for (auto& row : QVLootStaticObject::getAllWithLootGroupId(group))
            if (row) list.push_back(std::move(row));
    return list;
}

std::vector<float> qvcrates::rowWidths(const std::vector<std::shared_ptr<QVLootStaticObject>>& list) {
    std::vector<float> widths;
    widths.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // An entry is wider when the next one belongs to another group, which leaves a gap between
        // groups. For groups 3, 3, 7 the widths are kRowWidth, kGroupEndRowWidth, kRowWidth: the
        // very last entry has no next one and stays normal.
        const bool endsGroup = i + 1 < list.size() && list[i + 1]->lootGroupId != list[i]->lootGroupId;
        widths.push_back(endsGroup ? kGroupEndRowWidth : kRowWidth);
    }
    return widths;
}

// Replaces every token in one pass. "Gives {amount} gold" with 50: the token is found at 6, "Gives
// " and "50" are appended, the search goes on at 6 + 8 = 14, and the last line adds " gold". Text
// without the token comes back unchanged.
std::string qvcrates::replaceAmount(const std::string& text, std::int32_t amount) {
    static const std::string token = "{amount}";
    const std::string number = std::to_string(amount);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(token, from)) != std::string::npos; from = at + token.size()) out.append(text, from, at - from).append(number);
    return out.append(text, from, std::string::npos);
}

// The local player's own stack of this type, looked up afresh on each call. It is null when there
// is no local player, so callers must treat null as none held.
std::shared_ptr<QVItem> qvcrates::heldItem(std::int32_t itemType) {
    const auto player = QVPlayerCommon::localPlayerCommon();
    return player ? player->itemForItemType(itemType) : nullptr;
}

// --- loot cell -----------------------------------------------------------------------------------

void QVItemLootCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVItemLootCell>(), {itemImageView, itemNameLabel, itemQuantityLabel, itemSpecialtyLabel, rarityLabel});
}

void QVItemLootCell::rebuild(const char* configuration) {
    // The configuration makes the cell's views afresh: nothing of the last look stays behind.
    if (const auto& background = backgroundImageView()) background->removeFromSuperview();
    setBackgroundImageView(nullptr);
    // Loops over a copy of the list, because removing a view from its parent changes the list of
    // subviews being walked.
    for (const auto& v : std::vector<std::shared_ptr<platform::ui::View>>(contentView()->subviews())) v->removeFromSuperview();
    // The fields share ownership of the old views. Left set, an outlet the next configuration does
    // not have would still be filled by fill although its view is gone from the cell.
    itemImageView.reset();
    itemNameLabel.reset();
    itemQuantityLabel.reset();
    itemSpecialtyLabel.reset();
    rarityLabel.reset();
    // When the configuration is missing the outlets stay null and fill skips them, so the cell
    // ends up empty and does not show the previous entry.
    if (auto c = named(configuration)) xkSetConfiguration(shared_from_this(), c);
    fill();
}

// For an entry on offer. The item of an earlier use has to go, since itemQuantity prefers an item
// over a loot row and would report the old count. Style 0 takes the information look, any other
// value the limited one.
void QVItemLootCell::configureWithLootStaticObject(const std::shared_ptr<QVLootStaticObject>& lootRow, std::int32_t style) {
    item.reset();
    loot = lootRow;
    itemStaticObject = loot ? QVItemStaticObject::lookupObjectById<QVItemStaticObject>(loot->lootId) : nullptr;
    rebuild(style == 0 ? kInfoConfiguration : kLimitedConfiguration);
}

// For an item received from a crate. It has no loot row, so the old one is dropped; otherwise the
// rarity label would show the rarity of whatever the reused cell held before.
void QVItemLootCell::configureWithItem(const std::shared_ptr<QVItem>& playerItem) {
    item = playerItem;
    loot.reset();
    itemStaticObject = item ? item->definition() : nullptr;
    rebuild(kOpenConfiguration);
}

// An item's count comes first, then the loot row's, and 0 when the cell has neither. A loot row of
// 5 gives the title "x5".
std::int32_t QVItemLootCell::itemQuantity() const { return item ? item->quantity : loot ? loot->quantity : 0; }
std::string QVItemLootCell::itemQuantityString() const { return "x" + std::to_string(itemQuantity()); }
std::string QVItemLootCell::itemSpecialtyTitle() const {
    return itemStaticObject ? qvcrates::replaceAmount(itemStaticObject->itemDescription(), itemQuantity()) : std::string();
}
std::string QVItemLootCell::rarityString() const { return QVLootStaticObject::nameFromRarity(loot ? loot->tag : std::string()); }
platform::Color QVItemLootCell::rarityColor() const { return QVLootStaticObject::colorFromRarity(loot ? loot->tag : std::string()); }

// Each outlet is checked because the cell's configurations need not all have the same labels.
// Without a definition the image and the name are cleared, so nothing is carried over.
void QVItemLootCell::fill() {
    if (itemImageView) itemImageView->setImagePath(itemStaticObject ? std::optional<std::string>(itemStaticObject->imagePath()) : std::nullopt);
    if (itemNameLabel) itemNameLabel->setTitle(itemStaticObject ? itemStaticObject->displayName : std::string());
    if (itemQuantityLabel) itemQuantityLabel->setTitle(itemQuantityString());
    if (itemSpecialtyLabel) itemSpecialtyLabel->setTitle(itemSpecialtyTitle());
    if (rarityLabel) {
        rarityLabel->setTitle(rarityString());
        rarityLabel->setFontColor(rarityColor());
    }
}

// --- crate information ---------------------------------------------------------------------------

std::shared_ptr<QVItemCrateInfoMenu> QVItemCrateInfoMenu::initWithItem(const std::shared_ptr<QVItemStaticObject>& item) {
    auto m = create();
    m->setItem(item);
    return m;
}

// The list and its widths are built together and share their indexes: cellForItem is bounded by
// the one, the size callback by the other. Change both or neither. It should run before the view
// loads, because defaultConfiguration picks the layout by the length of the list.
void QVItemCrateInfoMenu::setItem(const std::shared_ptr<QVItemStaticObject>& item) {
    itemStaticObject = item;
    lootItems = item ? qvcrates::lootList(*item, true) : std::vector<std::shared_ptr<QVLootStaticObject>>{};
    rowWidths = qvcrates::rowWidths(lootItems);
    if (collectionView) collectionView->reloadData();
}

// The collection view is shared and may outlive the menu; cutting both links keeps it from calling
// a menu that is gone.
QVItemCrateInfoMenu::~QVItemCrateInfoMenu() {
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

// Exactly one entry takes the normal layout; several entries, and also none, take the wide one.
XKConfigurationPtr QVItemCrateInfoMenu::defaultConfiguration() const {
    if (auto c = XKConfiguration::configurationNamed(lootItems.size() == 1 ? kNormalConfiguration : kWideConfiguration)) return c;
    return XKDialog::defaultConfiguration();
}

void QVItemCrateInfoMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVItemCrateInfoMenu>();
    qvAdoptControls(*view(), self, {gridBackgroundImageView, collectionView, itemNameLabel});
    // The name is set here because setItem does not touch the label, which does not exist yet when
    // the menu is set up before its view loads.
    if (itemNameLabel && itemStaticObject) itemNameLabel->setTitle(itemStaticObject->displayName);
    if (!collectionView) return;
    collectionView->setDataSource(self);
    collectionView->setDelegate(self);
    collectionView->reloadData();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVItemCrateInfoMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView || path.item < 0 || static_cast<std::size_t>(path.item) >= lootItems.size()) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVItemLootCell::staticClassInfo(), path);
    if (auto c = std::dynamic_pointer_cast<QVItemLootCell>(cell)) c->configureWithLootStaticObject(lootItems[static_cast<std::size_t>(path.item)], 0);
    return cell;
}

// The width comes from the entry's place in its group and the height from the collection view's
// own cell size. An index out of range gives no size.
std::optional<platform::Size> QVItemCrateInfoMenu::collectionViewLayoutSizeForItem(platform::ui::CollectionView&, platform::ui::CollectionViewFlowLayout&,
                                                                                   platform::ui::IndexPath path) {
    if (!collectionView || path.item < 0 || static_cast<std::size_t>(path.item) >= rowWidths.size()) return std::nullopt;
    return platform::Size{rowWidths[static_cast<std::size_t>(path.item)], collectionView->cellSize.height};
}

// --- opening an item crate -----------------------------------------------------------------------

std::shared_ptr<QVOpenItemCrateMenu> QVOpenItemCrateMenu::initWithCrate(const std::shared_ptr<QVItem>& crate,
                                                                        const std::shared_ptr<platform::Object>& delegate) {
    auto m = create();
    m->setCrate(crate, delegate);
    return m;
}

void QVOpenItemCrateMenu::setCrate(const std::shared_ptr<QVItem>& c, const std::shared_ptr<platform::Object>& d) {
    // Once: a second set-up would send a second opening.
    if (crate || !c) {
        if (!c) platform::logWarning("QVOpenItemCrateMenu: no crate to open");
        return;
    }
    // Delegate, crate and definition are stored before the request goes out, so the answer finds
    // them set. The menu passes itself as a shared pointer, so it must already be owned by one:
    // call this after create, not from a constructor.
    delegate = d;
    crate = c;
    itemStaticObject = crate->definition();
    sendOpen(crate->itemId);
    if (const auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(shared_from_this());
}

QVOpenItemCrateMenu::~QVOpenItemCrateMenu() {
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

// The opening is sent at set-up, so usually no loot is known yet and the single layout is chosen.
// updateView changes it once two or more items have come.
XKConfigurationPtr QVOpenItemCrateMenu::defaultConfiguration() const {
    if (auto c = XKConfiguration::configurationNamed(lootItems.size() < 2 ? kSingleConfiguration : kMultipleConfiguration)) return c;
    return XKDialog::defaultConfiguration();
}

void QVOpenItemCrateMenu::sendOpen(std::int32_t playerItemId) {
    // Raised before the command goes out, so that an answer arriving during the call is not
    // overwritten by a late flag.
    waitingForResponse = true;
    QVOpenItemCrateCommand::openItemCrateWithDelegate(shared_from_this(), playerItemId, 1);
}

// Kept apart from viewDidLoad because updateView needs it again after it has applied another
// layout.
void QVOpenItemCrateMenu::adoptOutlets() {
    qvAdoptControls(*view(), shared_from_this(), {gridBackgroundImageView, collectionView, youOwnLabel, goldWidget, openMoreButton, openBuyButton});
}

void QVOpenItemCrateMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVOpenItemCrateMenu>();
    // Notes the layout by the same rule as defaultConfiguration, so the first updateView does not
    // apply it a second time unless the loot count has crossed two since.
    appliedConfiguration_ = lootItems.size() < 2 ? kSingleConfiguration : kMultipleConfiguration;
    adoptOutlets();
    if (collectionView) {
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
    }
    updateView();
}

// Reads the quantity of the kept crate and not the player's live stack, so whoever changes the
// stack must bring crate up to date. buyable requires the opposite, which is why the two buttons
// are not shown together.
bool QVOpenItemCrateMenu::owned() const { return crate && crate->quantity > 0; }
bool QVOpenItemCrateMenu::buyable() const { return !owned() && itemStaticObject && itemStaticObject->inStore; }

void QVOpenItemCrateMenu::updateView() {
    // The opening's answer may arrive before the view is loaded. Nothing is lost by returning,
    // since viewDidLoad calls this again with the loot already stored.
    if (!isViewLoaded()) return;
    const char* wanted = lootItems.size() < 2 ? kSingleConfiguration : kMultipleConfiguration;
    if (appliedConfiguration_ != wanted) {
        // Noted before the lookup, so a missing configuration is logged once for this change and
        // not on every refresh.
        appliedConfiguration_ = wanted;
        if (auto c = named(wanted)) {
            setConfiguration(c);
            // The new layout is authored at the large size, as the first was: scale it for the device.
            if (auto v = view()) XKDeviceUIAdjustment::adjustConfiguredLayoutForDevice(*v);
            adoptOutlets();
        }
    }
    if (goldWidget) goldWidget->setTitle(QVUtilsCommon::goldAsString());
    // With 3 crates left and no request out, the open button shows. At 0 the buy button takes its
    // place if the item is in the store. While an answer is awaited both are hidden.
    setShown(openMoreButton, owned() && !waitingForResponse);
    setShown(openBuyButton, buyable() && !waitingForResponse);
    if (openBuyButton && itemStaticObject) openBuyButton->setPrice(static_cast<float>(itemStaticObject->goldCost()));
    if (youOwnLabel) {
        // The label takes its wording for some or none held first, and the number after it, so
        // applying the configuration cannot wipe the number.
        if (auto c = named(owned() ? kOwnSomeConfiguration : kOwnNoneConfiguration)) xkSetConfiguration(youOwnLabel, c);
        youOwnLabel->setTitleParameter1(Value(crate ? crate->quantity : 0));
    }
    if (collectionView) collectionView->reloadData();
}

void QVOpenItemCrateMenu::didTapOpenMoreButton() {
    // One request at a time: a second tap before the buttons hide sends nothing.
    if (!waitingForResponse && owned()) {
        sendOpen(crate->itemId);
        // The old loot goes so that the next result stands alone; with no entries the menu returns
        // to the single layout while it waits.
        lootItems.clear();
    }
    updateView();
}

void QVOpenItemCrateMenu::didTapOpenBuyButton() {
    if (waitingForResponse || !itemStaticObject) return;
    // Gold equal to the price is enough: at a price of 100, a player with 100 goes on, while one
    // with 99 gets the popup and no command is sent.
    if (QVUtilsCommon::gold() < itemStaticObject->goldCost()) {
        QVErrorPopup::createWithErrorString("NOT_ENOUGH_GOLD")->show();
        return;
    }
    // The purchase names the item's definition by its id, whereas sendOpen takes the id of the
    // player's own item. The two must not be swapped.
    QVPurchaseItemCommand::purchaseItemWithDelegate(shared_from_this(), itemStaticObject->itemId, 1);
    waitingForResponse = true;
    lootItems.clear();
    updateView();
}

// A purchase leads straight into an opening, so on success waitingForResponse stays up until the
// opening is answered and the buttons remain hidden. A missing item goes down the error path,
// which lowers it.
void QVOpenItemCrateMenu::serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>& bought) {
    if (!bought) {
        serviceDidFinishPurchaseItemWithError("BAD_RESPONSE");
        return;
    }
    // The bought stack is the crate from now on: should its opening be refused, it is still held
    // and can be opened again.
    const auto held = qvcrates::heldItem(bought->itemType);
    crate = held ? held : bought;
    sendOpen(bought->itemId);
    updateView();
}

// Lowers the flag and leaves the crate as it was, so the buttons return and the player can try
// again.
void QVOpenItemCrateMenu::serviceDidFinishPurchaseItemWithError(const std::string&) {
    waitingForResponse = false;
    updateView();
}

// Values that are not items are dropped. If nothing remains, an alert is shown, the delegate is
// not told and the kept crate keeps its quantity.
void QVOpenItemCrateMenu::serviceDidFinishOpenItemCrate(const Value& items) {
    waitingForResponse = false;
    std::vector<std::shared_ptr<QVItem>> got;
    if (items.isArray())
        for (const auto& v : items.array())
            if (auto i = v.isObject() ? std::dynamic_pointer_cast<QVItem>(v.object()) : nullptr) got.push_back(std::move(i));
    if (got.empty()) {
        QVUtilsCommon::showAlertError("Item crate gave zero results?");
    } else {
        lootItems = std::move(got);
        if (crate) {
            // The stack has shrunk; once it is gone the crate reads as none held.
            const auto held = qvcrates::heldItem(crate->itemType);
            if (held) crate = held;
            else crate->quantity = 0;
        }
        // Told after the crate has been brought up to date, so the delegate reads what is left:
        // after opening the last one, a quantity of 0.
        tellCrateOpened(delegate, "itemCrateOpened:", &QVItemCrateOpenedProtocol::itemCrateOpened, crate);
    }
    updateView();
}

void QVOpenItemCrateMenu::serviceDidFinishOpenItemCrateWithError(const std::string&) {
    waitingForResponse = false;
    updateView();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVOpenItemCrateMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView || path.item < 0 || static_cast<std::size_t>(path.item) >= lootItems.size()) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVItemLootCell::staticClassInfo(), path);
    if (auto c = std::dynamic_pointer_cast<QVItemLootCell>(cell)) c->configureWithItem(lootItems[static_cast<std::size_t>(path.item)]);
    return cell;
}

// --- commander crates ----------------------------------------------------------------------------

std::shared_ptr<QVCommanderCrateInfoMenu> QVCommanderCrateInfoMenu::initWithItem(const std::shared_ptr<QVItemStaticObject>& item,
                                                                                const std::string& title, const std::shared_ptr<QVItem>&,
                                                                                bool infoButton) {
    auto m = create();
    m->setItem(item, title, infoButton);
    return m;
}

std::shared_ptr<QVCommanderCrateInfoMenu> QVCommanderCrateInfoMenu::initAndOpenCrate(const std::shared_ptr<QVItem>& crate,
                                                                                    const std::shared_ptr<platform::Object>& delegate) {
    auto m = create();
    m->setOpening(crate, delegate);
    return m;
}

std::shared_ptr<QVCommanderCrateInfoMenu> QVCommanderCrateInfoMenu::initWithCommanders(std::vector<std::shared_ptr<QVCommander>> list,
                                                                                      const std::string& title, const std::shared_ptr<QVItem>& crate) {
    auto m = create();
    m->setCommanders(std::move(list), title, crate);
    return m;
}

void QVCommanderCrateInfoMenu::setItem(const std::shared_ptr<QVItemStaticObject>& item, const std::string& title, bool infoButton) {
    itemStaticObject = item;
    menuTitle = title;
    openedWithInfoButton = infoButton;
    // Makes cellForItem read lootItems; setCommanders turns it off so that commanders is read
    // instead. The flag and the matching list must be set together.
    hasLootList = true;
    // A lockbox is not special here: every loot_table group of the item.
    lootItems = item ? qvcrates::lootList(*item, false) : std::vector<std::shared_ptr<QVLootStaticObject>>{};
    updateView();
}

// Sends nothing yet: waitForNewCrate makes viewDidLoad send the opening. The item menu differs
// here, as it sends its opening already at set-up.
void QVCommanderCrateInfoMenu::setOpening(const std::shared_ptr<QVItem>& c, const std::shared_ptr<platform::Object>& d) {
    crate = c;
    delegate = d;
    waitForNewCrate = true;
    const auto localizer = XKLocalizer::sharedInstance();
    menuTitle = localizer ? localizer->localizeString("NEW COMMANDER!") : std::string("NEW COMMANDER!");
}

void QVCommanderCrateInfoMenu::setCommanders(std::vector<std::shared_ptr<QVCommander>> list, const std::string& title,
                                             const std::shared_ptr<QVItem>& c) {
    commanders = std::move(list);
    // Null entries go first, because the number of commanders decides the layout and cellForItem
    // counts on an entry for every cell.
    std::erase(commanders, nullptr);
    menuTitle = title;
    crate = c;
    hasLootList = false;
    updateView();
}

std::shared_ptr<QVCommanderCrateInfoMenu> QVCommanderCrateInfoMenu::debugCloneDialog() const {
    if (hasLootList) return initWithItem(itemStaticObject, menuTitle, nullptr, openedWithInfoButton);
    // A copy never opens a crate of its own.
    return initWithCommanders(commanders, menuTitle, crate);
}

QVCommanderCrateInfoMenu::~QVCommanderCrateInfoMenu() {
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

// The info button decides first. Otherwise fewer than two commanders take the single layout, which
// includes a menu still waiting for its crate, and two or more take the dialog's default.
XKConfigurationPtr QVCommanderCrateInfoMenu::defaultConfiguration() const {
    const char* name = openedWithInfoButton ? kAvailableConfiguration : commanders.size() < 2 ? kSingleConfiguration : nullptr;
    if (name)
        if (auto c = XKConfiguration::configurationNamed(name)) return c;
    return XKDialog::defaultConfiguration();
}

void QVCommanderCrateInfoMenu::adoptOutlets() {
    qvAdoptControls(*view(), shared_from_this(), {universalPanel, collectionView, openMoreButton, openBuyButton});
}

void QVCommanderCrateInfoMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVCommanderCrateInfoMenu>();
    adoptOutlets();
    if (collectionView) {
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
    }
    // Buttons and title are set by hand because openAnotherCrate returns before updateView when
    // there is no crate to open; the dialog would otherwise keep whatever the layout shows.
    if (waitForNewCrate) {
        setShown(openMoreButton, false);
        setShown(openBuyButton, false);
        setTitle(menuTitle);
        openAnotherCrate();
        return;
    }
    updateView();
}

// The definition given at set-up goes first. A menu made to open a crate, or to show its
// commanders, has none and takes the one of its crate.
std::shared_ptr<QVItemStaticObject> QVCommanderCrateInfoMenu::crateItemRow() const {
    if (itemStaticObject) return itemStaticObject;
    return crate ? crate->definition() : nullptr;
}

void QVCommanderCrateInfoMenu::openAnotherCrate() {
    if (waitingForResponse) return;
    // The live stack when there is one: the kept crate may be a stack already opened to nothing.
    const auto held = crate ? qvcrates::heldItem(crate->itemType) : nullptr;
    // The kept crate is the fallback, so one just bought can be opened even if the player's stack
    // does not show it yet.
    const auto target = held && held->quantity > 0 ? held : crate;
    if (!target) {
        platform::logWarning("QVCommanderCrateInfoMenu: no crate to open");
        return;
    }
    waitingForResponse = true;
    // Commanders from a crate always join the first town.
    QVOpenCommanderCrateCommand::openCommanderCrateWithDelegate(shared_from_this(), target->itemId, 1);
    updateView();
}

void QVCommanderCrateInfoMenu::updateView() {
    if (!isViewLoaded()) return;
    const auto row = crateItemRow();
    const auto held = crate ? qvcrates::heldItem(crate->itemType) : nullptr;
    // Worked out anew from the live stack on every refresh, and didTapOpenMoreButton relies on it.
    // Without a crate it is true as well, but the buy button also asks for a crate, so neither
    // button shows then.
    isLastCrate = !held || held->quantity <= 0;
    setShown(openMoreButton, !isLastCrate && !openedWithInfoButton && !waitingForResponse);
    setShown(openBuyButton, isLastCrate && crate && row && row->inStore && !openedWithInfoButton && !waitingForResponse);
    if (openBuyButton && row) openBuyButton->setPrice(static_cast<float>(row->goldCost()));
    setTitle(menuTitle);
    if (collectionView) {
        const std::size_t n = entryCount();
        // One and two entries have insets of their own; every other count, 0 included, takes the
        // inset for many.
        collectionView->setContentInset(n == 1 ? edgeInsetsOne : n == 2 ? edgeInsetsTwo : edgeInsetsMany);
        collectionView->reloadData();
    }
}

// Does not look at waitingForResponse itself, because openAnotherCrate returns at once while a
// request is out.
void QVCommanderCrateInfoMenu::didTapOpenMoreButton() {
    if (isLastCrate || openedWithInfoButton) return;
    openAnotherCrate();
}

void QVCommanderCrateInfoMenu::didTapOpenBuyButton() {
    const auto row = crateItemRow();
    if (waitingForResponse || !row) return;
    if (QVUtilsCommon::gold() < row->goldCost()) {
        QVErrorPopup::createWithErrorString("NOT_ENOUGH_GOLD")->show();
        return;
    }
    QVPurchaseItemCommand::purchaseItemWithDelegate(shared_from_this(), row->itemId, 1);
    waitingForResponse = true;
    updateView();
}

void QVCommanderCrateInfoMenu::serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>& bought) {
    // Has to be lowered before openAnotherCrate, which does nothing while it is up; the bought
    // crate would stay unopened. openAnotherCrate raises it again for its own request.
    waitingForResponse = false;
    if (!bought) {
        hide();
        return;
    }
    crate = bought;
    openAnotherCrate();
}

// A failed purchase closes the dialog, unlike in the item menu, which stays open for another try.
void QVCommanderCrateInfoMenu::serviceDidFinishPurchaseItemWithError(const std::string&) {
    waitingForResponse = false;
    hide();
}

void QVCommanderCrateInfoMenu::serviceDidFinishOpenCommanderCrate(const platform::Array& got) {
    waitingForResponse = false;
    std::vector<std::shared_ptr<QVCommander>> list;
    for (const auto& v : got)
        if (auto c = v.isObject() ? std::dynamic_pointer_cast<QVCommander>(v.object()) : nullptr) list.push_back(std::move(c));
    // The result gets a dialog of its own, set up with commanders and not for opening, so loading
    // its view does not open another crate. It is handed the same crate, from which it works out
    // whether more can be opened or bought.
    initWithCommanders(std::move(list), menuTitle, crate)->show();
    tellCrateOpened(delegate, "commanderCrateOpened:", &QVCommanderCrateOpenedProtocol::commanderCrateOpened, crate);
    hide();
}

void QVCommanderCrateInfoMenu::serviceDidFinishOpenCommanderCrateWithError(const std::string&) {
    waitingForResponse = false;
    hide();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVCommanderCrateInfoMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView || path.item < 0 || static_cast<std::size_t>(path.item) >= entryCount()) return nullptr;
    auto cell = std::dynamic_pointer_cast<QVCommanderLootCell>(collectionView->dequeueReusableCellWithClass(QVCommanderLootCell::staticClassInfo(), path));
    if (!cell) return nullptr;
    // A reused cell keeps its look; a cell of the other look takes this one's.
    const char* look = openedWithInfoButton ? kTallCellConfiguration : kDefaultCellConfiguration;
    if (cell->configurationName() != look)
        if (auto c = named(look)) xkSetConfiguration(cell, c);
    const auto index = static_cast<std::size_t>(path.item);
    if (hasLootList) {
        const auto& loot = lootItems[index];
        // An offered commander is reached through the loot row's id: the stats row gives tier,
        // level and bonusPointsMin, while the rarity is the loot row's tag. The branch for
        // commanders already received reads all four from the commander itself.
        if (loot && loot->lootType == "commander_with_stats")
            if (const auto stats = QVCommanderWithStatsStaticObject::lookupObjectById<QVCommanderWithStatsStaticObject>(loot->lootId))
                cell->setCommanderTier(stats->commanderTierStatStaticObject(), stats->bonusPointsMin, stats->level, loot->tag);
    } else if (const auto& commander = commanders[index]) {
        cell->setCommanderTier(commander->tier(), commander->bonusPoints(), commander->currentLevel(), commander->rarity());
    }
    return cell;
}

// May be called repeatedly and from several threads; the registration runs once. The commander
// cell is registered along with the menus because the commander menu asks its collection view for
// cells of that class.
void qvRegisterCrateMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        qvRegisterCommanderLootCell();
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVItemLootCell::staticClassInfo(), &QVItemCrateInfoMenu::staticClassInfo(),
                                                &QVOpenItemCrateMenu::staticClassInfo(), &QVCommanderCrateInfoMenu::staticClassInfo()})
            r.registerClass(*info);
    });
}
