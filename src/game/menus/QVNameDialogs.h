#pragma once
// Renaming the own player: the change-name dialog (opened from the profile, which it tells of a
// successful change) and the forced variant with its own layout and no opener. The client checks
// only the length; the server judges the name and the cool-down.
#include <memory>
#include <optional>
#include <string>

#include "game/commands/QVSocialCommands.h"
#include "game/ui/QVDialog.h"
#include "platform/ui/TextField.h"

class QVButton;
class QVTextField;
class XKLabel;

struct QVChangeNameProtocol {
    virtual ~QVChangeNameProtocol() = default;
    virtual void didChangeName() {}
};

class QVChangeNameDialog : public QVDialog, public QVUpdatePlayerNameCommandProtocol, public platform::ui::TextFieldDelegate {
    PLATFORM_CLASS(QVChangeNameDialog)
public:
    static constexpr std::size_t kMaxNameLength = 32;  // UTF-16 code units

    static std::shared_ptr<QVChangeNameDialog> create() { return platform::makeObject<QVChangeNameDialog>(); }
    static std::shared_ptr<QVChangeNameDialog> initWithDelegate(std::shared_ptr<QVChangeNameProtocol> delegate);

    // "once a day" for a cool-down of one day, else the numbered sentence.
    static std::string cooldownText(std::int32_t days);

    void didTapChangeButton();
    std::shared_ptr<QVChangeNameDialog> debugCloneDialog() const;

    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                        const std::string& replacement) override;
    bool textFieldDidBeginEditing(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldReturn(platform::ui::TextField& field) override;

    void serviceDidFinishUpdatePlayerName() override;
    void serviceDidFinishUpdatePlayerNameWithError(const std::string& reason) override;

    const std::shared_ptr<QVChangeNameProtocol>& delegate() const { return delegate_; }

    std::shared_ptr<QVTextField> textField;
    std::shared_ptr<XKLabel> infoLabel;
    std::shared_ptr<QVButton> changeButton;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVChangeNameProtocol> delegate_;
};

class QVShouldChangeNameDialog : public QVChangeNameDialog {
    PLATFORM_CLASS(QVShouldChangeNameDialog)
public:
    static constexpr const char* kConfigurationName = "Should Change Name Dialog";
    static std::shared_ptr<QVShouldChangeNameDialog> create() { return platform::makeObject<QVShouldChangeNameDialog>(); }

    std::shared_ptr<XKLabel> info2Label;
    void viewWillScale() override;

protected:
    void viewDidLoad() override;
};
