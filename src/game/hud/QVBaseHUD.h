#pragma once
// What every heads-up display over a scene shares: level and experience bar, gold, the goals
// (mission) button with its countdown and two bouncing hint arrows, the chat ticker, the main
// menu button and one gap-free column of optional buttons that the subclasses fill. The HUD
// stack shows and hides its bottom part. The newest HUD controller is the shared one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/model/QVPlayer.h"
#include "game/ui/QVOverlayView.h"
#include "platform/Value.h"
#include "kit/ui/XKView.h"

class QVButton;
class QVHUDChatPanel;
class QVMsgPreRenderEvent;
class XKDialog;
class XKImageView;
class XKLabel;
class XKXKProgressBar;

// Touches pass except where a control takes them, so the map stays usable between them.
class QVHUDView : public QVOverlayView {
    PLATFORM_CLASS(QVHUDView)
public:
    static std::shared_ptr<QVHUDView> create(const platform::Rect& frame = {}) { return make<QVHUDView>(frame); }
    using QVOverlayView::QVOverlayView;
};

// A new object of the registered class of that name; any other name logs "<name> not available".
platform::ObjectPtr qvMakeObjectNamed(const std::string& className);
// Makes the dialog of a registered class by name; any other name logs "<name> not available"
// and answers null.
std::shared_ptr<XKDialog> qvMakeMenuNamed(const std::string& className);
// The same, shown.
std::shared_ptr<XKDialog> qvShowMenuNamed(const std::string& className);
// Made by name, set up by one named initialiser (which may answer a dialog of its own), then
// shown; a class without that initialiser logs "<name> has no <initialiser>" and answers null.
std::shared_ptr<XKDialog> qvShowMenuNamed(const std::string& className, const char* initializer, const std::vector<platform::Value>& args);

class QVBaseHUD : public XKViewController, public QVPlayerCommonDelegate {
    PLATFORM_CLASS(QVBaseHUD)
public:
    static constexpr const char* kMissionButtonConfiguration = "HUD Mission Button";
    static constexpr const char* kMissionButtonTimerConfiguration = "HUD Mission Button Timer";

    static std::shared_ptr<QVBaseHUD> create();
    QVBaseHUD() = default;
    // The newest HUD controller while it lives, whichever class of the chain asks.
    static std::shared_ptr<QVBaseHUD> sharedInstance();

    // The main menu's class name (empty: none available).
    static void setMainMenuClass(std::string className);
    static const std::string& mainMenuClass();

    const platform::ClassInfo& viewClass() const override { return QVHUDView::staticClassInfo(); }

    virtual void onPreRender(QVMsgPreRenderEvent& event);
    void updateHudButtons();
    virtual void updateHudButtonsStateEnabled(std::vector<std::shared_ptr<platform::ui::View>>& enabled,
                                              std::vector<std::shared_ptr<platform::ui::View>>& disabled);
    void setupGoalArrow();
    void goalsChanged() override;
    void guildChanged(const std::shared_ptr<QVGuild>& guild) override;
    void bounceArrow(double seconds);
    virtual void bounceArrowsWithOffset(float offset);
    virtual void showBottomHUD();
    virtual void hideBottomHUD();
    void updateBottomHudVisibility();
    bool mainButtonsDisabled() const { return mainButtonsDisabled_; }
    virtual void setMainButtonsDisabled(bool disabled);
    void openChatMenu(std::int32_t chatViewType, const std::optional<std::string>& message);
    void chatMenuClosed();
    virtual void bookmarksMenuOpened() {}
    virtual void bookmarksMenuClosed() {}

    void didTapMenuButton();
    void didTapXPViewButton();
    void didTapChatPanelButton();
    void didTapAddGoldButton();
    void didTapGoalsButton();

    std::int32_t displayedGoldAmount() const { return displayedGoldAmount_; }
    bool showingBottomHUD() const { return showingBottomHUD_; }
    double arrowBounceTimer() const { return arrowBounceTimer_; }
    const std::shared_ptr<XKDialog>& chatMenu() const { return chatMenu_; }

    std::shared_ptr<QVButton> resourcesMoreButton, addGoldButton, menuButton, profileButton, missionButton;
    std::shared_ptr<XKXKProgressBar> xpProgressBar;
    std::shared_ptr<XKLabel> xpLabel, goldLabel, limitedMissionTimeLabel;
    std::shared_ptr<XKImageView> missionIconImageView, infoImage, goalArrow, limitedGoalArrow;
    std::shared_ptr<QVHUDChatPanel> chatPanel;
    std::shared_ptr<XKView> missionBadge;

    double arrowBounceTime = 0.3;
    std::int32_t arrowBounceDistance = 10;
    XKGraphicLocation hudButtonsStartLocation{};
    float hudButtonsPadding = 0;

    // The experience bar's fraction: a broken quotient (0 / 0) reads 0, the rest is held to 0..1.
    static float experienceFraction(std::int32_t sinceLastLevelUp, std::int32_t increment);

protected:
    // Registers for frames and player calls; each concrete create() calls it once owned.
    virtual void initialise();
    void viewDidLoad() override;
    // The configured controls of this class and its bases; those in no view join the HUD's view.
    virtual void collectControls(std::vector<std::shared_ptr<platform::ui::View>>& controls) const;
    static void placeArrow(XKImageView& arrow, const CGPoint& resting, float displacement);
    static void captureResting(const XKImageView* arrow, CGPoint& resting);

private:
    std::int32_t displayedGoldAmount_ = -1;
    double arrowBounceTimer_ = 0;
    CGPoint goalArrowInitialPosition_{}, limitedGoalArrowInitialPosition_{};
    std::shared_ptr<XKDialog> chatMenu_;
    bool showingBottomHUD_ = true;
    bool mainButtonsDisabled_ = false;
};
