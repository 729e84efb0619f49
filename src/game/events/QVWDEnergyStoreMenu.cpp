/*
 * Sells a war stamina refill for gold in a dialog and fills a grid cell with an energy item. The
 * store is made in code or by class name, and both ways end in setUp, which must run before the
 * layout is chosen because defaultConfiguration reads the flag it stores. Loading the view shows
 * the player's gold and the price; a tap then sends one command with the store as its receiver.
 * The reply, good or bad, closes the store, and a good one first tells the weakly held delegate.
 * The cell shares no state with the store.
 */
#include "game/events/QVWDEnergyStoreMenu.h"

#include <fmt/format.h>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/events/QVWorldDominationWar.h"
#include "game/menus/QVMenuSupport.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

using platform::Value;

namespace {

void describeQVWDEnergyStoreMenu(platform::ClassInfo& i) {
    using M = QVWDEnergyStoreMenu;
    XK_PROPERTY(i, M, goldWidget);
    XK_PROPERTY(i, M, energyDescription);
    XK_PROPERTY(i, M, helpDescriptionLabel);
    XK_PROPERTY(i, M, refillButton);
    i.addMethod("didTapRefillButton:", platform::bindMethod(&M::didTapRefillButton));
    // The war model and the HUD make the store by name.
    i.addMethod("initWithNoEnergy:delegate:", [](platform::Object& self, const std::vector<Value>& args) -> Value {
        // QVWDHUD::didTapAddEnergyButton looks this method up by the same string, so both must
        // change together. Missing arguments are allowed: no first one means energy is left, no
        // object in second place means no delegate.
        auto* store = dynamic_cast<M*>(&self);
        if (!store) return Value();
        const bool outOfEnergy = !args.empty() && args[0].boolValue();
        const auto delegate = args.size() > 1 && args[1].isObject() ? args[1].object() : nullptr;
        store->setUp(outOfEnergy, delegate);
        return Value();
    });
    qvAddCloneMethod<M>(i);
}

void describePackCell(platform::ClassInfo& i) {
    using C = QVWDBattleEnergyPackCell;
    XK_PROPERTY(i, C, backgroundImage);
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, itemNameLabel);
    XK_PROPERTY(i, C, descriptionLabel);
    XK_PROPERTY(i, C, goldImageView);
    XK_PROPERTY(i, C, goldCostLabel);
    XK_PROPERTY(i, C, boostDescriptionLabel);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVWDEnergyStoreMenu, XKDialog, describeQVWDEnergyStoreMenu)
PLATFORM_CLASS_IMPL_WITH(QVWDBattleEnergyPackCell, QVCollectionViewCell, describePackCell)

std::shared_ptr<QVWDEnergyStoreMenu> QVWDEnergyStoreMenu::initWithNoEnergy(bool outOfEnergy, const std::shared_ptr<platform::Object>& refillDelegate) {
    auto store = create();
    store->setUp(outOfEnergy, refillDelegate);
    return store;
}

void QVWDEnergyStoreMenu::setUp(bool outOfEnergy, const std::shared_ptr<platform::Object>& refillDelegate) {
    isOutOfEnergy = outOfEnergy;
    delegate = refillDelegate;
}

XKConfigurationPtr QVWDEnergyStoreMenu::defaultConfiguration() const {
    // The two layouts differ by whether the player ran out of energy; if the chosen one is not
    // found, the base dialog's layout is used.
    if (auto c = XKConfiguration::configurationNamed(isOutOfEnergy ? kOutOfEnergyConfiguration : kWithEnergyConfiguration)) return c;
    return XKDialog::defaultConfiguration();
}

std::int32_t QVWDEnergyStoreMenu::refillGoldCost() {
    const auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    return event ? event->wdStaminaRefillGoldCost : 0;
}

void QVWDEnergyStoreMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    for (const std::shared_ptr<platform::ui::View>& v :
         std::initializer_list<std::shared_ptr<platform::ui::View>>{goldWidget, energyDescription, helpDescriptionLabel, refillButton})
        qvAdoptOutlet(*this, v);
    if (goldWidget) goldWidget->setTitle(QVUtilsCommon::goldAsString());
    // The price is read once, as the view loads; the button does not follow a later change of
    // event.
    if (refillButton) refillButton->setPrice(static_cast<float>(refillGoldCost()));
}

void QVWDEnergyStoreMenu::didTapRefillButton() {
    // The flag, not the disabled button, is what stops a second request, since refillButton may be
    // null.
    if (refillPending_) return;
    refillPending_ = true;
    if (refillButton) refillButton->setEnabled(false);
    QVWorldDominationRefillStaminaCommand::refillStamina(sharedAs<QVWDEnergyStoreMenu>());
}

void QVWDEnergyStoreMenu::serviceDidFinishRefillStamina(const Value&) {
    auto self = sharedAs<QVWDEnergyStoreMenu>();  // hiding may release the store
    // Cleared before the delegate is called, so the delegate finds the store idle.
    refillPending_ = false;
    // The reply has reached the war already, so a repeated attack sees the new stamina.
    if (auto d = std::dynamic_pointer_cast<QVWDEnergyStoreProtocol>(delegate.lock())) d->didRefillStamina();
    hide();
}

void QVWDEnergyStoreMenu::serviceDidFinishRefillStaminaWithError(const std::string&) {
    auto self = sharedAs<QVWDEnergyStoreMenu>();
    // A failed refill leaves the delegate untold, so no attack is repeated; the store just closes.
    refillPending_ = false;
    hide();
}

// --- energy pack cell ------------------------------------------------------------------------------

void QVWDBattleEnergyPackCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), shared_from_this(),
                    {backgroundImage, itemImageView, itemNameLabel, descriptionLabel, goldImageView, goldCostLabel, boostDescriptionLabel});
}

void QVWDBattleEnergyPackCell::setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item) {
    // A null item blanks the picture and the texts and shows a cost of 0, so a reused cell keeps
    // nothing of the item before it.
    if (itemImageView) itemImageView->setImagePath(item ? std::optional<std::string>(item->imagePath()) : std::nullopt);
    // Names and descriptions are shown as they are, never read as formats.
    if (itemNameLabel) itemNameLabel->setTitle(item ? item->displayName : std::string());
    if (goldCostLabel) goldCostLabel->setTitle(fmt::format("{}", item ? item->goldCost() : 0));
    if (descriptionLabel) descriptionLabel->setTitle(item ? item->itemDescription() : std::string());
}
