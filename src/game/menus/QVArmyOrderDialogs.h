#pragma once
// Two small dialogs around army orders: the warning that an order ends the player's immunity (with
// the time left, redrawn every frame), and the go-to-location dialog that takes typed map
// coordinates and moves the camera there.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game/menus/QVMapContextMenus.h"
#include "game/ui/QVDialog.h"
#include "mapdata/QVHexMath.h"
#include "platform/ui/TextField.h"

class QVMsgPreRenderEvent;
class QVTextField;
class XKLabel;

class QVBreakingImmunityDialog : public QVDialog {
    PLATFORM_CLASS(QVBreakingImmunityDialog)
public:
    static std::shared_ptr<QVBreakingImmunityDialog> create() { return platform::makeObject<QVBreakingImmunityDialog>(); }
    // Held weakly; the dialog listens for the frame from here on.
    static std::shared_ptr<QVBreakingImmunityDialog> initWithDelegate(const std::shared_ptr<QVBreakingImmunityDialogProtocol>& delegate);
    // A new dialog without a delegate.
    std::shared_ptr<QVBreakingImmunityDialog> debugCloneDialog() const { return initWithDelegate(nullptr); }

    std::shared_ptr<QVBreakingImmunityDialogProtocol> delegate() const { return delegate_.lock(); }
    void onPreRender(QVMsgPreRenderEvent& event);
    void updateCountdown();
    void didTapContinueButton();
    void didTapCancelButton();

    // "Time Left: <hours>" for a number of seconds; a time already past shows as none left.
    static std::string countdownText(double secondsLeft);

    std::shared_ptr<XKLabel> messageLabel, countdownLabel;

protected:
    void viewDidLoad() override;

private:
    std::weak_ptr<QVBreakingImmunityDialogProtocol> delegate_;
};

class QVGotoLocationMenu : public XKDialog, public platform::ui::TextFieldDelegate {
    PLATFORM_CLASS(QVGotoLocationMenu)
public:
    static std::shared_ptr<QVGotoLocationMenu> create() { return platform::makeObject<QVGotoLocationMenu>(); }
    std::shared_ptr<QVGotoLocationMenu> debugCloneDialog() const { return create(); }
    const platform::ClassInfo& viewClass() const override;

    void didTapGoButton();
    void didTapCancelButton();

    // The coordinates the player typed, as the game shows them: "%@,%@" of the two fields, read as
    // the dialog reads it. A digit run past 32 bits holds at the edge of the range.
    static QVHexCoord friendlyCoordinatesFromText(const std::string& text);
    // The axial hex of player-facing coordinates, held at the edges of the range.
    static QVHexCoord hexFromFriendly(QVHexCoord friendly);

    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                        const std::string& replacement) override;
    bool textFieldDidBeginEditing(platform::ui::TextField& field) override;
    bool textFieldDidEndEditing(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldReturn(platform::ui::TextField& field) override;

    std::shared_ptr<QVTextField> textFieldX, textFieldY;

protected:
    void viewDidLoad() override;
};

// Registers both dialogs and gives the map's menus the immunity warning by name.
void qvRegisterArmyOrderDialogs();
