#pragma once
// The game's multi-line text input, skinned and laid out by configuration, with a placeholder
// label hidden while editing an empty text. The inner view starts left-aligned with the Done key
// and no automatic return key; configured values replace those. The widget is the view's
// delegate and passes on events of its own inner view only.
#include <memory>
#include <optional>
#include <string>

#include "game/ui/QVTextEntryWidget.h"
#include "kit/ui/XKLabel.h"
#include "platform/ui/TextView.h"

class QVTextView : public QVTextEntryWidget, public platform::ui::TextViewDelegate {
    PLATFORM_CLASS(QVTextView)
public:
    static std::shared_ptr<QVTextView> create() { return make<QVTextView>(); }
    explicit QVTextView(const Rect& frame = {});

    const std::shared_ptr<platform::ui::TextView>& textView() const { return textView_; }
    void setTextView(std::shared_ptr<platform::ui::TextView> view);
    const std::shared_ptr<XKLabel>& placeholderLabel() const { return placeholderLabel_; }
    void setPlaceholderLabel(std::shared_ptr<XKLabel> label);
    // The placeholder label's title.
    std::string placeholder() const;
    void setPlaceholder(const std::string& text);
    // 0 left, 1 centre, 2 right, 3 justified, 4 natural.
    int textAlignment() const { return textAlignment_; }
    void setTextAlignment(int alignment);

    // The menu, held weakly; setting it makes the widget the inner view's delegate.
    std::shared_ptr<platform::ui::TextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<platform::ui::TextViewDelegate> delegate);

    void awakeFromConfiguration(const XKConfigurationPtr& configuration) override;

    std::optional<bool> textViewShouldBeginEditing(platform::ui::TextView& view) override;
    bool textViewDidBeginEditing(platform::ui::TextView& view) override;
    std::optional<bool> textViewShouldEndEditing(platform::ui::TextView& view) override;
    bool textViewDidEndEditing(platform::ui::TextView& view) override;
    std::optional<bool> textViewShouldChangeText(platform::ui::TextView& view, platform::ui::TextRange range,
                                                 const std::string& replacement) override;
    bool textViewDidChange(platform::ui::TextView& view) override;
    bool textViewDidChangeSelection(platform::ui::TextView& view) override;

protected:
    platform::ui::TextInputView* input() const override { return textView_.get(); }
    void applySettings(platform::ui::TextInputView& control) override;

private:
    // The menu when the event comes from the widget's own inner view.
    std::shared_ptr<platform::ui::TextViewDelegate> menuFor(const platform::ui::TextView& view) const;

    std::shared_ptr<platform::ui::TextView> textView_;
    std::shared_ptr<XKLabel> placeholderLabel_;
    std::weak_ptr<platform::ui::TextViewDelegate> delegate_;
    int textAlignment_ = 0;
};
