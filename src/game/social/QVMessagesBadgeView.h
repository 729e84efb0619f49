#pragma once
// The count of unread whispers, wherever a layout puts it: hidden at none, refreshed every frame.
#include <memory>

#include "game/ui/QVGameWidgets.h"

class QVMessagesBadgeView : public QVBadgeView {
    PLATFORM_CLASS(QVMessagesBadgeView)
public:
    static std::shared_ptr<QVMessagesBadgeView> create() { return make<QVMessagesBadgeView>(); }
    using QVBadgeView::QVBadgeView;
    void refreshView() override;
};
