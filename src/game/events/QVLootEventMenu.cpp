/*
 * Shows the active loot event as a dialog and carries out the action behind its button. The event
 * and its popup row are read once per dialog; they decide the layout, then the texts, the item
 * grid and the countdown. The popup's JSON list becomes the items vector, which the collection
 * view reads back through the data source methods to fill its cells. A tap on the confirm button
 * hides the dialog, parses the popup's action string and opens the matching store. Registration
 * gives the popup manager static functions, so it can ask about the event without building a
 * dialog.
 */
#include "game/events/QVLootEventMenu.h"

#include <algorithm>
#include <mutex>

#include "game/data/QVEventStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDPanels.h"
#include "game/menus/QVMenuSupport.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVPopupManager.h"
#include "kit/JSONValue.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/XKDatabase.h"
#include "services/XKLocalizer.h"
#include "services/XKStaticObject.h"

using platform::Value;

namespace {

void describeQVLootEventCell(platform::ClassInfo& i) {
    using C = QVLootEventCell;
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, infoButton);
    i.addMethod("didTapInfoButton:", platform::bindMethod(&C::didTapInfoButton));
}

// The strings given here are the names by which the class system finds a method, so a renamed
// method must keep its string or change it wherever it is looked up.
void describeQVLootEventMenu(platform::ClassInfo& i) {
    using M = QVLootEventMenu;
    XK_PROPERTY(i, M, backgroundImageView);
    XK_PROPERTY(i, M, gridPanelImageView);
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, timeWidget);
    XK_PROPERTY(i, M, infoLabel);
    XK_PROPERTY(i, M, subTitleLabel);
    XK_PROPERTY(i, M, eventImageView);
    XK_PROPERTY(i, M, confirmButton);
    i.addMethod("didTapOkayButton:", platform::bindMethod(&M::didTapOkayButton));
    qvAddCloneMethod<M>(i);
}

// A dialog of a higher area made by class name, then a named method called on it when it has one.
void callIfAnswered(XKDialog& menu, const char* method, const std::vector<Value>& args) {
    // Looking the method up first means that a dialog class without it loses just this step: a
    // warning is logged and the caller carries on.
    if (menu.classInfo().findMethod(method)) platform::callMethod(menu, method, args);
    else platform::logWarning("%s has no %s", menu.classInfo().name().c_str(), method);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVLootEventCell, QVCollectionViewCell, describeQVLootEventCell)
PLATFORM_CLASS_IMPL_WITH(QVLootEventMenu, XKDialog, describeQVLootEventMenu)

// --- rules -------------------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVItemStaticObject>> qvlootevent::itemsFromJson(const std::string& json) {
    std::vector<std::shared_ptr<QVItemStaticObject>> out;
    const auto parsed = JSONValue(json);
    if (!parsed || !parsed->isArray()) return out;
    // Entries that are not numbers and ids without a row are dropped, while repeated ids stay.
    // With a row for 12 but none for 99, [12, "a", 99, 12] gives item 12 twice.
    for (const auto& v : parsed->array()) {
        if (!v.isNumber()) continue;
        if (auto item = XKStaticObject::lookupObjectById<QVItemStaticObject>(v.intValue())) out.push_back(item);
    }
    return out;
}

// An empty list gets the same 4 as three or more items.
float qvlootevent::leftInset(std::size_t itemCount) { return itemCount == 1 ? 204.f : itemCount == 2 ? 56.f : 4.f; }

qvlootevent::Action qvlootevent::parseAction(const std::string& action) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = action.find('/', from)) != std::string::npos; from = at + 1) parts.push_back(action.substr(from, at - from));
    // The rest after the last slash is pushed even when empty, so parts[0] exists for an empty
    // action as well. "item_store/crates/Big" splits into "item_store", "crates" and "Big"; a
    // fourth part would be ignored.
    parts.push_back(action.substr(from));
    Action out;
    if (parts[0] == "item_store") {
        out.kind = Action::ItemStore;
        if (parts.size() > 1) out.category = parts[1];
        if (parts.size() > 2) out.itemName = parts[2];
    } else if (parts[0] == "gold_store") {
        out.kind = Action::GoldStore;
    }
    return out;
}

// --- cell --------------------------------------------------------------------------------------------

void QVLootEventCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVLootEventCell>(), {itemImageView, nameLabel, infoButton});
}

void QVLootEventCell::setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item) {
    item_ = item;
    // Cells are reused, so a null item has to clear the image and name left by the previous one.
    if (itemImageView) itemImageView->setImagePath(item ? std::optional(item->imagePath()) : std::nullopt);
    if (nameLabel) nameLabel->setTitle(item ? platform::uppercaseStringGetter(item->displayName) : std::string());
    // didTapInfoButton has a dialog for these two kinds of crate and no other item. Both button
    // states are set on every call because a reused cell may come from either case.
    const bool crate = item && (item->isCommanderCrate() || item->isItemCrate());
    if (infoButton) {
        infoButton->setHidden(!crate);
        infoButton->setEnabled(crate);
    }
}

void QVLootEventCell::didTapInfoButton() {
    // The local copy keeps the item alive even if the cell is given another one while the dialog
    // is being made.
    const auto item = item_;
    if (!item) return;
    const Value itemValue(std::static_pointer_cast<platform::Object>(item));
    if (item->isCommanderCrate()) {
        auto localizer = XKLocalizer::sharedInstance();
        const std::string title = localizer ? localizer->localizeString("AVAILABLE COMMANDERS") : std::string("AVAILABLE COMMANDERS");
        if (auto menu = qvMakeMenuNamed("QVCommanderCrateInfoMenu")) {
            // The arguments follow the order of the method's name: item, title, an empty value for
            // the crate, and true for being opened from the info button. The call comes before
            // show() so that the dialog has its item by then.
            callIfAnswered(*menu, "initWithItem:title:crate:openedWithInfoButton:", {itemValue, Value(title), Value(), Value(true)});
            menu->show();
        }
    } else if (item->isItemCrate()) {
        if (auto menu = qvMakeMenuNamed("QVItemCrateInfoMenu")) {
            callIfAnswered(*menu, "initWithItem:", {itemValue});
            menu->show();
        }
    }
}

// --- dialog ------------------------------------------------------------------------------------------

std::shared_ptr<QVLootEventMenu> QVLootEventMenu::create() {
    auto menu = std::make_shared<QVLootEventMenu>();
    menu->takeEvent();
    return menu;
}

void QVLootEventMenu::takeEvent() {
    // create(), defaultConfiguration() and viewDidLoad() all call this, and whichever is first
    // does the reading. Later calls keep that result, so layout and contents belong to the same
    // event even if another becomes active in between.
    if (taken_) return;
    taken_ = true;
    lootEvent = QVLootEventStaticObject::activeEvent();
    popup = lootEvent ? lootEvent->popupConfig() : nullptr;
}

QVLootEventMenu::~QVLootEventMenu() {
    // The collection view is shared and may outlive the dialog if something else holds it, so its
    // links back are cut here.
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

bool QVLootEventMenu::shouldShowLoginPopup() { return QVLootEventStaticObject::activeEvent() != nullptr; }

void QVLootEventMenu::showPopupWithData(const Value&) { create()->show(); }

std::string QVLootEventMenu::eventId() {
    auto event = QVLootEventStaticObject::activeEvent();
    return event ? std::to_string(event->objectID) : std::string("none");
}

XKConfigurationPtr QVLootEventMenu::defaultConfiguration() const {
    // The layout depends on the popup row, so the event must be read by now even for a dialog that
    // did not come from create(). The cast is needed because this method is const and the reading
    // fills members.
    const_cast<QVLootEventMenu*>(this)->takeEvent();
    // The test is on the text, not on the parsed items: "[]" picks the commanders layout although
    // it yields no items.
    const bool commanders = popup && !popup->itemRewardJson.empty();
    if (auto c = XKConfiguration::configurationNamed(commanders ? kWithCommanders : kWithItem)) return c;
    return XKDialog::defaultConfiguration();
}

void QVLootEventMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    takeEvent();
    auto self = sharedAs<QVLootEventMenu>();
    qvAdoptControls(*view(), self,
                    {backgroundImageView, gridPanelImageView, collectionView, timeWidget, infoLabel, subTitleLabel, eventImageView, confirmButton});
    // The items must be in place before the inset and reloadData() below, since both work from
    // this vector.
    items = popup && !popup->itemRewardJson.empty() ? qvlootevent::itemsFromJson(popup->itemRewardJson)
                                                    : std::vector<std::shared_ptr<QVItemStaticObject>>{};
    // A missing event or popup row is logged and the dialog still loads, with empty texts and no
    // items.
    if (!lootEvent) platform::logWarning("QVLootEventMenu: no loot event runs");
    else if (!popup) platform::logWarning("QVLootEventMenu: loot event %d has no popup row", lootEvent->eventId);
    if (collectionView) {
        collectionView->setContentInset(UIEdgeInsets{0, qvlootevent::leftInset(items.size()), 0, 0});
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
    if (infoLabel) infoLabel->setTitle(popup ? popup->popupDescription : std::string());
    setTitle(popup ? popup->popupTitle : std::string());
    if (subTitleLabel) subTitleLabel->setTitle(popup ? popup->popupSubtitle : std::string());
    if (confirmButton) confirmButton->setTitle(popup ? popup->button : std::string());
    if (eventImageView && popup) eventImageView->setImagePath("images/Event/" + popup->baseCacheKey + ".png");
    QVBroadcaster::sharedInstance().addEventListener(&QVLootEventMenu::onPreRender, self, QVMsgPreRenderEvent::kType);
    // Called once by hand so that the time left is set at loading and does not wait for the first
    // pre-render event.
    onPreRender(*QVEvent::create(QVMsgPreRenderEvent::kType));
}

void QVLootEventMenu::onPreRender(QVEvent&) {
    // An event already over shows 0, and the upper bound is the largest 32-bit integer, beyond
    // which the cast would be undefined.
    if (timeWidget && lootEvent) timeWidget->setSeconds(static_cast<std::int32_t>(std::clamp(lootEvent->timeLeft(), 0.0, 2147483647.0)));
}

void QVLootEventMenu::didTapOkayButton() {
    // Holding a reference keeps the dialog alive through hide(), which may release the others;
    // popup is still read afterwards.
    auto self = sharedAs<QVLootEventMenu>();
    hide();
    if (!popup || popup->action.empty()) return;
    const auto action = qvlootevent::parseAction(popup->action);
    if (action.kind == qvlootevent::Action::GoldStore) {
        qvShowMenuNamed("QVGoldStoreMenu");
        return;
    }
    if (action.kind != qvlootevent::Action::ItemStore) return;
    auto store = qvMakeMenuNamed("QVItemStoreMenu");
    if (!store) return;
    store->show();
    // A short action, an unknown category or an unknown item opens the store unscrolled, on its
    // first tab unless the category is one the store lists.
    const bool listed = !action.category.empty() &&
                        !XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemStaticObject>(
                             "where store_category = " + xkSqlQuoted(action.category) + " limit 1")
                             .empty();
    // The query above asks for one row at most, as it matters just whether the category has an
    // item.
    if (listed) callIfAnswered(*store, "selectCategory:", {Value(action.category)});
    if (action.itemName.empty()) return;
    // The item is looked up by name alone, whatever its category. "item_store//Big" therefore
    // selects no tab but still scrolls to the item named Big, taking the first match if several
    // share the name.
    const auto found = XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemStaticObject>("where name = " + xkSqlQuoted(action.itemName));
    if (!found.empty() && found.front())
        callIfAnswered(*store, "scrollToItemId:animated:delayed:", {Value(found.front()->itemId), Value(true), Value(false)});
}

std::shared_ptr<platform::ui::CollectionViewCell> QVLootEventMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    // A path outside the items gets no cell; the sign is tested first because a negative index
    // would turn huge in the unsigned comparison.
    if (!collectionView || path.item < 0 || static_cast<std::size_t>(path.item) >= items.size()) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVLootEventCell::staticClassInfo(), path);
    if (auto c = std::dynamic_pointer_cast<QVLootEventCell>(cell)) c->setItemStaticObject(items[static_cast<std::size_t>(path.item)]);
    return cell;
}

void qvRegisterLootEventMenu() {
    static std::once_flag once;
    // The once flag covers the two class registrations, so repeated calls add them a single time;
    // the popup entry below is passed on at each call.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVLootEventCell::staticClassInfo(), &QVLootEventMenu::staticClassInfo()}) r.registerClass(*info);
    });
    QVPopupManager::registerPopupClass({"QVLootEventMenu", QVLootEventMenu::kPopupName, &QVLootEventMenu::showPopupWithData,
                                        &QVLootEventMenu::eventId, &QVLootEventMenu::shouldShowLoginPopup});
}
