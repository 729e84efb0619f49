#pragma once
// The one dialog through which the game reports a refused action. The error key (a server
// refusal reason or the client's own check) is looked up in the error table for title, message,
// button text and an optional action; a key the table does not hold is shown in words with an OK
// button. An action names a handler registered under its first "/"-separated part.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/data/QVErrorStaticObject.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"

class QVButton;
class XKFormattedLabel;

// An error key as words ("BAD_RESPONSE" gives "Bad response."); any other text unchanged.
std::string qvReadableErrorKey(const std::string& text);

class QVErrorPopup : public XKDialog {
    PLATFORM_CLASS(QVErrorPopup)
public:
    // Gets the whole action string.
    using ActionHandler = std::function<void(const std::string& action)>;

    static std::shared_ptr<QVErrorPopup> create() { return platform::makeObject<QVErrorPopup>(); }
    static std::shared_ptr<QVErrorPopup> createWithErrorString(const std::string& key,
                                                               std::optional<std::vector<platform::Value>> args = std::nullopt);

    // Registering a name again replaces the earlier handler (none: removes it).
    static void registerPopupActionHandler(ActionHandler handler, const std::string& actionName);

    const std::string& errorString() const { return errorString_; }
    const std::optional<std::vector<platform::Value>>& errorArgs() const { return errorArgs_; }
    const std::shared_ptr<QVErrorStaticObject>& error() const { return error_; }

    // Without arguments the label's title; with them, the label's format.
    void setMessage(const std::string& message);
    void didTapConfirmButton();

    std::shared_ptr<XKFormattedLabel> messageLabel;
    std::shared_ptr<QVButton> confirmButton;

protected:
    void viewDidLoad() override;

private:
    std::string errorString_;
    std::optional<std::vector<platform::Value>> errorArgs_;
    std::shared_ptr<QVErrorStaticObject> error_;
};
