#pragma once
// A one-line text entry: placeholder, border style, text shrunk to fit the width when asked,
// content alignments, and a delegate asked about every change. Each user change posts
// "UITextFieldTextDidChangeNotification" with the field.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TextInput.h"

namespace platform::ui {

inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

class TextField;

// A should-operation the delegate does not override answers nothing (std::nullopt) and the field
// goes ahead; a did-operation returns whether the delegate answered it.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual std::optional<bool> textFieldShouldBeginEditing(TextField&) { return std::nullopt; }
    virtual bool textFieldDidBeginEditing(TextField&) { return false; }
    virtual std::optional<bool> textFieldShouldEndEditing(TextField&) { return std::nullopt; }
    virtual bool textFieldDidEndEditing(TextField&) { return false; }
    virtual std::optional<bool> textFieldShouldChangeCharacters(TextField&, TextRange, const std::string&) {
        return std::nullopt;
    }
    virtual std::optional<bool> textFieldShouldClear(TextField&) { return std::nullopt; }
    virtual std::optional<bool> textFieldShouldReturn(TextField&) { return std::nullopt; }
};

enum TextBorderStyle : int { kTextBorderNone = 0, kTextBorderLine = 1, kTextBorderBezel = 2, kTextBorderRoundedRect = 3 };
// Vertical: 0 centre, 1 top, 2 bottom, 3 fill. Horizontal: 0 centre, 1 left, 2 right, 3 fill.
enum ContentVerticalAlignment : int { kContentVerticalCenter = 0, kContentVerticalTop = 1, kContentVerticalBottom = 2, kContentVerticalFill = 3 };
enum ContentHorizontalAlignment : int {
    kContentHorizontalCenter = 0, kContentHorizontalLeft = 1, kContentHorizontalRight = 2, kContentHorizontalFill = 3
};

class TextField : public TextInputView {
    PLATFORM_CLASS(TextField)
public:
    static std::shared_ptr<TextField> create(const Rect& frame = {}) { return make<TextField>(frame); }
    explicit TextField(const Rect& frame = {});

    // Held weakly.
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& text) { placeholder_ = text; }
    int borderStyle = kTextBorderNone;
    int contentVerticalAlignment = kContentVerticalCenter;
    int contentHorizontalAlignment = kContentHorizontalLeft;
    // Shrinks the font (not below minimumFontSize) until the text fits the width.
    bool adjustsFontSizeToFitWidth = false;
    double minimumFontSize = 0;

protected:
    bool shouldBeginEditing() override;
    void didBeginEditing() override;
    bool shouldEndEditing() override;
    void didEndEditing() override;
    bool shouldChangeText(TextRange range, const std::string& replacement) override;
    void textDidChange() override;
    void returnKeyPressed() override;
    bool isMultiline() const override { return false; }
    Rect textRect() const override;
    std::string placeholderText() const override { return placeholder_; }
    Font drawingFont(double scale) override;
    int verticalPlacement() const override;
    void drawBackground(Renderer& renderer, double alpha) override;

private:
    std::weak_ptr<TextFieldDelegate> delegate_;
    std::string placeholder_;
};

}  // namespace platform::ui
