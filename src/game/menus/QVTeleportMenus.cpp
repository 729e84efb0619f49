/*
 * Runs the two dialogs that move an outpost to a chosen hex. The first lists the player's outposts
 * in a scrolling row. Tapping one that passes the radius test opens the second, which draws the
 * outpost on the map, offers either to buy the needed item or to use an owned one, and sends the
 * order. The hex is handed from dialog to dialog, and each holds a strong reference to the one it
 * goes back to. The preview lives on the shared map, so the second dialog remembers which preview
 * it put there and takes down no other.
 */
#include "game/menus/QVTeleportMenus.h"

#include <algorithm>
#include <mutex>

#include "game/data/QVItemStaticObject.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/mapview/QVMapEffects.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVArmySelectMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/records/QVItem.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVGameButtons.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "platform/ui/ScrollView.h"

using platform::Value;

namespace {

constexpr float kButtonSpacing = 10;

void describeSelect(platform::ClassInfo& i) {
    using M = QVTeleportOutpostSelectMenu;
    XK_PROPERTY(i, M, buttonGrid);
    i.addProperty(xk::wrappedProperty("scrollViewFrame", &M::scrollViewFrame));
    // Written out by hand because this handler takes a typed argument. A missing argument, or one
    // that is not a town button, becomes null, which didTapTownButton ignores.
    i.addMethod("didTapTownButton:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        auto* menu = dynamic_cast<M*>(&self);
        auto button = !a.empty() && a[0].isObject() ? std::dynamic_pointer_cast<QVTownSelectButton>(a[0].object()) : nullptr;
        if (menu) menu->didTapTownButton(button);
        return {};
    });
    i.addMethod("didTapBackButton:", platform::bindMethod(&M::didTapBackButton));
    i.addMethod("didTapCloseButton:", platform::bindMethod(&M::didTapCloseButton));
    qvAddCloneMethod<M>(i);
}

void describeDetail(platform::ClassInfo& i) {
    using M = QVTeleportOutpostDetailMenu;
    XK_PROPERTY(i, M, teleportBaseLabel);
    XK_PROPERTY(i, M, buildingInvalidLabel);
    XK_PROPERTY(i, M, teleportItemLabel);
    XK_PROPERTY(i, M, buyButton);
    XK_PROPERTY(i, M, useButton);
    i.addMethod("didTapBackButton:", platform::bindMethod(&M::didTapBackButton));
    i.addMethod("didTapCloseButton:", platform::bindMethod(&M::didTapCloseButton));
    i.addMethod("didTapCancelButton:", platform::bindMethod(&M::didTapCancelButton));
    i.addMethod("didTapBuyTeleportButton:", platform::bindMethod(&M::didTapBuyTeleportButton));
    i.addMethod("didTapUseTeleportButton:", platform::bindMethod(&M::didTapUseTeleportButton));
    qvAddCloneMethod<M>(i);
}

// The layout's plain buttons (back, cancel) answer to the menu.
void targetLayoutButtons(platform::ui::View& view, const std::shared_ptr<platform::Object>& menu) {
    // Looks at direct subviews only, and leaves a button that already has a target alone, so it
    // must run after the controls with targets of their own are set up.
    for (const auto& v : view.subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(menu);
}

// Hidden state and touch handling change together, so a button that is not offered cannot take a
// tap either. A null view is accepted.
void setShownAndTouchable(const std::shared_ptr<platform::ui::View>& v, bool shown) {
    if (!v) return;
    v->setHidden(!shown);
    v->setUserInteractionEnabled(shown);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVTeleportOutpostSelectMenu, QVContextDialog, describeSelect)
PLATFORM_CLASS_IMPL_WITH(QVTeleportOutpostDetailMenu, QVContextDialog, describeDetail)

bool qvteleport::canTeleport(std::int32_t radius) { return radius < 2; }

// --- select ----------------------------------------------------------------------------------------

std::shared_ptr<QVTeleportOutpostSelectMenu> QVTeleportOutpostSelectMenu::initWithTile(const std::shared_ptr<QVTile>& tile,
                                                                                       const std::shared_ptr<XKDialog>& backDialog) {
    auto m = create();
    m->tile = tile;
    m->backDialog = backDialog;
    return m;
}

void QVTeleportOutpostSelectMenu::viewDidLoad() {
    QVContextDialog::viewDidLoad();
    const auto self = sharedAs<QVTeleportOutpostSelectMenu>();
    // A scroll view set beforehand is kept; otherwise one is built from the configured frame,
    // whose origin and size are flattened into the four numbers of a platform rectangle.
    if (!scrollView) {
        const CGRect& f = scrollViewFrame;
        scrollView = platform::ui::ScrollView::create({f.origin.x, f.origin.y, f.size.width, f.size.height});
        scrollView->setClipsToBounds(true);
    }
    qvAdoptControls(*view(), self, {scrollView});
    targetLayoutButtons(*view(), self);
    if (!buttonGrid) return;
    buttonGrid->setTarget(self);
    // A grid that already sits in some view stays there; a loose one goes into the scroll view,
    // whose content size is set below.
    if (!buttonGrid->superview()) scrollView->addSubview(buttonGrid);
    std::vector<std::shared_ptr<QVTownCommon>> towns;
    if (const auto player = QVPlayerCommon::localPlayerCommon())
        for (const auto& t : player->towns())
            if (t) towns.push_back(t);
    const QVHexCoord target{tile ? tile->hexX() : 0, tile ? tile->hexY() : 0};
    for (const auto& town : QVTownCommon::sortTowns(towns))
        if (!town->isHometown()) buttonGrid->addButton(QVTownSelectButton::initWithTown(town, target));
    // One row, as wide as the buttons and the gaps after them.
    const auto& buttons = buttonGrid->buttons();
    // The first button's frame stands for all of them, so the buttons are taken to be equally
    // wide. Three buttons 100 wide give (100 + 10) * 3 = 330. With no outposts the content size is
    // zero, but the column count is still held at 1 or more.
    const platform::Rect first = buttons.empty() ? platform::Rect{} : buttons.front()->frame();
    const double width = (first.width + kButtonSpacing) * static_cast<double>(buttons.size());
    scrollView->setContentSize({width, first.height});
    buttonGrid->setFrame({0, 0, width, first.height});
    buttonGrid->setRows(1);
    buttonGrid->setColumns(static_cast<unsigned>(std::max<std::size_t>(1, buttons.size())));
}

std::vector<std::shared_ptr<QVTownSelectButton>> QVTeleportOutpostSelectMenu::townButtons() const {
    std::vector<std::shared_ptr<QVTownSelectButton>> out;
    if (buttonGrid)
        for (const auto& b : buttonGrid->buttons())
            if (auto t = std::dynamic_pointer_cast<QVTownSelectButton>(b)) out.push_back(t);
    return out;
}

// Only the radius is tested here; whether the item is owned is left to the detail menu. A refused
// town shows an error and this menu stays as it was. This menu passes itself on as the dialog to
// go back to.
void QVTeleportOutpostSelectMenu::didTapTownButton(const std::shared_ptr<QVTownSelectButton>& button) {
    const auto town = button ? std::dynamic_pointer_cast<QVTown>(button->town) : nullptr;
    if (!town) return;
    if (!qvteleport::canTeleport(town->radius())) {
        QVErrorPopup::createWithErrorString("OUTPOST_TELEPORT_CANT_TP_2RING_TOWN")->show();
        return;
    }
    QVTeleportOutpostDetailMenu::initWithTile(tile, town, sharedAs<QVTeleportOutpostSelectMenu>())->show();
}

void QVTeleportOutpostSelectMenu::didTapBackButton() {
    platform::logInfo("Back!");
    if (backDialog) backDialog->show();
}

void QVTeleportOutpostSelectMenu::didTapCloseButton() {
    platform::logInfo("Close!");
    hideAndDeselectTile(true, true);
}

// --- detail ----------------------------------------------------------------------------------------

std::shared_ptr<QVTeleportOutpostDetailMenu> QVTeleportOutpostDetailMenu::initWithTile(const std::shared_ptr<QVTile>& tile,
                                                                                       const std::shared_ptr<QVTown>& teleportingTown,
                                                                                       const std::shared_ptr<XKDialog>& backDialog) {
    auto m = create();
    m->tile = tile;
    m->teleportingTown = teleportingTown;
    m->backDialog = backDialog;
    // The needed item depends on the hex and is looked up once, here. Changing the tile afterwards
    // would leave the old item in place for the price, the owned count and the order.
    m->itemStaticObject = tile ? tile->teleportItem() : nullptr;
    return m;
}

// Covers a menu destroyed without dialogDidHide having run. hidePreview does not ask for a shared
// pointer to this menu, which could not be had during destruction.
QVTeleportOutpostDetailMenu::~QVTeleportOutpostDetailMenu() { hidePreview(); }

std::int32_t QVTeleportOutpostDetailMenu::ownedQuantity() const {
    const auto player = QVPlayerCommon::localPlayerCommon();
    if (!player || !itemStaticObject) return 0;
    std::shared_ptr<QVItem> owned;
    // The loop runs on after a match, so a later entry replaces an earlier one and quantities are
    // not added up: entries of 2 and then 5 give 5.
    for (const auto& item : player->items())
        if (item && item->itemType == itemStaticObject->objectID) owned = item;
    return owned ? owned->quantity : 0;
}

void QVTeleportOutpostDetailMenu::viewDidLoad() {
    QVContextDialog::viewDidLoad();
    const auto self = sharedAs<QVTeleportOutpostDetailMenu>();
    qvAdoptControls(*view(), self, {teleportBaseLabel, buildingInvalidLabel, teleportItemLabel, buyButton, useButton});
    targetLayoutButtons(*view(), self);
    const std::string name = platform::uppercaseStringGetter(teleportingTown ? teleportingTown->displayName() : std::string());
    if (teleportBaseLabel) teleportBaseLabel->setTitleParameter1(Value(name));
    // The label is hidden by applying a named configuration to the menu. If that configuration is
    // missing, the error is logged and the label stays visible.
    const auto hideItemLabel = [&] {
        if (const auto c = XKConfiguration::configurationNamed(kHideItemLabelConfiguration)) xkApplyConfiguration(self, c);
        else platform::logError("QVTeleportOutpostDetailMenu: no configuration \"%s\"", kHideItemLabelConfiguration);
    };
    if (!itemStaticObject) {
        // A hex the restriction table does not cover has no item to use or buy.
        platform::logError("Teleport: no teleport item for hex %d,%d", tile ? tile->hexX() : 0, tile ? tile->hexY() : 0);
        setShownAndTouchable(buyButton, false);
        setShownAndTouchable(useButton, false);
        hideItemLabel();
    } else {
        if (buyButton) buyButton->setPrice(static_cast<float>(itemStaticObject->goldCost()));
        const std::int32_t owned = ownedQuantity();
        // The two buttons exclude each other: a count of 0 or less offers buying, 1 or more offers
        // using. The label with the count goes with the second case, in the singular for exactly
        // 1.
        setShownAndTouchable(buyButton, owned <= 0);
        setShownAndTouchable(useButton, owned > 0);
        if (owned > 0) {
            if (teleportItemLabel)
                teleportItemLabel->setTitleParameter1(Value(owned), Value(owned == 1 ? itemStaticObject->displayName : itemStaticObject->plural));
        } else {
            hideItemLabel();
        }
    }
    showPreview();
}

// Needs a map on stage and otherwise does nothing. The preview is read back from the map right
// after it is asked for, so that hidePreview can later recognise it as this menu's own. The build
// placard is hidden meanwhile; didTapBackButton shows it again.
void QVTeleportOutpostDetailMenu::showPreview() {
    const auto map = QVIsoWorld::onStage();
    if (!map) return;
    map->showOutpostTeleportPreview(tile, teleportingTown);
    preview_ = map->outpostPreview();
    map->hideBuildOutpostPlacard();
}

void QVTeleportOutpostDetailMenu::hidePreview() {
    // The map's preview is removed only if it is still the one recorded by showPreview; a newer
    // one from another menu stays. Since the record is cleared at the end, further calls, as from
    // dialogDidHide and then the destructor, do nothing.
    const auto mine = preview_.lock();
    if (const auto map = QVIsoWorld::onStage(); map && mine && map->outpostPreview() == mine) map->hideOutpostTeleportPreview();
    preview_.reset();
}

void QVTeleportOutpostDetailMenu::dialogDidHide(XKDialog& dialog) {
    QVContextDialog::dialogDidHide(dialog);
    hidePreview();
}

void QVTeleportOutpostDetailMenu::teleport() {
    // Buying and using both end here and send the same command, with the town, the hex and the
    // item's id; nothing in it tells the two apart. With any of the three parts missing, the first
    // one lacking is logged and no order goes out.
    if (!itemStaticObject || !teleportingTown || !tile) {
        platform::logError("Teleport: no %s; nothing sent", !itemStaticObject ? "teleport item for the hex" : !teleportingTown ? "outpost" : "hex");
        return;
    }
    QVTeleportOutpostCommand::teleportOutpostWithDelegate(sharedAs<QVTeleportOutpostDetailMenu>(), teleportingTown->townId(), tile->hexX(),
                                                          tile->hexY(), itemStaticObject->objectID);
}

void QVTeleportOutpostDetailMenu::didTapBuyTeleportButton() {
    platform::logInfo("Buy Teleport!");
    teleport();
}

void QVTeleportOutpostDetailMenu::didTapUseTeleportButton() {
    platform::logInfo("Use Teleport!");
    teleport();
}

void QVTeleportOutpostDetailMenu::serviceDidFinishTeleportOutpost() {
    // The preview goes first; the later call from dialogDidHide then finds nothing recorded and
    // has no effect.
    hidePreview();
    hideAndDeselectTile(true, true);
}

// The command layer shows the refusal; the menu stays for another try.
void QVTeleportOutpostDetailMenu::serviceDidFinishTeleportOutpostWithError(const std::string&) {}

void QVTeleportOutpostDetailMenu::didTapBackButton() {
    platform::logInfo("Back!");
    // Holds this menu alive until the method ends, in case showing the other dialog drops the last
    // outside reference to it.
    const auto self = sharedAs<QVTeleportOutpostDetailMenu>();
    if (backDialog) backDialog->show();
    if (const auto map = QVIsoWorld::onStage()) map->showBuildOutpostPlacard();
}

void QVTeleportOutpostDetailMenu::didTapCloseButton() {
    platform::logInfo("Close!");
    hideAndDeselectTile(true, true);
}

void QVTeleportOutpostDetailMenu::didTapCancelButton() {
    platform::logInfo("Cancel!");
    hideAndDeselectTile(true, true);
}

void qvRegisterTeleportMenus() {
    static std::once_flag once;
    // The class registration is guarded and happens once per process, while the opener below is
    // registered again on each call.
    std::call_once(once, [] {
        for (const platform::ClassInfo* info : {&QVTeleportOutpostSelectMenu::staticClassInfo(), &QVTeleportOutpostDetailMenu::staticClassInfo()})
            platform::ClassRegistry::shared().registerClass(*info);
    });
    // Only the first menu can be opened by name; the second needs a chosen town. The request holds
    // its back dialog weakly, so if that is gone the menu opens with none and its Back button
    // shows nothing.
    QVMapMenuOpener::registerMenu("QVTeleportOutpostSelectMenu", [](const QVMapMenuRequest& req) {
        QVTeleportOutpostSelectMenu::initWithTile(req.tile, req.backDialog.lock())->show();
    });
}
