/*
 * Works out whether the player owns enough of the item that one more town requires, then offers
 * either to go on or to buy what is missing. updateView finds the requirement, and showRequirement
 * fills the labels and returns the gap with its price. A successful purchase runs updateView
 * again, while going on hands the attack parameters to the town selection through QVMapMenuOpener.
 * A second dialog only passes its yes or no to a weakly held delegate. qvRegisterOutpostMenus has
 * to run before either dialog can be opened by its name.
 */
#include "game/menus/QVOutpostMenus.h"

#include <limits>
#include <mutex>

#include "game/data/QVErrorStaticObject.h"
#include "game/data/QVItemStaticObject.h"
#include "game/mapview/QVMapMenus.h"
#include "game/mapview/QVMapOrders.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Numeric.h"

namespace {

using platform::Value;

void describeMaxBases(platform::ClassInfo& i) {
    using M = QVBuildOutpostMaxBasesMenu;
    i.addMethod("didTapAttackAnywayButton:", platform::bindMethod(&M::didTapAttackAnywayButton));
    i.addMethod("didTapCancelButton:", platform::bindMethod(&M::didTapCancelButton));
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        return Value(std::static_pointer_cast<platform::Object>(static_cast<M&>(self).debugCloneDialog()));
    });
}

void describeBuildOutpost(platform::ClassInfo& i) {
    using M = QVBuildOutpostMenu;
    XK_PROPERTY(i, M, imageView);
    XK_PROPERTY(i, M, descriptionLabel);
    XK_PROPERTY(i, M, requirementsLabel);
    XK_PROPERTY(i, M, inventoryLabel);
    XK_PROPERTY(i, M, establishOutpostButton);
    XK_PROPERTY(i, M, buyItemButton);
    i.addMethod("didTapEstablishOutpostButton:", platform::bindMethod(&M::didTapEstablishOutpostButton));
    // Both action names lead to the same handler, so a layout may use either for its buy button.
    i.addMethod("didTapBuyItemButton:", platform::bindMethod(&M::didTapBuyButton));
    i.addMethod("didTapBuyButton:", platform::bindMethod(&M::didTapBuyButton));
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        return Value(std::static_pointer_cast<platform::Object>(static_cast<M&>(self).debugCloneDialog()));
    });
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVBuildOutpostMaxBasesMenu, QVDialog, describeMaxBases)
PLATFORM_CLASS_IMPL_WITH(QVBuildOutpostMenu, QVDialog, describeBuildOutpost)

// --- build outpost -------------------------------------------------------------------------------

std::int32_t qvoutpost::shortfall(std::int32_t owned, std::int32_t required) {
    // The subtraction runs in 64 bits because the difference of two 32-bit values may not fit in
    // 32: 2147483647 required with -1 owned gives 2147483648. Owning more than required counts as
    // 0, not as a negative gap.
    return platform::saturatingInt32(std::max<std::int64_t>(0, static_cast<std::int64_t>(required) - owned));
}

// Widened before multiplying, so 100000 pieces at 50000 gold give 5000000000 instead of
// overflowing.
std::int64_t qvoutpost::price(std::int32_t quantity, std::int32_t goldCost) { return static_cast<std::int64_t>(quantity) * goldCost; }

// Each widget may be null and is then skipped; the result does not depend on them. With 3 owned, 5
// required and a cost of 40 gold it returns a quantity of 2 and 80 gold. When enough is owned it
// returns nullopt, which callers read as "nothing to buy".
std::optional<qvoutpost::Shortfall> qvoutpost::showRequirement(std::int32_t owned, std::int32_t required, const std::string& name,
                                                               const QVItemStaticObject* item, XKLabel* requirementsLabel,
                                                               XKDynamicLabel* inventoryLabel, XKAsyncImageView* imageView) {
    if (requirementsLabel) requirementsLabel->setTitle(std::to_string(required) + " " + name);
    if (inventoryLabel) inventoryLabel->setTitleParameter1(Value(owned), Value(required));
    // Without an item the path is cleared, so no picture of an earlier item stays behind.
    if (imageView) imageView->setImagePath(item ? std::optional<std::string>(item->imagePath()) : std::nullopt);
    const bool shortOfItems = owned < required;
    if (inventoryLabel) {
        const auto colour = shortOfItems ? QVColor::redSecondaryColor() : QVColor::lightBluePrimaryColor();
        if (colour) inventoryLabel->setFontColor(*colour);
    }
    if (!shortOfItems) return std::nullopt;
    Shortfall s;
    s.quantity = shortfall(owned, required);
    // An unknown item is priced at 0.
    s.gold = price(s.quantity, item ? item->goldCost() : 0);
    return s;
}

std::shared_ptr<QVBuildOutpostMenu> QVBuildOutpostMenu::initWithAttackParameters(const std::shared_ptr<QVAttackParameters>& attackParameters,
                                                                                 const std::shared_ptr<XKDialog>& backDialog) {
    auto menu = create();
    menu->attackParameters = attackParameters;
    menu->backDialog = backDialog;
    return menu;
}

void QVBuildOutpostMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    qvAdoptControls(*view(), sharedAs<QVBuildOutpostMenu>(),
                    {imageView, descriptionLabel, requirementsLabel, inventoryLabel, establishOutpostButton, buyItemButton});
    updateView();
}

void QVBuildOutpostMenu::updateView() {
    // Cleared first, so that if no row is found below, didTapBuyButton has no item and sends
    // nothing.
    itemStaticObject.reset();
    const auto player = QVPlayerCommon::localPlayerCommon();
    // The row is chosen by the town count after building: a player with 2 towns gets the row for
    // 3. Without a local player the count is taken as 0 and the row for 1 is used.
    const auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVTownExpansionStaticObject>(
        "where num_towns = " + std::to_string(static_cast<std::int64_t>(player ? player->numberOfTowns() : 0) + 1));
    // No row for the next count means no further outpost can be established, so the menu closes
    // itself and an error popup takes its place. This can happen while the view is still loading,
    // since viewDidLoad calls this method.
    if (rows.empty()) {
        hide();
        QVErrorPopup::createWithErrorString("CAN_T_ESTABLISH_MORE_OUTPOSTS")->show();
        return;
    }
    const auto& row = *rows.front();
    std::int32_t owned = 0;
    // The first entry of the required type decides the amount and further ones are not added up.
    // No player or no such entry leaves it at 0.
    if (player)
        for (const auto& item : player->items())
            if (item && item->itemType == row.requiredItemID) {
                owned = item->quantity;
                break;
            }
    itemStaticObject = XKStaticObject::lookupObjectById<QVItemStaticObject>(row.requiredItemID);
    const std::string name = itemStaticObject ? itemStaticObject->displayName : std::string();
    const std::int32_t required = row.quantityOfRequiredItem;
    if (descriptionLabel) descriptionLabel->setTitleParameter1(Value(required), Value(name));
    const auto missing = qvoutpost::showRequirement(owned, required, name, itemStaticObject.get(), requirementsLabel.get(),
                                                    inventoryLabel.get(), imageView.get());
    // The quantity is kept for didTapBuyButton, so a purchase asks for just the missing pieces and
    // not the full requirement.
    if (missing) {
        quantity = missing->quantity;
        if (buyItemButton) buyItemButton->setPrice(static_cast<float>(missing->gold));
    }
    // Just one of the two buttons shows at a time, depending on whether anything is missing.
    setShown(establishOutpostButton, !missing);
    setShown(buyItemButton, missing.has_value());
}

void QVBuildOutpostMenu::didTapEstablishOutpostButton() {
    // Keeps the menu alive after hide(), as it is still needed as the back dialog of the request
    // below.
    const auto self = sharedAs<QVBuildOutpostMenu>();
    hide();
    QVMapMenuRequest r;
    r.menuClass = "QVTownSelectMenu";
    r.initializer = "initWithAttackParameters:backDialog:";
    r.attackParameters = attackParameters;
    r.backDialog = self;
    QVMapMenuOpener::open(r);
}

void QVBuildOutpostMenu::didTapBuyButton() {
    // Nothing is sent before updateView has found both an item and a gap of at least one.
    if (!itemStaticObject || quantity < 1) return;
    QVPurchaseItemCommand::purchaseItemWithDelegate(sharedAs<QVBuildOutpostMenu>(), itemStaticObject->objectID, quantity);
}

// Counting again after the purchase swaps the buy button for the establish button once the
// player's items cover the requirement.
void QVBuildOutpostMenu::serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>&) { updateView(); }
void QVBuildOutpostMenu::serviceDidFinishPurchaseItemWithError(const std::string&) { hide(); }

std::shared_ptr<QVBuildOutpostMaxBasesMenu> QVBuildOutpostMaxBasesMenu::initWithDelegate(
    const std::shared_ptr<QVBuildOutpostMaxBasesMenuProtocal>& delegate) {
    auto menu = create();
    menu->delegate_ = delegate;
    return menu;
}

void QVBuildOutpostMaxBasesMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    // The two answers are plain configured buttons of the view.
    auto self = sharedAs<QVBuildOutpostMaxBasesMenu>();
    // The class keeps no members for these buttons, so they are sought among the view's direct
    // subviews; one nested deeper would not be reached. Buttons that already have a target keep
    // it.
    for (const auto& v : view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
}

// Hidden first, so the delegate may open the next dialog at once.
void QVBuildOutpostMaxBasesMenu::didTapAttackAnywayButton() {
    const auto self = sharedAs<QVBuildOutpostMaxBasesMenu>();
    hide();
    // The delegate is held weakly: if its menu is gone by now, the tap just closes this dialog.
    if (const auto d = delegate_.lock()) d->maxBaseDialogContinue();
}

void QVBuildOutpostMaxBasesMenu::didTapCancelButton() {
    const auto self = sharedAs<QVBuildOutpostMaxBasesMenu>();
    hide();
    if (const auto d = delegate_.lock()) d->maxBaseDialogCancel();
}

void qvRegisterOutpostMenus() {
    // The flag guards only the class registration; the two openers below are set on every call.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const platform::ClassInfo* info : {&QVBuildOutpostMaxBasesMenu::staticClassInfo(), &QVBuildOutpostMenu::staticClassInfo()})
            platform::ClassRegistry::shared().registerClass(*info);
    });
    // The request holds the back dialog weakly, so the menu may get null here if that dialog has
    // since been destroyed.
    QVMapMenuOpener::registerMenu("QVBuildOutpostMenu", [](const QVMapMenuRequest& req) {
        QVBuildOutpostMenu::initWithAttackParameters(req.attackParameters, req.backDialog.lock())->show();
    });
    QVMapMenuOpener::registerMenu("QVBuildOutpostMaxBasesMenu", [](const QVMapMenuRequest& req) {
        // A delegate that does not implement the protocol becomes null in the cast, and the
        // dialog's answers then reach nobody.
        QVBuildOutpostMaxBasesMenu::initWithDelegate(std::dynamic_pointer_cast<QVBuildOutpostMaxBasesMenuProtocal>(req.delegate.lock()))->show();
    });
}
