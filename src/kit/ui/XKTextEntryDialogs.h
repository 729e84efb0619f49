#pragma once
// Two small dialogs over the text entry wrappers: a multi-line entry popup that hands its text to
// its delegate on OK, and a name-change dialog that enforces the rule for a player's name.
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/XKButton.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKTextField.h"

class XKMultilineTextEntryPopupDelegate {
public:
    virtual ~XKMultilineTextEntryPopupDelegate() = default;
    virtual void onTextEntryComplete(const std::string& text) = 0;
};

class XKMultilineTextEntryPopup : public XKDialog {
    PLATFORM_CLASS(XKMultilineTextEntryPopup)
public:
    static std::shared_ptr<XKMultilineTextEntryPopup> create() { return platform::makeObject<XKMultilineTextEntryPopup>(); }

    const std::shared_ptr<XKTextView>& textView() const { return textView_; }
    void setTextView(std::shared_ptr<XKTextView> view);
    const std::shared_ptr<XKButton>& okButton() const { return okButton_; }
    void setOkButton(std::shared_ptr<XKButton> button);
    std::shared_ptr<XKMultilineTextEntryPopupDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<XKMultilineTextEntryPopupDelegate> delegate) { delegate_ = std::move(delegate); }

    // Hands the text to the delegate; the popup stays open (closing it is the delegate's part).
    void didTapOkButton();

private:
    std::shared_ptr<XKTextView> textView_;
    std::shared_ptr<XKButton> okButton_;
    std::weak_ptr<XKMultilineTextEntryPopupDelegate> delegate_;
};

class XKNameChangeDelegate {
public:
    virtual ~XKNameChangeDelegate() = default;
    virtual void onNameChangeConfirm(const std::string& name) = 0;
};

class XKNameChange : public XKDialog, public XKTextFieldDelegate {
    PLATFORM_CLASS(XKNameChange)
public:
    static constexpr std::size_t kMaximumNameLength = 20;  // UTF-16 units
    static std::shared_ptr<XKNameChange> create();
    XKNameChange() = default;
    ~XKNameChange() override;

    const std::shared_ptr<XKTextField>& changedNameTextField() const { return field_; }
    // The dialog becomes the field's delegate; no autocorrection, ASCII keys, and the field takes
    // the keyboard.
    void setChangedNameTextField(std::shared_ptr<XKTextField> field);
    const std::shared_ptr<XKLabel>& oldNameLabel() const { return oldNameLabel_; }
    void setOldNameLabel(std::shared_ptr<XKLabel> label);
    const std::shared_ptr<XKButton>& confirmNameChangeButton() const { return confirmButton_; }
    void setConfirmNameChangeButton(std::shared_ptr<XKButton> button);
    const std::shared_ptr<XKTextRun>& textRunNameChangeCost() const { return costRun_; }
    void setTextRunNameChangeCost(std::shared_ptr<XKTextRun> run) { costRun_ = std::move(run); }
    std::shared_ptr<XKNameChangeDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<XKNameChangeDelegate> delegate) { delegate_ = std::move(delegate); }

    void setOldName(const std::string& name);
    void setCostOfNameChange(const std::string& cost);

    // An empty name shows the "Invalid name" alert and the dialog stays; otherwise the delegate
    // gets the name and the dialog hides.
    void didTapConfirmNameChangeButton();

    // The name rule: whether replacing `range` of `text` by `replacement` is allowed. A
    // whitespace after whitespace becomes one space in `text` directly and is refused itself.
    static bool shouldChangeName(std::string& text, platform::ui::TextRange range, const std::string& replacement);

    bool textFieldDidBeginEditing(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldEndEditing(platform::ui::TextField&) override { return true; }
    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                        const std::string& replacement) override;

private:
    void observeNameChanges();
    std::shared_ptr<XKTextField> field_;
    std::shared_ptr<XKLabel> oldNameLabel_;
    std::shared_ptr<XKButton> confirmButton_;
    std::shared_ptr<XKTextRun> costRun_;
    std::weak_ptr<XKNameChangeDelegate> delegate_;
};
