/*
 * Fills one cell with a limited-time item: picture, name, amount, chain step and, for some items,
 * a description. Callers either use setItemStaticObject directly or reach it by its registered
 * name with untyped values, which are checked and narrowed first. The item is kept after filling,
 * because a tap on the info button opens the contents of that same item.
 */
#include "game/commerce/QVLimitedTimeItemCell.h"

#include <algorithm>
#include <mutex>

#include "game/commerce/QVCrateMenus.h"
#include "game/data/QVItemStaticObject.h"
#include "game/menus/QVMenuSupport.h"
#include "game/ui/QVButton.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"

using platform::Value;

namespace {

// Clamps before narrowing, so an oversized value stays at the nearest limit instead of wrapping:
// 5000000000 becomes 2147483647.
std::int32_t int32Of(const Value& v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v.intValue(), INT32_MIN, INT32_MAX)); }

void describeQVLimitedTimeItemCell(platform::ClassInfo& i) {
    using C = QVLimitedTimeItemCell;
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, amountLabel);
    XK_PROPERTY(i, C, amountBackground);
    XK_PROPERTY(i, C, missionLabel);
    XK_PROPERTY(i, C, descriptionLabel);
    XK_PROPERTY(i, C, infoButton);
    i.addMethod("didTapInfoButton:", platform::bindMethod(&C::didTapInfoButton));
    // Lower folders fill the cell by name: [item row, amount, chain step].
    i.addMethod("setItemStaticObject:amount:chainStep:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        auto* cell = dynamic_cast<C*>(&self);
        // Too few arguments or a first argument that is not an object leave the cell untouched;
        // the indexes below rely on the size test.
        if (!cell || a.size() < 3 || !a[0].isObject()) return {};
        cell->setItemStaticObject(std::dynamic_pointer_cast<QVItemStaticObject>(a[0].object()), int32Of(a[1]), int32Of(a[2]));
        return {};
    });
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVLimitedTimeItemCell, QVCollectionViewCell, describeQVLimitedTimeItemCell)

std::shared_ptr<QVLimitedTimeItemCell> QVLimitedTimeItemCell::create() { return makeConfigured<QVLimitedTimeItemCell>(); }

void QVLimitedTimeItemCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVLimitedTimeItemCell>(),
                    {itemImageView, amountBackground, amountLabel, nameLabel, missionLabel, descriptionLabel, infoButton});
}

void QVLimitedTimeItemCell::setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item, std::int32_t itemAmount, std::int32_t step) {
    item_ = item;
    amount = itemAmount;
    chainStep = step;
    // Everything below reads the item, so a null one ends here, and the tap handler also does
    // nothing for it.
    if (!item_) return;
    // The look first: it places the views the texts below fill.
    const bool describe = item_->showDescriptionLtqEvent;
    xkApplyString(sharedAs<QVLimitedTimeItemCell>(), describe ? kWithDescription : kWithoutDescription);
    if (itemImageView) itemImageView->setImagePath(item_->imagePath());
    if (nameLabel) nameLabel->setTitle(platform::uppercaseStringGetter(item_->displayName));
    // Hidden unless the item is one of the two crate kinds that didTapInfoButton can open.
    if (infoButton) infoButton->setHidden(!item_->isCommanderCrate() && !item_->isItemCrate());
    // The step goes in as a parameter of the label's own title, so the wording around the number
    // stays with the label.
    if (missionLabel) missionLabel->setTitleParameters({Value(chainStep)});
    if (describe && descriptionLabel) descriptionLabel->setTitle(item_->itemDescription());
    // An amount of 0 or less hides label and background together; 4 shows both with "x4". The
    // hidden state is set either way because cells are reused.
    const bool some = amount > 0;
    if (amountLabel) {
        amountLabel->setHidden(!some);
        if (some) amountLabel->setTitle("x" + std::to_string(amount));
    }
    if (amountBackground) amountBackground->setHidden(!some);
}

void QVLimitedTimeItemCell::didTapInfoButton() {
    platform::logInfo("didItemInfoButton");
    if (!item_) return;
    // The commander crate is tested first and wins if an item should answer to both kinds; an item
    // of neither kind opens nothing.
    if (item_->isCommanderCrate())
        QVCommanderCrateInfoMenu::initWithItem(item_, kit::translateString("AVAILABLE COMMANDERS"), nullptr, true)->show();
    else if (item_->isItemCrate())
        QVItemCrateInfoMenu::initWithItem(item_)->show();
}

void qvRegisterLimitedTimeItemCell() {
    static std::once_flag once;
    // Repeated calls are harmless: the class is registered on the first one only.
    std::call_once(once, [] { platform::ClassRegistry::shared().registerClass(QVLimitedTimeItemCell::staticClassInfo()); });
}
