#pragma once
// One row of a list: its content view (where the row's own views go, over the background) and the
// highlighted and selected states, which subclasses show as they like.
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform::ui {

enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };

class TableViewCell : public View {
    PLATFORM_CLASS(TableViewCell)
public:
    static std::shared_ptr<TableViewCell> create(TableViewCellStyle style, std::string reuseIdentifier);
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Fills the cell and follows its size.
    const std::shared_ptr<View>& contentView() const { return contentView_; }

    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on) { highlighted_ = on; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool on) { selected_ = on; }

private:
    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    bool highlighted_ = false;
    bool selected_ = false;
};

}  // namespace platform::ui
