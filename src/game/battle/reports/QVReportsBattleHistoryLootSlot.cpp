/*
 * Fills one loot plate over the same three controls in either of two ways: setResource shows the
 * icon and the amount and hides the picture, setLootId does the reverse. Each call sets the
 * visibility of every control that exists, so a plate can change from one kind to the other, and a
 * control that is null is skipped.
 */
#include "game/battle/reports/QVReportsBattleHistoryLootSlot.h"

#include <cstdio>

#include "game/data/QVItemStaticObject.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVResourceTypes.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"

namespace {
void describeSlot(platform::ClassInfo& i) {
    using S = QVReportsBattleHistoryLootSlot;
    XK_PROPERTY(i, S, iconImageView);
    XK_PROPERTY(i, S, lootImageView);
    XK_PROPERTY(i, S, amountLabel);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVReportsBattleHistoryLootSlot, XKImageView, describeSlot)

void QVReportsBattleHistoryLootSlot::awakeFromConfiguration() {
    XKImageView::awakeFromConfiguration();
    qvAdoptControls(*this, sharedAs<QVReportsBattleHistoryLootSlot>(), {iconImageView, lootImageView, amountLabel});
}

void QVReportsBattleHistoryLootSlot::setResource(std::int32_t resourceType, double amount) {
    if (lootImageView) lootImageView->setHidden(true);
    if (iconImageView) {
        iconImageView->setHidden(false);
        // The size is read before the new image goes in and put back after it, so the icon keeps
        // its laid-out size whatever the image measures.
        const CGSize size = iconImageView->size();
        iconImageView->setImage(QVResourceTypes::resourceIconImage(resourceType));
        iconImageView->setSize(size);
    }
    if (amountLabel) {
        char text[64];
        // No decimals are kept: 1234.6 becomes "x1235".
        std::snprintf(text, sizeof text, "x%.0f", amount);
        amountLabel->setHidden(false);
        amountLabel->setTitle(std::string(text));
    }
}

void QVReportsBattleHistoryLootSlot::setLootId(std::int32_t itemId) {
    if (amountLabel) amountLabel->setHidden(true);
    if (iconImageView) iconImageView->setHidden(true);
    if (!lootImageView) return;
    lootImageView->setHidden(false);
    const auto item = XKStaticObject::lookupObjectById<QVItemStaticObject>(itemId);
    // An id without an item object sets an empty path.
    lootImageView->setImagePath(item ? std::optional<std::string>(item->imagePath()) : std::nullopt);
}
