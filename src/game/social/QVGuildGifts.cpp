/*
 * Turns a guild gift claim into a popup grid in which each gift can be opened or used. The claim's
 * reply becomes a list of slots held by the menu, and the grid asks the menu for cells, handing
 * each cell one slot. A cell shows what the local player holds of that item and picks a crate menu
 * or a server command when its button is tapped; the answer comes back to the cell, which redraws
 * itself. A class-wide flag is raised when a claiming menu is made and lowered when a menu is
 * hidden or destroyed. The registration function at the end has to run before the popup can be
 * reached by its registered name.
 */
#include "game/social/QVGuildGifts.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "game/data/QVItemStaticObject.h"
#include "game/hud/QVBaseHUD.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVItem.h"
#include "game/session/QVExternalServices.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVPopupManager.h"
#include "game/ui/QVTextHelpers.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"
#include "services/XKLocalizer.h"
#include "services/XKStaticObject.h"

using platform::Value;

namespace {

void describeQVGuildGiftSlot(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVGuildGiftSlot, itemStaticObject);
    XK_PROPERTY(i, QVGuildGiftSlot, quantity);
}

void describeQVGuildGiftsCell(platform::ClassInfo& i) {
    using C = QVGuildGiftsCell;
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, openButton);
    XK_PROPERTY(i, C, itemQuantityLabel);
    XK_PROPERTY(i, C, itemQuantityBackground);
    // The registered text, trailing colon included, is what a caller by name has to match;
    // renaming the C++ method alone does not change it.
    i.addMethod("didTapOpenButton:", platform::bindMethod(&C::didTapOpenButton));
    // The crate menus tell the cell by name once a crate is open.
    i.addMethod("itemCrateOpened:", platform::bindMethod(&C::itemCrateOpened));
    i.addMethod("commanderCrateOpened:", platform::bindMethod(&C::commanderCrateOpened));
}

void describeQVGuildGiftsMenu(platform::ClassInfo& i) {
    using M = QVGuildGiftsMenu;
    XK_PROPERTY(i, M, descriptionLabel);
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, buyGiftsButton);
    XK_PROPERTY(i, M, collectionViewPanel);
    i.addMethod("didTapBuyGiftsButton:", platform::bindMethod(&M::didTapBuyGiftsButton));
    qvAddCloneMethod<M>(i);
}

// A gift key is a static item id written as text: whole numbers only.
bool itemIdFromKey(const std::string& key, std::int32_t& id) {
    // Without this test an empty key would pass as id 0: strtoll converts nothing, returns 0 and
    // leaves the end pointer on the terminator.
    if (key.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so a stale value would
    // reject a good key.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(key.c_str(), &end, 10);
    // The whole text must be consumed and fit 32 bits: "12a" stops at the 'a' and fails, while
    // "3000000000" parses as long long but exceeds 2147483647 and fails too. On failure the
    // caller's id is left untouched.
    if (errno != 0 || !end || *end != '\0' || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return false;
    id = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVGuildGiftSlot, platform::Object, describeQVGuildGiftSlot)
PLATFORM_CLASS_IMPL_WITH(QVGuildGiftsCell, QVCollectionViewCell, describeQVGuildGiftsCell)
PLATFORM_CLASS_IMPL_WITH(QVGuildGiftsMenu, QVDialog, describeQVGuildGiftsMenu)

std::shared_ptr<QVGuildGiftSlot> QVGuildGiftSlot::create(std::shared_ptr<QVItemStaticObject> item, std::int32_t quantity) {
    auto s = std::make_shared<QVGuildGiftSlot>();
    s->itemStaticObject = std::move(item);
    s->quantity = quantity;
    return s;
}

std::vector<std::shared_ptr<QVGuildGiftSlot>> qvguildgifts::slotsFromGifts(const Value& gifts) {
    std::vector<std::shared_ptr<QVGuildGiftSlot>> out;
    // A reply of another shape counts as no gifts, without a log line.
    if (!gifts.isDictionary()) return out;
    for (const auto& [key, amount] : gifts.dictionary()) {
        std::int32_t id = 0;
        if (!itemIdFromKey(key, id)) {
            platform::logWarning("QVGuildGiftsMenu: gift key \"%s\" is no item id; skipped", key.c_str());
            continue;
        }
        auto row = XKStaticObject::lookupObjectById<QVItemStaticObject>(id);
        if (!row) {
            platform::logWarning("QVGuildGiftsMenu: no item row %d; gift skipped", id);
            continue;
        }
        // An amount that is not a number still gets a slot, with quantity 0; 3000000000 would be
        // stored as 2147483647.
        const std::int32_t quantity = amount.isNumber() ? platform::saturatingInt32(amount.doubleValue()) : 0;
        out.push_back(QVGuildGiftSlot::create(std::move(row), quantity));
    }
    return out;
}

// --- cell ------------------------------------------------------------------------------------------

void QVGuildGiftsCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVGuildGiftsCell>(), {itemQuantityBackground, itemImageView, nameLabel, openButton, itemQuantityLabel});
}

// Cells are reused by the grid, so a new slot has to redraw at once. With a null slot, refresh()
// returns early and the controls keep what they last showed.
void QVGuildGiftsCell::setGuildGiftSlot(const std::shared_ptr<QVGuildGiftSlot>& slot) {
    slot_ = slot;
    refresh();
}

// Looked up anew on every call, so a refresh after opening something sees the player's present
// stack. The result is null when the slot, its row or the local player is missing.
std::shared_ptr<QVItem> QVGuildGiftsCell::heldItem() const {
    const auto row = slot_ ? slot_->itemStaticObject : nullptr;
    const auto player = QVPlayerCommon::localPlayerCommon();
    return row && player ? player->itemForItemType(row->itemId) : nullptr;
}

void QVGuildGiftsCell::refresh() {
    const auto row = slot_ ? slot_->itemStaticObject : nullptr;
    if (!row) return;
    const auto held = heldItem();
    if (nameLabel) nameLabel->setTitle(platform::uppercaseStringGetter(row->displayName));
    if (itemImageView) itemImageView->setImagePath(row->imagePath());
    if (openButton) {
        // These kinds mirror the branches of didTapOpenButton(); a kind added to one needs adding
        // to the other, or the button is hidden for an item that could be opened or shown for one
        // that does nothing.
        const bool opens = row->isCommanderCrate() || row->isResource() || row->isItemCrate() || row->isPlayerConsumable();
        openButton->setHidden(!opens);
        openButton->setTitle(localized(row->isPlayerConsumable() ? "USE" : "OPEN"));
        // A used-up stack leaves the button visible but disabled, whether the item is gone or its
        // quantity is 0.
        openButton->setEnabled(held && held->quantity > 0);
    }
    // What the player holds now, not what the claim granted.
    if (itemQuantityLabel) itemQuantityLabel->setTitle("x" + std::to_string(held ? held->quantity : 0));
}

// Chooses the action from the held item, not from the slot. Crates go to a menu that gets this
// cell as delegate and reports back by name; packs, buffs and consumables go out as commands with
// the cell as delegate. Either way the answer ends in refresh().
void QVGuildGiftsCell::didTapOpenButton() {
    platform::logInfo("Open");
    const auto held = heldItem();
    if (!held) return;
    const auto self = sharedAs<QVGuildGiftsCell>();
    const Value item(std::static_pointer_cast<platform::Object>(held));
    const Value delegate(std::static_pointer_cast<platform::Object>(self));
    if (held->isCommanderCrate()) {
        // The crate menus are reached by name; one not built yet is logged by the opener.
        if (auto menu = qvMakeMenuNamed("QVCommanderCrateInfoMenu")) {
            platform::callMethod(*menu, "initAndOpenCrate:delegate:", {item, delegate});
            menu->show();
        }
    } else if (held->isItemCrate()) {
        if (auto menu = qvMakeMenuNamed("QVOpenItemCrateMenu")) {
            platform::callMethod(*menu, "initWithCrate:delegate:", {item, delegate});
            menu->show();
        }
    } else if (held->isResource()) {
        QVOpenResourcePackCommand::openResourcePackWithDelegate(self, held->itemId);
    } else if (held->isPlayerConsumable() && held->isBuff()) {
        // Buffs are tested before plain consumables because they satisfy the next condition as
        // well and would otherwise be sent as an ordinary consume command.
        QVGrantBuffCommand::grantBuffWithDelegate(self, held->itemId);
    } else if (held->isPlayerConsumable()) {
        QVConsumePlayerItemCommand::consumePlayerItemWithDelegate(self, held->itemId);
    }
}

// --- popup -----------------------------------------------------------------------------------------

// Kept below the model, which reads it before queuing a gifts popup.
bool& QVGuildGiftsMenu::guildGiftMenuShown() { return QVRewardMenuFlags::guildGiftMenuShown(); }

// False when there is no local player or when it is not a full QVPlayer.
bool QVGuildGiftsMenu::shouldShowLoginPopup() {
    auto player = std::dynamic_pointer_cast<QVPlayer>(QVPlayerCommon::localPlayerCommon());
    return player && player->hasGuildGifts();
}

// The data is ignored: the gifts come from the reply to the claim that init() sends.
void QVGuildGiftsMenu::showPopupWithData(const Value&) { init()->show(); }

// The returned menu has no gifts yet; they arrive through the claim callbacks, which work whether
// or not the view has been loaded by then.
std::shared_ptr<QVGuildGiftsMenu> QVGuildGiftsMenu::init() {
    auto m = create();
    m->claims_ = true;
    guildGiftMenuShown() = true;
    QVClaimGuildGiftsCommand::claimGuildGiftsWithDelegate(m);
    return m;
}

std::shared_ptr<QVGuildGiftsMenu> QVGuildGiftsMenu::initWithGiftSlots(std::vector<std::shared_ptr<QVGuildGiftSlot>> slots) {
    auto m = create();
    m->gifts = std::move(slots);
    return m;
}

// Lowers the flag for a menu destroyed without hide(), and detaches the menu from the grid, which
// is shared and may outlive it.
QVGuildGiftsMenu::~QVGuildGiftsMenu() {
    guildGiftMenuShown() = false;
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

void QVGuildGiftsMenu::hide() {
    guildGiftMenuShown() = false;
    QVDialog::hide();
}

void QVGuildGiftsMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    const auto self = sharedAs<QVGuildGiftsMenu>();
    qvAdoptControls(*view(), self, {collectionViewPanel, descriptionLabel, collectionView, buyGiftsButton});
    // The panel is the grid's background: beneath it, whatever order the layout made them in.
    if (collectionViewPanel && collectionView && collectionViewPanel->superview() == view() && collectionView->superview() == view())
        view()->insertSubviewBelow(collectionViewPanel, collectionView.get());
    // The source has to be set before refreshView() below, whose reload asks it for the rows.
    if (collectionView) {
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
    }
    refreshView();
}

void QVGuildGiftsMenu::refreshView() {
    if (collectionViewPanel) {
        // Only exactly one gift takes the small background; 0 or 2 take the large one. A menu
        // shown before its claim is answered therefore starts large and may turn small when a
        // single gift arrives.
        const char* name = gifts.size() == 1 ? kSmallBackgroundConfiguration : kLargeBackgroundConfiguration;
        if (auto c = XKConfiguration::configurationNamed(name)) collectionViewPanel->setConfiguration(c);
        else platform::logError("QVGuildGiftsMenu: no configuration \"%s\"", name);
    }
    if (collectionView) collectionView->reloadData();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVGuildGiftsMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVGuildGiftsCell::staticClassInfo(), path);
    auto c = std::dynamic_pointer_cast<QVGuildGiftsCell>(cell);
    // An index outside the present list leaves the dequeued cell without a new slot instead of
    // reading past the end.
    if (c && path.item >= 0 && path.item < static_cast<int>(gifts.size())) c->setGuildGiftSlot(gifts[static_cast<std::size_t>(path.item)]);
    return cell;
}

void QVGuildGiftsMenu::serviceDidFinishClaimGuildGifts(const Value& claimed) {
    gifts = qvguildgifts::slotsFromGifts(claimed);
    // If the reply comes before the view is loaded, the list is just kept and viewDidLoad() draws
    // it later.
    if (isViewLoaded()) refreshView();
}

void QVGuildGiftsMenu::serviceDidFinishClaimGuildGiftsWithError(const std::string& reason) {
    platform::logError("FAIL:  Failed to claim guild gifts!\n%s", reason.c_str());
    gifts.clear();
    if (isViewLoaded()) refreshView();
}

void QVGuildGiftsMenu::didTapBuyGiftsButton() {
    // Keeps the menu alive to the end of this method, even if hiding it drops the last other
    // owner.
    const auto self = sharedAs<QVGuildGiftsMenu>();
    qvShowMenuNamed("QVGoldStoreMenu");
    hide();
}

void qvRegisterGuildGiftMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVGuildGiftSlot::staticClassInfo(), &QVGuildGiftsCell::staticClassInfo(), &QVGuildGiftsMenu::staticClassInfo()})
            r.registerClass(*info);
    });
    // Stands outside the once guard, so it runs on every call, while the classes above are
    // registered a single time.
    QVPopupManager::registerPopupClass({"QVGuildGiftsMenu", QVGuildGiftsMenu::kPopupName, &QVGuildGiftsMenu::showPopupWithData, nullptr,
                                        &QVGuildGiftsMenu::shouldShowLoginPopup});
}
