#pragma once
// Editable text shared by the one-line field and the multi-line view: the text, the caret and the
// selection as UTF-16 ranges, composing (marked) text, the keyboard traits, and first responder
// status through the keyboard stand-in. Typing reaches the first responder from the window's
// keyboard input (Keyboard::handleEvent). Every change the user makes is asked of the subclass
// (its delegate) first; text set in code is asked of nobody and announces nothing. Main thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Renderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"

namespace platform::ui {

// A range of UTF-16 code units.
struct TextRange {
    std::size_t location = 0, length = 0;
    std::size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// The return key that reads "Done".
inline constexpr int kReturnKeyDone = 9;

enum class EditingKey { Backspace, Delete, Return, Left, Right, Up, Down, Home, End, Paste };

class TextInputView : public View {
    PLATFORM_CLASS(TextInputView)
public:
    explicit TextInputView(const Rect& frame = {});
    ~TextInputView() override;

    const std::string& text() const { return text_; }
    // Puts the caret at the end.
    void setText(const std::string& text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color) { textColor_ = color; }
    // 0 left, 1 centre, 2 right (the text view adds 3 justified and 4 natural, drawn left).
    int textAlignment() const { return textAlignment_; }
    void setTextAlignment(int alignment) { textAlignment_ = alignment; }

    // Keyboard traits, kept as given for the keys a phone would show.
    int keyboardType = 0;
    int returnKeyType = 0;
    int autocorrectionType = 0;
    // The return key does nothing while the text is empty.
    bool enablesReturnKeyAutomatically = false;
    // A bar the keyboard carries along its top edge while this view edits (a number pad's "Done").
    std::shared_ptr<View> inputAccessoryView;

    // Clamped to the text and widened to whole characters.
    TextRange selectedRange() const { return selection_; }
    void setSelectedRange(TextRange range);
    // Composing text shown at the caret; not part of the text until committed.
    const std::string& markedText() const { return marked_; }

    bool isFirstResponder() const;
    bool isEditing() const { return editing_; }
    // Asks whether editing may begin, ends another view's editing, raises the keyboard.
    bool becomeFirstResponder();
    // Asks whether editing may end, lowers the keyboard.
    bool resignFirstResponder();

    // Input. Each change replaces the selection and is asked first.
    void insertText(const std::string& text);
    void setMarkedText(const std::string& text);
    void deleteBackward();
    void deleteForward();
    void handleKey(EditingKey key, bool extendSelection);
    // Inserts the pasteboard's text as one change.
    void paste();

    void touchesBegan(const std::vector<Touch>& touches, const TouchEvent& event) override;
    void touchesMoved(const std::vector<Touch>&, const TouchEvent&) override {}
    void touchesEnded(const std::vector<Touch>& touches, const TouchEvent& event) override;
    void touchesCancelled(const std::vector<Touch>&, const TouchEvent&) override {}
    void drawContent(Renderer& renderer, double alpha) override;

    // Where the caret stands, in bounds space (for tests and for keeping it in sight).
    Rect caretRect();

protected:
    virtual bool shouldBeginEditing() { return true; }
    virtual void didBeginEditing() {}
    virtual bool shouldEndEditing() { return true; }
    virtual void didEndEditing() {}
    virtual bool shouldChangeText(TextRange /*range*/, const std::string& /*replacement*/) { return true; }
    // After a change the user made.
    virtual void textDidChange() {}
    virtual void selectionDidChange() {}
    virtual void returnKeyPressed() = 0;
    virtual bool isMultiline() const = 0;
    // The rectangle the text is laid out in, and what shows when there is no text.
    virtual Rect textRect() const { return bounds(); }
    virtual std::string placeholderText() const { return {}; }
    // The font the text is drawn in (a one-line field may shrink it to fit).
    virtual Font drawingFont(double /*scale*/) { return font_; }
    // Vertical placement of a single line: 0 centre, 1 top, 2 bottom.
    virtual int verticalPlacement() const { return isMultiline() ? 1 : 0; }
    virtual void drawBackground(Renderer&, double /*alpha*/) {}
    // Whether the text scrolls to keep the caret in sight.
    virtual bool scrollsToCaret() const { return true; }

    // Replaces the range when the change is allowed; the caret follows the new text.
    bool replace(TextRange range, const std::string& replacement);
    std::size_t length16() const;

private:
    struct Line {
        std::size_t start = 0, end = 0;  // bytes, without the line feed
    };
    struct Layout;
    Layout& layout(double scale);
    // The scale the text was last laid out at (1 before it was drawn).
    double layoutScale() const;
    void moveSelection(TextRange range);
    std::size_t caretIndexAt(Point p);
    std::size_t previousBoundary(std::size_t unit) const;
    std::size_t nextBoundary(std::size_t unit) const;
    void moveVertically(int lines, bool extend);

    std::string text_;
    std::string marked_;
    Font font_ = Font::systemFont(17);
    Color textColor_{0, 0, 0, 1};
    int textAlignment_ = 0;
    TextRange selection_;
    std::size_t anchor_ = 0;  // the fixed end while a selection is extended
    bool editing_ = false;
    bool resigning_ = false;
    double scrollY_ = 0, scrollX_ = 0;
    std::shared_ptr<Layout> layout_;
};

}  // namespace platform::ui
