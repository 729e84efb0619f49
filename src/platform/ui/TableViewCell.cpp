/*
 * Builds a list row of 320 by 44 points by default, holding a content view that starts at the
 * cell's bounds and is given flexible width and height so that it follows later resizes.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ClassInfo.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(TableViewCell, View)

std::shared_ptr<TableViewCell> TableViewCell::create(TableViewCellStyle style, std::string reuseIdentifier) {
    return View::make<TableViewCell>(style, std::move(reuseIdentifier));
}

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    contentView_ = View::create(bounds());
    contentView_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    addSubview(contentView_);
}

}  // namespace platform::ui
