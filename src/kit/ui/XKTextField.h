#pragma once
// The kit's text entry wrappers: a platform text field or text view placed by the kit's rules,
// configured through the wrapper's keys and answering the control's events for the wrapper's own
// delegate. A text field without a delegate that approves accepts no typing; tapping into a text
// view without a delegate empties it.
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/XKFont.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKKitViews.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

// The delegates see the platform control and answer its operations.
class XKTextFieldDelegate : public platform::ui::TextFieldDelegate {};
class XKTextViewDelegate : public platform::ui::TextViewDelegate {};

class XKTextField : public XKWrapperView, public platform::ui::TextFieldDelegate {
    PLATFORM_CLASS(XKTextField)
public:
    static std::shared_ptr<XKTextField> create(const Rect& frame = {});
    // Use create(): the wrapper becomes the field's delegate once it is owned.
    explicit XKTextField(const Rect& frame = {});

    const std::shared_ptr<platform::ui::TextField>& textField() const { return field_; }
    const std::string& text() const { return field_->text(); }
    void setText(const std::string& text) { field_->setText(text); }
    const platform::Color& textColor() const { return field_->textColor(); }
    void setTextColor(const platform::Color& color) { field_->setTextColor(color); }
    int textAlignment() const { return field_->textAlignment(); }
    void setTextAlignment(int alignment) { field_->setTextAlignment(alignment); }
    const std::string& placeholder() const { return field_->placeholder(); }
    void setPlaceholder(const std::string& text) { field_->setPlaceholder(text); }
    int autocorrectionType() const { return field_->autocorrectionType; }
    void setAutocorrectionType(int type) { field_->autocorrectionType = type; }
    int keyboardType() const { return field_->keyboardType; }
    void setKeyboardType(int type) { field_->keyboardType = type; }
    int returnKeyType() const { return field_->returnKeyType; }
    void setReturnKeyType(int type) { field_->returnKeyType = type; }
    const std::shared_ptr<XKFont>& font() const { return font_; }
    void setFont(std::shared_ptr<XKFont> font);
    // Shown behind everything else.
    const std::shared_ptr<XKImageView>& background() const { return background_; }
    void setBackground(std::shared_ptr<XKImageView> background);

    std::shared_ptr<XKTextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<XKTextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
    bool becomeFirstResponder() { return field_->becomeFirstResponder(); }

    bool textFieldDidBeginEditing(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldReturn(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldEndEditing(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                        const std::string& replacement) override;

private:
    std::shared_ptr<platform::ui::TextField> field_;
    std::shared_ptr<XKFont> font_;
    std::shared_ptr<XKImageView> background_;
    std::weak_ptr<XKTextFieldDelegate> delegate_;
};

class XKTextView : public XKWrapperView, public platform::ui::TextViewDelegate {
    PLATFORM_CLASS(XKTextView)
public:
    static std::shared_ptr<XKTextView> create(const Rect& frame = {});
    // Use create(): the wrapper becomes the view's delegate once it is owned.
    explicit XKTextView(const Rect& frame = {});

    const std::shared_ptr<platform::ui::TextView>& textView() const { return view_; }
    const std::string& text() const { return view_->text(); }
    void setText(const std::string& text) { view_->setText(text); }
    void setTextColor(const platform::Color& color) { view_->setTextColor(color); }
    void setTextAlignment(int alignment) { view_->setTextAlignment(alignment); }
    bool scrollEnabled() const { return view_->scrollEnabled; }
    void setScrollEnabled(bool on) { view_->scrollEnabled = on; }
    const std::shared_ptr<XKFont>& font() const { return font_; }
    void setFont(std::shared_ptr<XKFont> font);

    std::shared_ptr<XKTextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<XKTextViewDelegate> delegate) { delegate_ = std::move(delegate); }

    bool textViewDidBeginEditing(platform::ui::TextView& view) override;
    std::optional<bool> textViewShouldChangeText(platform::ui::TextView& view, platform::ui::TextRange range,
                                                 const std::string& replacement) override;
    bool textViewDidEndEditing(platform::ui::TextView& view) override;
    bool textViewDidChange(platform::ui::TextView& view) override;

private:
    std::shared_ptr<platform::ui::TextView> view_;
    std::shared_ptr<XKFont> font_;
    std::weak_ptr<XKTextViewDelegate> delegate_;
};
