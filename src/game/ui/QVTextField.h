#pragma once
// The game's one-line text input, skinned and laid out by configuration. Once configured, the
// inner field has no border, centred content, the Done key and no automatic return key, whatever
// the configuration said. The widget is the field's delegate and passes each event on to the
// menu's operation when the menu answers it (else the default: yes). A class-wide switch lets the
// tutorial stop all typing.
#include <memory>
#include <optional>
#include <string>

#include "game/ui/QVTextEntryWidget.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/TextField.h"

// What a menu may answer beyond the field's own events.
class QVTextFieldDelegate : public platform::ui::TextFieldDelegate {
public:
    // After each change the user made to the widget's own field.
    virtual bool textFieldDidChange(platform::ui::TextField&) { return false; }
};

class QVTextField : public QVTextEntryWidget, public platform::ui::TextFieldDelegate {
    PLATFORM_CLASS(QVTextField)
public:
    static std::shared_ptr<QVTextField> create() { return make<QVTextField>(); }
    using QVTextEntryWidget::QVTextEntryWidget;
    ~QVTextField() override;

    const std::shared_ptr<platform::ui::TextField>& textField() const { return textField_; }
    void setTextField(std::shared_ptr<platform::ui::TextField> field);

    // The translation of the key becomes the placeholder; reading gives nothing.
    void setLocalizablePlaceholder(const std::string& key);
    // 0 left, 1 centre, 2 right.
    int textHorizontalAlignment() const { return textHorizontalAlignment_; }
    void setTextHorizontalAlignment(int alignment);
    // 0 centre, 1 top, 2 bottom, 3 fill.
    int textVerticalAlignment() const { return textVerticalAlignment_; }
    void setTextVerticalAlignment(int alignment);

    // The menu, held weakly; setting it makes the widget the field's delegate.
    std::shared_ptr<platform::ui::TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<platform::ui::TextFieldDelegate> delegate);

    // A black translucent bar of `frame` holding, at its right end, a "Done" button that ends this
    // field's edit; the keys carry it along their top while the field edits (a number pad has no
    // return key). Off removes it.
    void setKeyboardDoneToolbar(bool on, const platform::Rect& frame = {0, 0, 320, 50});
    const std::shared_ptr<platform::ui::View>& keyboardToolbar() const { return keyboardToolbar_; }
    void doneNumberPad();

    // Only stored: controls already shown are not refreshed.
    static void setAllDisabled(bool disabled);
    static bool allDisabled();

    void awakeFromConfiguration(const XKConfigurationPtr& configuration) override;
    void awakeFromConfiguration() override;

    // The field's events.
    std::optional<bool> textFieldShouldBeginEditing(platform::ui::TextField& field) override;
    bool textFieldDidBeginEditing(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldEndEditing(platform::ui::TextField& field) override;
    bool textFieldDidEndEditing(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                        const std::string& replacement) override;
    std::optional<bool> textFieldShouldClear(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldReturn(platform::ui::TextField& field) override;

protected:
    platform::ui::TextInputView* input() const override { return textField_.get(); }
    void applySettings(platform::ui::TextInputView& control) override;

private:
    // The menu, unless it is the widget itself.
    std::shared_ptr<platform::ui::TextFieldDelegate> menu() const;
    void finishConfiguration();
    void textDidChange(const platform::Notification& notification);

    std::shared_ptr<platform::ui::TextField> textField_;
    std::weak_ptr<platform::ui::TextFieldDelegate> delegate_;
    std::shared_ptr<platform::ui::View> keyboardToolbar_;
    std::string placeholder_;  // kept for a field given later
    int textHorizontalAlignment_ = 0;
    int textVerticalAlignment_ = 1;
    bool observing_ = false;
    bool reportingChange_ = false;
};
