#pragma once
// The game's list: configured from the class's own configuration, its section headers and footers
// scroll away with their rows, and its cells show a pressed background while touched.
#include <memory>
#include <string_view>

#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ui/TableView.h"

class QVTableView : public platform::ui::TableView, public XKConfigurableClass<QVTableView> {
    PLATFORM_CLASS(QVTableView)
public:
    // Made with the class's default configuration applied.
    static std::shared_ptr<QVTableView> create();
    using TableView::TableView;

    // The configured row height: kept here, and answered by the owning menu's row-height question.
    float rowHeight = 0;
    // Shown by the owning menu when it has nothing to list; only held here.
    std::shared_ptr<XKLabel> emptyText;

    bool allowsHeaderViewsToFloat() const override { return false; }
    bool allowsFooterViewsToFloat() const override { return false; }
    // "none" 0, "singleLine" 1, "singleLineEtched" 2, anything else 0.
    static int separatorStyleForString(std::string_view s);
};

class QVTableViewCell : public XKTableViewCell {
    PLATFORM_CLASS(QVTableViewCell)
public:
    static std::shared_ptr<QVTableViewCell> create(std::string reuseIdentifier = {}) {
        return make<QVTableViewCell>(platform::ui::TableViewCellStyle::Default, std::move(reuseIdentifier));
    }
    using XKTableViewCell::XKTableViewCell;

    const std::shared_ptr<XKImageView>& backgroundImageViewDown() const { return backgroundImageViewDown_; }
    void setBackgroundImageViewDown(std::shared_ptr<XKImageView> view);
    // Swaps the two backgrounds while pressed, when both exist.
    void setHighlighted(bool on) override;

private:
    std::shared_ptr<XKImageView> backgroundImageViewDown_;
};
