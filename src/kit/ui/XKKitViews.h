#pragma once
// Small kit views: a wrapper that lets a platform view be placed by the kit's rules, a grid layout
// view, a bar-style progress indicator, the base table cell with a stretchable background, and the
// names configurations give a text field's border style and alignment.
#include <memory>
#include <string>
#include <string_view>

#include "kit/ui/XKImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// "none" 0, "line" 1, "bezel" 2, "roundedRect" 3; anything else 0.
int xkTextFieldBorderStyleForString(std::string_view s);
// "left" 0, "center" 1, "right" 2; anything else 0.
int xkTextAlignmentForString(std::string_view s);

class XKWrapperView : public XKView {
    PLATFORM_CLASS(XKWrapperView)
public:
    static std::shared_ptr<XKWrapperView> create() { return make<XKWrapperView>(); }
    using XKView::XKView;
    std::shared_ptr<View> wrappedView() const { return wrapped_.lock(); }
    // Fills the wrapper and follows its size; a text control keeps a margin from its edges.
    void setWrappedView(const std::shared_ptr<View>& view);

protected:
    void frameOrTransformDidChange(platform::Size oldSize, bool transformChanged) override;

private:
    std::weak_ptr<View> wrapped_;  // held through the subview list
};

class XKLayoutView : public XKView {
    PLATFORM_CLASS(XKLayoutView)
public:
    static std::shared_ptr<XKLayoutView> create() { return make<XKLayoutView>(); }
    using XKView::XKView;
    unsigned rowCount = 0, columnCount = 0;
    float rowSpacing() const { return rowSpacing_; }
    void setRowSpacing(float s);
    float columnSpacing() const { return columnSpacing_; }
    void setColumnSpacing(float s);
    int rowLayout = 0, columnLayout = 0;
    // Mode 2 centres each subview in its cell: columns for rowLayout, rows for columnLayout (the
    // row of subview k is k / columnCount, so a grid fills row by row).
    void layoutSubviews() override;

private:
    float rowSpacing_ = 0, columnSpacing_ = 0;
};

// A bar in an image view; the fill's width is percent x the width inside the insets (not clamped).
class XKXKProgressBar : public XKImageView {
    PLATFORM_CLASS(XKXKProgressBar)
public:
    static std::shared_ptr<XKXKProgressBar> create();
    explicit XKXKProgressBar(const Rect& frame = {});
    const std::shared_ptr<XKImageView>& bar() const { return bar_; }
    void setBar(std::shared_ptr<XKImageView> bar);
    std::shared_ptr<platform::ui::Label> label;  // stored only
    float percent() const { return percent_; }
    void setPercent(float p) { applyPercent(p, false); }
    UIEdgeInsets barInsets{};
    float maxBarWidth() const { return maxBarWidth_; }
    void layoutSubviews() override;

private:
    void applyPercent(float p, bool force);
    std::shared_ptr<XKImageView> bar_;
    float percent_ = 0;
    float maxBarWidth_ = 0;
};

class XKTableViewCell : public platform::ui::TableViewCell, public XKConfigurableClass<XKTableViewCell> {
    PLATFORM_CLASS(XKTableViewCell)
public:
    static std::shared_ptr<XKTableViewCell> create() {
        return make<XKTableViewCell>(platform::ui::TableViewCellStyle::Default, std::string());
    }
    XKTableViewCell(platform::ui::TableViewCellStyle style, std::string reuseIdentifier);
    virtual std::string imageName() const { return {}; }
    virtual float cornerRadius() const { return 0; }
    // The cached picture of imageName, else made (rounded, stretchable) and cached; none for "".
    platform::ui::PicturePtr backgroundImage() const;
    const std::shared_ptr<XKImageView>& backgroundImageView() const { return backgroundImageView_; }
    void setBackgroundImageView(std::shared_ptr<XKImageView> view) { backgroundImageView_ = std::move(view); }
    // Puts the background image view first, filling the cell.
    void awakeFromNib();

private:
    std::shared_ptr<XKImageView> backgroundImageView_;
};
