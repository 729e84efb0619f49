#pragma once
// A multi-line text entry: the text wraps at the width, return starts a new line, and the view
// keeps the caret in sight while scrolling is on. A delegate is asked about every change and told
// of each change and caret move. Each user change posts "UITextViewTextDidChangeNotification".
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TextInput.h"

namespace platform::ui {

inline constexpr const char* kTextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";

class TextView;

// As the field's: an operation not overridden answers nothing (std::nullopt, or false for the
// did-operations).
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual std::optional<bool> textViewShouldBeginEditing(TextView&) { return std::nullopt; }
    virtual bool textViewDidBeginEditing(TextView&) { return false; }
    virtual std::optional<bool> textViewShouldEndEditing(TextView&) { return std::nullopt; }
    virtual bool textViewDidEndEditing(TextView&) { return false; }
    virtual std::optional<bool> textViewShouldChangeText(TextView&, TextRange, const std::string&) { return std::nullopt; }
    virtual bool textViewDidChange(TextView&) { return false; }
    virtual bool textViewDidChangeSelection(TextView&) { return false; }
};

class TextView : public TextInputView {
    PLATFORM_CLASS(TextView)
public:
    static std::shared_ptr<TextView> create(const Rect& frame = {}) { return make<TextView>(frame); }
    explicit TextView(const Rect& frame = {});

    // Held weakly.
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { delegate_ = std::move(delegate); }
    bool scrollEnabled = true;

protected:
    bool shouldBeginEditing() override;
    void didBeginEditing() override;
    bool shouldEndEditing() override;
    void didEndEditing() override;
    bool shouldChangeText(TextRange range, const std::string& replacement) override;
    void textDidChange() override;
    void selectionDidChange() override;
    void returnKeyPressed() override;
    bool isMultiline() const override { return true; }
    Rect textRect() const override;
    bool scrollsToCaret() const override { return scrollEnabled; }

private:
    std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace platform::ui
