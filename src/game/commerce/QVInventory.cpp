/*
 * Shows the player's items by category and uses one when its button is tapped. The menu files the
 * items through inventoryLists, in setUp and again when itemsChanged brings a new set, while each
 * cell works out from its item which buttons to show and which command or dialog a tap starts. A
 * cell guards itself in two ways: pending_ holds the item of a request until finished clears it,
 * and opened_ watches a dialog weakly while it is open. setUp does its work once per menu, whether
 * reached from setInitialCategory or from viewDidLoad.
 */
#include "game/commerce/QVInventory.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "game/commerce/QVItemStore.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVEventStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDStack.h"
#include "game/menus/QVMenuSupport.h"
#include "game/records/QVItem.h"
#include "game/reports/QVBattleReportDetailsCells.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

using platform::Value;

namespace {

// Asked afresh on each call, both when a button is drawn and when it is tapped, because the event
// can end in between.
bool lockboxEventActive() { return QVLockboxEventStaticObject::activeEvent() != nullptr; }

void describeQVInventoryCategoryButton(platform::ClassInfo& i) { XK_PROPERTY(i, QVInventoryCategoryButton, category); }

void describeQVInventoryCell(platform::ClassInfo& i) {
    using C = QVInventoryCell;
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, itemNameLabel);
    XK_PROPERTY(i, C, itemDescriptionLabel);
    XK_PROPERTY(i, C, itemQuantityLabel);
    XK_PROPERTY(i, C, useButton);
    XK_PROPERTY(i, C, infoButton);
    i.addMethod("didTapUseButton:", platform::bindMethod(&C::didTapUseButton));
    i.addMethod("didTapInfoButton:", platform::bindMethod(&C::didTapInfoButton));
}

void describeQVInventoryMenu(platform::ClassInfo& i) {
    using M = QVInventoryMenu;
    qvDescribeCategoryStoreMenu<M>(i, QVItemStaticObject::getInventoryCategories());
    XK_PROPERTY(i, M, visitStoreButton);
    XK_PROPERTY(i, M, goldWidget);
    i.addMethod("scrollToItemId:animated:delayed:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        auto* m = dynamic_cast<M*>(&self);
        // Without a number as the first argument the call does nothing. Flags left out count as
        // false, and the id is clamped to 32 bits.
        if (m && !a.empty() && a[0].isNumber())
            m->scrollToItemId(platform::clampToInt32(a[0].intValue()), a.size() > 1 && a[1].boolValue(), a.size() > 2 && a[2].boolValue());
        return {};
    });
    i.addMethod("didTapVisitStoreButton:", platform::bindMethod(&M::didTapVisitStoreButton));
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVInventoryCategoryButton, QVButton, describeQVInventoryCategoryButton)
PLATFORM_CLASS_IMPL_WITH(QVInventoryCell, QVCollectionViewCell, describeQVInventoryCell)
PLATFORM_CLASS_IMPL_WITH(QVInventoryMenu, XKDialog, describeQVInventoryMenu)

// --- rules ---------------------------------------------------------------------------------------

qvinventory::Use qvinventory::useFor(const QVItem& item) {
    // The first match wins, so the order decides for an item that answers to several kinds: a
    // resource pack that is also consumable is opened as a pack.
    if (item.isCommanderCrate()) return Use::OpenCommanderCrate;
    if (item.isItemCrate()) return Use::OpenItemCrate;
    if (item.isResource()) return Use::OpenResourcePack;
    // Consumables split by command: those with a buff are granted, the others consumed.
    if (item.isPlayerConsumable()) return item.isBuff() ? Use::GrantBuff : Use::ConsumeItem;
    if (item.isLockbox()) return Use::OpenLockbox;
    return Use::None;
}

// An empty title means no use button at all, since updateUseButton hides it then. The words
// returned are untranslated; the cell translates them.
std::string qvinventory::useTitle(const QVItem& item, bool lockboxEvent) {
    if (item.isCrate()) return item.isPlayerConsumable() ? "USE" : "OPEN";
    if (item.isLockbox() && lockboxEvent) return "OPEN";
    return {};
}

// These are the three kinds didTapInfoButton can open a dialog for. A kind added here needs a
// branch there too, or its button would do nothing.
bool qvinventory::showsInfoButton(const QVItem& item) { return item.isCommanderCrate() || item.isItemCrate() || item.isLockbox(); }

// The items are taken by value because the list is trimmed and sorted here, which must not disturb
// the caller's copy.
std::map<std::string, std::vector<std::shared_ptr<QVItem>>> qvinventory::inventoryLists(std::vector<std::shared_ptr<QVItem>> items) {
    std::map<std::string, std::vector<std::shared_ptr<QVItem>>> lists;
    // Indexing the map is enough to create an empty list, so these categories have an entry even
    // when the player owns nothing in them. Crates don't create one by themselves.
    for (const auto& row : XKStaticObject::getAllObjectsByClass<QVItemStaticObject>())
        if (row && !row->isCommanderCrate() && !row->isItemCrate()) lists[row->categoryName()];
    // Nulls have to go before the sort, whose comparison dereferences both sides.
    std::erase(items, nullptr);
    // A stable sort leaves items that compare equal in the order they came in.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->displayCompare(*b) < 0; });
    for (const auto& item : items) {
        // Used-up items, those whose type has no static row and expired ones are left out; the
        // rest keep the sorted order within their category.
        if (item->quantity <= 0) continue;
        const auto row = QVItemStaticObject::lookupObjectById<QVItemStaticObject>(item->itemType);
        if (!row || row->isExpired()) continue;
        lists[row->storeCategory].push_back(item);
    }
    return lists;
}

// --- cell ----------------------------------------------------------------------------------------

void QVInventoryCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVInventoryCell>(),
                    {itemImageView, itemNameLabel, itemDescriptionLabel, itemQuantityLabel, useButton, infoButton});
}

std::string QVInventoryCell::name() const { return item_ ? item_->displayName() : std::string(); }

void QVInventoryCell::setItem(const std::shared_ptr<QVItem>& item) {
    // Only the item changes here. pending_ is left alone, so a cell given another item while its
    // request is out still waits for that answer.
    item_ = item;
    if (!item_) return;
    if (itemNameLabel) itemNameLabel->setTitle(platform::uppercaseStringGetter(item_->displayName()));
    if (itemDescriptionLabel) itemDescriptionLabel->setTitle(item_->itemDescription());
    if (itemQuantityLabel) itemQuantityLabel->setTitle("x" + std::to_string(item_->quantity));
    if (itemImageView) itemImageView->setImagePath(item_->imagePath());
    setShown(infoButton, qvinventory::showsInfoButton(*item_));
    // Comes after item_ is set, because the title is worked out from it.
    updateUseButton();
}

void QVInventoryCell::updateUseButton() {
    if (!useButton || !item_) return;
    const std::string title = qvinventory::useTitle(*item_, lockboxEventActive());
    setShown(useButton, !title.empty());
    if (!title.empty()) useButton->setTitle(kit::translateString(title));
    // The title follows the item shown now, but the button stays disabled until the outstanding
    // request ends, even if that was for another item.
    useButton->setEnabled(!pending_);
}

void QVInventoryCell::didTapUseButton() {
    platform::logInfo("Use!");
    // One request per tap: nothing more until the answer, nor a second dialog while one is open.
    if (!item_ || pending_) return;
    // The pointer is weak, so a dialog that has been closed or destroyed no longer blocks the
    // button.
    if (const auto open = opened_.lock(); open && open->isOpen()) return;
    const auto self = sharedAs<QVInventoryCell>();
    // A copy of its own, so the item stays valid through the switch even if a call below puts
    // another one in the cell.
    const auto item = item_;
    switch (qvinventory::useFor(*item)) {
        case qvinventory::Use::OpenCommanderCrate: {
            auto menu = QVCommanderCrateInfoMenu::initAndOpenCrate(item, self);
            // Recorded before show, so the open dialog is already known when the next tap comes.
            opened_ = menu;
            menu->show();
            break;
        }
        case qvinventory::Use::OpenItemCrate: {
            auto menu = QVOpenItemCrateMenu::initWithCrate(item, self);
            opened_ = menu;
            menu->show();
            break;
        }
        case qvinventory::Use::OpenResourcePack:
            // Marked before the command is sent, so an answer arriving during the call would still
            // find it and clear it. The two commands below follow the same order.
            pending_ = item;
            updateUseButton();
            QVOpenResourcePackCommand::openResourcePackWithDelegate(self, item->itemId);
            break;
        case qvinventory::Use::GrantBuff:
            pending_ = item;
            updateUseButton();
            QVGrantBuffCommand::grantBuffWithDelegate(self, item->itemId);
            break;
        case qvinventory::Use::ConsumeItem:
            pending_ = item;
            updateUseButton();
            QVConsumePlayerItemCommand::consumePlayerItemWithDelegate(self, item->itemId);
            break;
        case qvinventory::Use::OpenLockbox: {
            // Only while its event runs, as the button shows.
            if (!lockboxEventActive()) break;
            // If no menu can be made under this name nothing opens, and the cell stays ready for
            // another tap.
            if (auto menu = qvMakeMenuNamed("QVOpenLockboxMenu")) {
                opened_ = menu;
                menu->show();
            }
            break;
        }
        case qvinventory::Use::None: break;
    }
}

void QVInventoryCell::finished() {
    // Clearing comes first, because updateUseButton enables the button only when nothing is
    // pending.
    pending_.reset();
    updateUseButton();
}

void QVInventoryCell::serviceDidFinishGrantBuff() {
    // The item tapped, not whatever the rebuilt lists have put in this cell since.
    const auto used = pending_;
    // Clears pending_, which is why the item was copied first.
    finished();
    const auto row = used ? used->definition() : nullptr;
    // Without a definition no boost line floats, but the sound below still plays.
    if (row) {
        platform::Array entries{Value(QVFloatingDialog::standardEntryForBoostItem(*row))};
        QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(nullptr, std::move(entries)));
    }
    QVAbstractAudio::playFrameworkFriendlySound("use_boost.aifc");
}

void QVInventoryCell::didTapInfoButton() {
    platform::logInfo("Info!");
    // Works on the item shown now, not on a pending one. An empty cell or an item without a
    // definition opens nothing.
    const auto row = item_ ? item_->definition() : nullptr;
    if (!row) return;
    // A commander crate gets its own dialog, which is also handed the owned item; item crates and
    // lockboxes share the other one and pass just the definition.
    if (row->isCommanderCrate())
        QVCommanderCrateInfoMenu::initWithItem(row, kit::translateString("AVAILABLE COMMANDERS"), item_, true)->show();
    else if (row->isItemCrate() || row->isLockbox())
        QVItemCrateInfoMenu::initWithItem(row)->show();
}

// --- menu ----------------------------------------------------------------------------------------

std::shared_ptr<QVInventoryMenu> QVInventoryMenu::initWithInitialCategory(const std::string& category) {
    auto menu = create();
    menu->setInitialCategory(category);
    return menu;
}

void QVInventoryMenu::setInitialCategory(const std::string& category) {
    initialCategory = category;
    // The first call also fills the lists and starts listening. Later calls change just the
    // category, because setUp then returns at once.
    setUp();
}

void QVInventoryMenu::setUp() {
    // The listener token doubles as the mark that setup is done. Without this test a second call
    // would add another frame listener.
    if (frameListener_) return;
    auto self = sharedAs<QVInventoryMenu>();
    const auto player = QVPlayerCommon::localPlayerCommon();
    // Without a local player the inventory starts empty and no delegate is added.
    createInventoryWithItems(player ? player->items() : std::vector<std::shared_ptr<QVItem>>{});
    if (player) player->addDelegate(self);
    // No balance of zero or more equals -1, so the first updateGoldAmount draws even when the
    // player has 0 gold.
    displayedGoldAmount = -1;
    frameListener_ = std::make_shared<int>(0);
    // The broadcaster keeps the callback, so a strong pointer in it would keep the menu alive. The
    // lock inside holds the menu just for one frame's call.
    std::weak_ptr<QVInventoryMenu> weak = self;
    QVBroadcaster::sharedInstance().addEventListener(
        [weak](const std::shared_ptr<QVEvent>& e) {
            if (auto s = weak.lock(); s && e) s->onPreRender(*e);
        },
        frameListener_, QVMsgPreRenderEvent::kType);
}

void QVInventoryMenu::createInventoryWithItems(const std::vector<std::shared_ptr<QVItem>>& items) {
    // Replaces all the lists without redrawing; itemsChanged reloads the view afterwards, and
    // viewDidLoad selects a category.
    itemsPerCategory = qvinventory::inventoryLists(items);
    numberCategories();
}

std::vector<std::string> QVInventoryMenu::categories() const { return QVItemStaticObject::getInventoryCategories(); }

void QVInventoryMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    // Does nothing if setInitialCategory has already run; a menu made by name may not have been
    // through it.
    setUp();
    auto self = sharedAs<QVInventoryMenu>();
    qvAdoptControls(*view(), self, {buttonBar, collectionView, visitStoreButton, goldWidget});
    loadTabs();
    // Needs the gold widget, so it follows the adopting of the controls.
    updateGoldAmount();
    selectCategory(initialCategory);
}

void QVInventoryMenu::scrollToItemId(std::int32_t itemType, bool animated, bool /*delayed*/) {
    // Searches the current category alone and matches by item type, not by the id of the owned
    // item. The delayed flag has no effect.
    scrollToItemAtIndex(qvitemstore::positionOf(currentItems(), [itemType](const QVItem& i) { return i.itemType == itemType; }), animated);
}

void QVInventoryMenu::updateGoldAmount() {
    const std::int32_t gold = QVUtilsCommon::gold();
    // An unchanged amount returns before any text is built, so frequent calls cost little.
    if (gold == displayedGoldAmount) return;
    displayedGoldAmount = gold;
    // Counts each change of the amount, even while there is no widget to draw it.
    ++goldRedraws;
    if (goldWidget) goldWidget->setTitle(QVUtilsCommon::goldAsString());
}

void QVInventoryMenu::didTapVisitStoreButton() {
    platform::logInfo("didTapVisitStoreButton");
    // Keeps this menu alive through hide, which could release the last other reference.
    auto self = sharedAs<QVInventoryMenu>();
    QVItemStoreMenu::init()->show();
    hide();
}

void QVInventoryMenu::itemsChanged(const platform::Dictionary& items) {
    std::vector<std::shared_ptr<QVItem>> list;
    // The keys are ignored and values that aren't items skipped. The dictionary's order matters
    // only between items that compare equal, since inventoryLists sorts the rest.
    for (const auto& [key, value] : items)
        if (auto item = value.isObject() ? std::dynamic_pointer_cast<QVItem>(value.object()) : nullptr) list.push_back(std::move(item));
    createInventoryWithItems(list);
    // Redraws from the new lists, so it has to come after they are built.
    reloadData();
}

void qvRegisterInventory() {
    static std::once_flag once;
    // However often this is called, the three classes are registered once.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVInventoryCategoryButton::staticClassInfo(), &QVInventoryCell::staticClassInfo(), &QVInventoryMenu::staticClassInfo()})
            r.registerClass(*info);
    });
}
