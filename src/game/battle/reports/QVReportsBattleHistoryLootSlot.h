#pragma once
// One thing taken in a battle, shown as a small plate: a resource with its amount, or an item's
// picture.
#include <cstdint>
#include <memory>

#include "kit/ui/XKImageView.h"

class XKAsyncImageView;
class XKLabel;

class QVReportsBattleHistoryLootSlot : public XKImageView {
    PLATFORM_CLASS(QVReportsBattleHistoryLootSlot)
public:
    static std::shared_ptr<QVReportsBattleHistoryLootSlot> create() { return make<QVReportsBattleHistoryLootSlot>(); }
    using XKImageView::XKImageView;
    using XKImageView::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    // The resource type's icon at the icon's laid-out size and "x<amount>".
    void setResource(std::int32_t resourceType, double amount);
    // The item's picture alone.
    void setLootId(std::int32_t itemId);

    std::shared_ptr<XKAsyncImageView> iconImageView, lootImageView;
    std::shared_ptr<XKLabel> amountLabel;
};
