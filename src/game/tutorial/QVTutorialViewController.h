#pragma once
// The tutorial's overlay: a message box, a bouncing arrow at a control or a map hex, a swiping
// hand for a pan or a slider drag, and the Done and Skip buttons. While it lives every other
// control of the game is locked, player and map sync are suspended and map segments are small;
// it watches the pointed control, the map's taps and the step's completion event and asks the
// tutorial to advance (on the next frame).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/model/QVSyncDisabler.h"
#include "game/ui/QVBouncingArrow.h"
#include "game/ui/QVOverlayView.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKView.h"
#include "platform/ui/View.h"
#include "scenegraph/QVEvent.h"

class QVButton;
class QVMsgPreRenderEvent;
class QVMsgTileTappedEvent;
class QVTutorial;
class XKLabel;

// Passes touches through except to its subviews.
class QVTutorialView : public QVOverlayView {
    PLATFORM_CLASS(QVTutorialView)
public:
    static std::shared_ptr<QVTutorialView> create(const platform::Rect& frame = {}) { return make<QVTutorialView>(frame); }
    using QVOverlayView::QVOverlayView;
};

// Directions: 0 left, 1 right, 2 up, anything else down.
class QVTutorialArrow : public QVBouncingArrow {
    PLATFORM_CLASS(QVTutorialArrow)
public:
    static std::shared_ptr<QVTutorialArrow> create() { return make<QVTutorialArrow>(); }
    explicit QVTutorialArrow(const platform::Rect& frame = {}) : QVBouncingArrow(frame) {
        direction = 1;
        bounceDistance = 50;
    }

    static const char* configurationName(std::int32_t direction, bool big);
    // The top-left corner for a target, a size and a time (the placement rule alone).
    static platform::ui::Point placement(const platform::Rect& target, std::int32_t direction, double width, double height,
                                         double seconds, double bounceTime, double bounceDistance);

protected:
    const char* configurationNameFor(std::int32_t d, bool big) const override { return configurationName(d, big); }
    QVArrowSide sideFor(std::int32_t d) const override;
};

class QVTutorialHand : public XKImageView {
    PLATFORM_CLASS(QVTutorialHand)
public:
    static std::shared_ptr<QVTutorialHand> create() { return make<QVTutorialHand>(); }
    using XKImageView::XKImageView;

    void setAnimateDistance(float distance, float start, float swipe, float end, float hidden);
    void setDirection(std::int32_t direction);
    void pointToLocation(platform::ui::Point point);
    void updateLocation(double seconds);
    // The swipe's offset from the target at a time, and whether the hand is hidden then.
    platform::ui::Point swipeOffset(double seconds, bool* hiddenNow) const;

    platform::ui::Point target{};
    std::int32_t direction = 1;
    float animateDistance = 0, startTime = 0, swipeTime = 0, endTime = 0, hiddenTime = 0;
};

class QVTutorialViewController : public XKViewController {
    PLATFORM_CLASS(QVTutorialViewController)
public:
    static constexpr std::int32_t kMapSegmentSize = 100;
    static constexpr int kMaxMisses = 10;

    static std::shared_ptr<QVTutorialViewController> initWithTutorial(const std::shared_ptr<QVTutorial>& tutorial, float width,
                                                                      float height);
    QVTutorialViewController() = default;
    ~QVTutorialViewController() override;

    const platform::ClassInfo& viewClass() const override { return QVTutorialView::staticClassInfo(); }

    void pointToHex(std::int32_t x, std::int32_t y, std::int32_t direction, bool bigArrow, const std::optional<std::string>& skipCondition,
                    const std::optional<std::string>& skipTarget);
    void pointToViewNamed(const std::optional<std::string>& name, std::int32_t direction, bool bigArrow, bool showDoneButton,
                          float sliderTarget, const std::optional<std::string>& skipCondition,
                          const std::optional<std::string>& skipTarget);
    void setText(const std::string& text);
    void setAlignment(const std::string& alignment, platform::ui::Point offset);
    void setArrowTarget(const std::shared_ptr<platform::ui::View>& target);
    void setAdvanceMessage(const std::optional<std::string>& message);
    static void setButtonsDisabledExceptNamed(const std::string& name);
    void handleRequestedArrowTarget();
    void hideAllArrows();

    void onPreRender(QVMsgPreRenderEvent& event);
    void onTileTapped(QVMsgTileTappedEvent& event);
    void advanceMessageReceived(QVEvent& event);
    void arrowTargetButtonPressed();
    void arrowTargetCollectionViewCellPressed();
    void sliderValueChanged();
    void tutorialBugHackFix(const std::shared_ptr<platform::Object>& slider);
    void didTapDoneButton();
    void didTapSkipButton();
    void arrowTargetGridViewCellPressed();

    // The pointer's decision for a hex at screen point p on a screen of that size: the hand's
    // point and direction when a clamp applied, else none (the arrow points at p).
    struct HexPointer {
        platform::ui::Point point;  // after the clamps
        bool handShown = false;
        platform::ui::Point hand;
        std::int32_t handDirection = 0;
    };
    static HexPointer hexPointer(platform::ui::Point p, float screenWidth, float screenHeight);

    bool pointingToHex() const { return pointingToHex_; }
    std::pair<std::int32_t, std::int32_t> targetHex() const { return targetHex_; }
    std::int32_t arrowDirection() const { return arrowDirection_; }
    bool bigArrow() const { return bigArrow_; }
    float sliderTarget() const { return sliderTarget_; }
    const std::optional<std::string>& requestedArrowTargetName() const { return requestedArrowTargetName_; }
    int failedFindArrowTargetCount() const { return failedFindArrowTargetCount_; }
    std::shared_ptr<platform::ui::View> arrowTarget() const { return arrowTarget_.lock(); }
    const std::optional<std::string>& advanceMessage() const { return advanceMessage_; }
    double timePassed() const { return timePassed_; }

    std::shared_ptr<XKImageView> messageBox;
    std::shared_ptr<XKLabel> messageLabel;
    std::shared_ptr<QVButton> doneButton, skipButton;
    std::shared_ptr<QVTutorialArrow> arrow;
    std::shared_ptr<QVTutorialHand> hand;

protected:
    void viewDidLoad() override;

private:
    void lockInput(const std::optional<std::string>& exceptName);
    void unwatch(const std::shared_ptr<platform::ui::View>& target);
    void watch(const std::shared_ptr<platform::ui::View>& target);
    // Misses wait while a blocking command is out or a scene is about to change.
    static bool lookupsPaused();

    std::weak_ptr<QVTutorial> tutorial_;
    float screenWidth_ = 0, screenHeight_ = 0;
    bool pointingToHex_ = false;
    std::pair<std::int32_t, std::int32_t> targetHex_{0, 0};
    std::int32_t arrowDirection_ = 4;
    bool bigArrow_ = false;
    float sliderTarget_ = 0;
    std::optional<std::string> requestedArrowTargetName_;
    int failedFindArrowTargetCount_ = 0;
    std::weak_ptr<platform::ui::View> arrowTarget_;
    std::optional<std::string> advanceMessage_, currentSkipStepConditionTargetStep_;
    std::vector<std::string> registeredMessages_;
    double timePassed_ = 0;
    std::unique_ptr<QVSyncDisabler> syncDisabler_;
};

// What the overlay asks of the game above it: whether the world map shows, whether a scene
// switch is waiting, and the map segment size override. The game object fills these.
struct QVTutorialHost {
    std::function<bool()> worldShown;
    std::function<bool()> sceneSwitchPending;
    std::function<void(std::int32_t)> overrideMapSegmentSize;
    std::function<void()> clearOverrideMapSegmentSize;
    static QVTutorialHost& current();
};

// Makes the overlay's classes known to the configurations.
void qvRegisterTutorialClasses();
