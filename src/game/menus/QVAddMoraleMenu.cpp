/*
 * Lists consumable items next to one town's morale bar and sends the consume command for the row
 * that is tapped. initWithTown ties the menu to the town, the local player and the pre-render
 * event and fills the item list, so it has to run before the view loads and asks for rows. Town
 * and inventory callbacks reload the rows and redraw the rest, while the frame event redraws only
 * the bar. The town is held weakly, so code that needs it locks it first and skips its part once
 * the town is gone.
 */
#include "game/menus/QVAddMoraleMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "game/commands/QVItemCommands.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVBuilding.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {

using platform::Value;

void describeQVAddMoraleCell(platform::ClassInfo& i) {
    using C = QVAddMoraleCell;
    XK_PROPERTY(i, C, backgroundImage);
    XK_PROPERTY(i, C, goldImageView);
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, itemNameLabel);
    XK_PROPERTY(i, C, goldCostLabel);
    XK_PROPERTY(i, C, moraleDescriptionLabel);
    XK_PROPERTY(i, C, qtyLabel);
}

void describeQVAddMoraleMenu(platform::ClassInfo& i) {
    using M = QVAddMoraleMenu;
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, goldWidget);
    XK_PROPERTY(i, M, progressBar);
    XK_PROPERTY(i, M, townNameLabel);
    XK_PROPERTY(i, M, townImageView);
    // The profile's base cell makes the menu by name and sets it up with this.
    i.addMethod("initWithTown:", [](platform::Object& self, const std::vector<Value>& args) {
        // A call without an object argument does nothing, and an object of another class becomes
        // null in the cast, which initWithTown turns away.
        if (!args.empty() && args[0].isObject()) static_cast<M&>(self).initWithTown(std::dynamic_pointer_cast<QVTownCommon>(args[0].object()));
        return Value();
    });
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        return Value(std::static_pointer_cast<platform::Object>(static_cast<M&>(self).debugCloneDialog()));
    });
}

// Kept for the process: the rows do not change while it runs.
const std::vector<std::shared_ptr<QVItemStaticObject>>& moraleItems() {
    // The list is fetched on the first call, and threads that race for it wait for that one
    // initialisation. initWithTown copies the vector of pointers, so open menus share the same
    // item objects.
    static const auto items = QVItemStaticObject::baseConsumableItems();
    return items;
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVAddMoraleCell, QVCollectionViewCell, describeQVAddMoraleCell)
PLATFORM_CLASS_IMPL_WITH(QVAddMoraleMenu, XKDialog, describeQVAddMoraleMenu)

// --- arithmetic ----------------------------------------------------------------------------------

std::string qvmorale::moraleText(double morale, double maximum) {
    char text[128];
    // Rounded down, as every other menu shows morale: 37.6 is not yet 38.
    std::snprintf(text, sizeof text, "%.0f/%.0f", std::floor(morale), std::floor(maximum));
    return text;
}

float qvmorale::moraleFill(double morale, double maximum) {
    // The negated comparison also catches a maximum that is not a number, since a comparison with
    // NaN is false.
    if (!(maximum > 0) || std::isnan(morale)) return 0.0f;
    // A morale of 50 out of 200 gives 0.25, and 250 out of 200 gives 1.25, which the clamp brings
    // down to 1.
    const float fill = static_cast<float>(morale) / static_cast<float>(maximum);
    // The quotient can still be NaN, as with infinity over infinity, or 0 over a maximum so small
    // that it becomes 0 as a float. std::clamp would pass NaN through, so it is tested first.
    return std::isnan(fill) ? 0.0f : std::clamp(fill, 0.0f, 1.0f);
}

std::int32_t qvmorale::ownedQuantity(const std::vector<std::shared_ptr<QVItem>>& items, std::int32_t itemId) {
    // Null entries are skipped and the search ends at the first match: entries of 2 and 5 for one
    // id give 2, not 7.
    for (const auto& item : items)
        if (item && item->itemType == itemId) return item->quantity;
    return 0;
}

// --- cell ----------------------------------------------------------------------------------------

void QVAddMoraleCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVAddMoraleCell>(),
                    {backgroundImage, itemImageView, itemNameLabel, goldImageView, goldCostLabel, moraleDescriptionLabel, qtyLabel});
}

void QVAddMoraleCell::setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item) {
    item_ = item;
    updateView();
}

std::string QVAddMoraleCell::name() const { return item_ ? item_->name : std::string(); }

void QVAddMoraleCell::updateView() {
    // Without an item the views keep what they last showed.
    if (!item_) return;
    const auto player = QVPlayerCommon::localPlayerCommon();
    // Without a local player nothing counts as owned, so the row shows its gold price.
    const std::int32_t owned = player ? qvmorale::ownedQuantity(player->items(), item_->objectID) : 0;
    // The two layouts exclude each other: with 3 owned the gold icon and price are hidden and the
    // quantity reads 3, with 0 owned the quantity is hidden and the price shows.
    const bool buy = owned < 1;
    setShown(goldImageView, buy);
    setShown(goldCostLabel, buy);
    setShown(qtyLabel, !buy);
    if (buy && goldCostLabel) goldCostLabel->setTitle(std::to_string(item_->goldCost()));
    if (!buy && qtyLabel) qtyLabel->setTitleParameter1(Value(owned));
    if (itemImageView) itemImageView->setImagePath(item_->imagePath());
    if (itemNameLabel) itemNameLabel->setTitle(item_->displayName);
    if (moraleDescriptionLabel) moraleDescriptionLabel->setTitleParameter1(Value(static_cast<double>(item_->moraleAbs)));
}

// --- menu ----------------------------------------------------------------------------------------

std::shared_ptr<QVAddMoraleMenu> QVAddMoraleMenu::createWithTown(const std::shared_ptr<QVTownCommon>& town) {
    auto menu = create();
    menu->initWithTown(town);
    return menu;
}

QVAddMoraleMenu::~QVAddMoraleMenu() = default;

void QVAddMoraleMenu::initWithTown(const std::shared_ptr<QVTownCommon>& town) {
    // The listener token doubles as the mark that the menu is set up, so a second town is ignored.
    // A null town leaves the mark unset, and a later call with a real town still works.
    if (frameListener_ || !town) return;
    town_ = town;
    auto self = sharedAs<QVAddMoraleMenu>();
    // Each list holds the menu weakly: it ends with the menu.
    town->addDelegate(self);
    if (const auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(self);
    // Only the pointer matters here, not the int: it is handed to the broadcaster with the
    // callback and lives as long as the menu.
    frameListener_ = std::make_shared<int>(0);
    // The callback captures a weak pointer, because a shared one would keep the menu alive for as
    // long as the broadcaster keeps the callback.
    std::weak_ptr<QVAddMoraleMenu> weak = self;
    QVBroadcaster::sharedInstance().addEventListener(
        [weak](const std::shared_ptr<QVEvent>& e) {
            if (auto s = weak.lock(); s && e) s->onPreRender(*e);
        },
        frameListener_, QVMsgPreRenderEvent::kType);
    items_ = moraleItems();
}

void QVAddMoraleMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVAddMoraleMenu>();
    qvAdoptControls(*view(), self, {townImageView, townNameLabel, progressBar, goldWidget, collectionView});
    if (collectionView) {
        // The empty-list text is added to the menu's view only if nothing has placed it yet, so a
        // position given elsewhere is kept.
        if (collectionView->emptyText && !collectionView->emptyText->superview()) view()->addSubview(collectionView->emptyText);
        // The data source is set before the reload, which needs it to count and build the rows.
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
    updateView();
}

void QVAddMoraleMenu::updateView() {
    // Town and item callbacks can come before the view exists; viewDidLoad ends with a call to
    // this method, so nothing is lost by returning.
    if (!isViewLoaded()) return;
    const auto t = town();
    if (t) {
        const auto centre = t->commandCenter();
        // A town without a command centre passes an empty optional, which replaces the path of any
        // image set earlier.
        if (townImageView) townImageView->setImagePath(centre ? std::optional<std::string>(centre->imagePath()) : std::nullopt);
        if (townNameLabel) townNameLabel->setTitle(t->displayName());
    }
    updateMorale();
    if (goldWidget) goldWidget->setTitle(QVUtilsCommon::goldAsString());
    // Gold and the empty-list text do not depend on the town, so they are refreshed even when it
    // is gone.
    if (collectionView && collectionView->emptyText) collectionView->emptyText->setHidden(!items_.empty());
}

void QVAddMoraleMenu::updateMorale() {
    const auto t = town();
    if (!progressBar || !t) return;
    progressBar->setText(qvmorale::moraleText(t->morale(), t->maxMoraleAmount()));
    progressBar->setPercent(qvmorale::moraleFill(t->morale(), t->maxMoraleAmount()));
}

// Reads the town's morale again on each pre-render event, so the bar does not wait for
// townChanged.
void QVAddMoraleMenu::onPreRender(QVEvent&) { updateMorale(); }

void QVAddMoraleMenu::townChanged(const std::shared_ptr<QVTown>&) {
    if (collectionView) collectionView->reloadData();
    updateView();
}

// With its town gone the menu has nothing to act on, so it closes.
void QVAddMoraleMenu::townDeleted(const std::shared_ptr<QVTown>&) { hide(); }

void QVAddMoraleMenu::itemsChanged(const platform::Dictionary&) {
    if (collectionView) collectionView->reloadData();
    updateView();
}

int QVAddMoraleMenu::numberOfItemsInSection(platform::ui::CollectionView&, int) { return static_cast<int>(items_.size()); }

std::shared_ptr<platform::ui::CollectionViewCell> QVAddMoraleMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    if (!collectionView || path.item < 0 || static_cast<std::size_t>(path.item) >= items_.size()) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVAddMoraleCell::staticClassInfo(), path);
    // A reused cell sets every view it toggles, so nothing of its last item stays.
    if (auto c = std::dynamic_pointer_cast<QVAddMoraleCell>(cell)) c->setItemStaticObject(items_[static_cast<std::size_t>(path.item)]);
    return cell;
}

void QVAddMoraleMenu::collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    const auto t = town();
    // The weak town may have gone since the rows were drawn, so it is locked again at the tap.
    if (!t || path.item < 0 || static_cast<std::size_t>(path.item) >= items_.size()) return;
    // No check here: the server decides, and a refusal shows its own popup.
    QVConsumeTownItemCommand::consumeTownItemWithDelegate(nullptr, t->townId(), items_[static_cast<std::size_t>(path.item)]->objectID);
}

void qvRegisterAddMoraleMenu() {
    static std::once_flag once;
    // Class registration happens once per process however often this function is called; the
    // opener entry below is set on each call.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVAddMoraleCell::staticClassInfo(), &QVAddMoraleMenu::staticClassInfo()}) r.registerClass(*info);
    });
    QVMapMenuOpener::registerMenu("QVAddMoraleMenu", [](const QVMapMenuRequest& req) { QVAddMoraleMenu::createWithTown(req.town)->show(); });
}
