/*
 * Shows one owned crate or resource pack and opens one at a tap. A crate passes to its own dialog
 * and this one closes; a resource pack is requested from here, and each successful answer lowers
 * the dialog's own count until the last pack closes it. waiting_ blocks taps between request and
 * answer.
 */
#include "game/commerce/QVOpenNowMenu.h"

#include <limits>
#include <mutex>

#include "game/commerce/QVCrateMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/records/QVItem.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

using platform::Value;

namespace {

void describeOpenNow(platform::ClassInfo& i) {
    using M = QVOpenNowMenu;
    XK_PROPERTY(i, M, itemImageView);
    XK_PROPERTY(i, M, itemNameLabel);
    XK_PROPERTY(i, M, numOwnedLabel);
    // Sets the item on the existing object; a missing or wrongly typed argument leaves it null,
    // which the other methods accept.
    i.addMethod("initWithItem:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        if (auto* m = dynamic_cast<M*>(&self)) m->item = !a.empty() && a[0].isObject() ? std::dynamic_pointer_cast<QVItem>(a[0].object()) : nullptr;
        return {};
    });
    i.addMethod("didTapOpenButton:", platform::bindMethod(&M::didTapOpenButton));
    qvAddCloneMethod<M>(i);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVOpenNowMenu, XKDialog, describeOpenNow)

std::shared_ptr<QVOpenNowMenu> QVOpenNowMenu::initWithItem(const std::shared_ptr<QVItem>& item) {
    auto m = create();
    m->item = item;
    return m;
}

void QVOpenNowMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVOpenNowMenu>();
    qvAdoptControls(*view(), self, {itemImageView, itemNameLabel, numOwnedLabel});
    // Looks at direct subviews only; a button that already has a target keeps it.
    for (const auto& v : view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
    quantity = item ? item->quantity : 0;
    updateView();
}

void QVOpenNowMenu::updateView() {
    // The count is shown even without an item.
    if (numOwnedLabel) numOwnedLabel->setTitleParameter1(Value(quantity));
    if (!item) return;
    if (itemNameLabel) itemNameLabel->setTitle(item->displayName());
    if (itemImageView) itemImageView->setImagePath(item->imagePath());
}

void QVOpenNowMenu::didTapOpenButton() {
    platform::logInfo("Use!");
    // One opening at a time: a second tap before the answer sends nothing.
    if (!item || waiting_) return;
    const auto self = sharedAs<QVOpenNowMenu>();
    if (item->isCommanderCrate()) {
        QVCommanderCrateInfoMenu::initAndOpenCrate(item, nullptr)->show();
        hide();
    } else if (item->isItemCrate()) {
        QVOpenItemCrateMenu::initWithCrate(item, nullptr)->show();
        hide();
    } else if (item->isResource()) {
        // Set before sending, so an answer that arrives during the call is not overwritten.
        waiting_ = true;
        QVOpenResourcePackCommand::openResourcePackWithDelegate(self, item->itemId);
    }
}

// From 3 the count falls to 2 and is redrawn; from 1 it falls to 0 and the dialog closes. The
// limit test keeps the decrement from overflowing.
void QVOpenNowMenu::serviceDidFinishOpenResourcePack() {
    waiting_ = false;
    const std::int32_t before = quantity;
    if (quantity > std::numeric_limits<std::int32_t>::min()) --quantity;
    if (before > 1)
        updateView();
    else
        hide();
}

// A refusal closes the dialog without lowering the count.
void QVOpenNowMenu::serviceDidFinishOpenResourcePackWithError(const std::string&) {
    waiting_ = false;
    hide();
}

void qvRegisterOpenNowMenu() {
    static std::once_flag once;
    std::call_once(once, [] { platform::ClassRegistry::shared().registerClass(QVOpenNowMenu::staticClassInfo()); });
}
