#pragma once
// What the game's two text inputs share: an image view (the background picture) holding a
// wrapper inset by a padding around the platform's text control, the settings the widget keeps
// and gives the control (font, colour, keyboard and return key), and the enumerated keys'
// string names.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/ui/XKFont.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKKitViews.h"
#include "platform/Value.h"
#include "platform/ui/TextInput.h"

// The position of the name in the list, or the default for any other name.
int qvEnumValueForString(std::string_view name, const std::vector<std::string_view>& names, int defaultValue);
// "Default", "ASCIICapable", ... "Alphabet"; the return keys "Default" ... "Done", "EmergencyCall".
int qvKeyboardTypeForString(std::string_view name);
int qvReturnKeyTypeForString(std::string_view name);

class QVTextEntryWidget : public XKImageView {
    PLATFORM_CLASS(QVTextEntryWidget)
public:
    using XKImageView::XKImageView;

    const std::shared_ptr<XKWrapperView>& wrapperView() const { return wrapperView_; }
    void setWrapperView(std::shared_ptr<XKWrapperView> wrapper);
    // Kept and shown as the widget's own image.
    const std::shared_ptr<XKImage>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<XKImage> image);

    std::string text() const;
    void setText(const std::string& text);
    const std::shared_ptr<XKFont>& font() const { return font_; }
    void setFont(std::shared_ptr<XKFont> font);
    const platform::Color& fontColor() const { return fontColor_; }
    void setFontColor(const platform::Color& color);
    // Reading asks the inner control.
    int keyboardType() const;
    void setKeyboardType(int type);
    int returnKeyType() const;
    void setReturnKeyType(int type);

    // (top, right, bottom, left): the wrapper keeps its anchor and placement, is offset by (left,
    // top) and takes the widget's present size less the padding. Other lists are refused.
    const std::vector<float>& padding() const { return padding_; }
    void setPadding(const platform::Array& padding);

protected:
    virtual platform::ui::TextInputView* input() const = 0;
    // Puts the control in the wrapper (made when there is none) and gives it the kept settings.
    void adoptInput(const std::shared_ptr<platform::ui::TextInputView>& control);
    virtual void applySettings(platform::ui::TextInputView& control);
    // The wrapper, made over the bounds when the configuration gave none.
    XKWrapperView& ensureWrapper();

    int keyboardType_ = 0;
    int returnKeyType_ = 0;

private:
    std::shared_ptr<XKWrapperView> wrapperView_;
    std::shared_ptr<XKImage> backgroundImage_;
    std::shared_ptr<XKFont> font_;
    platform::Color fontColor_{0, 0, 0, 1};
    std::optional<std::string> pendingText_;  // given before there was a control
    std::vector<float> padding_;
};

// Declares the shared keys and their string names on a widget class.
void qvDescribeTextEntryKeys(platform::ClassInfo& info);
