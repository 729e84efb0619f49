#pragma once
// The goals' show-me pointer: from a goal to where it is done. The manager closes the open dialogs,
// moves the map camera to a fitting hex, building or town, or opens the store, inventory, alliance
// or commander menu, and shows the goal's hint in the alert ticker. Its view controller, in the
// game object's show-me layer, bounces an arrow at the hex or at the menu entry found by name
// until the player presses a button, chooses or scrolls a list or taps the map.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVMapCommands.h"
#include "game/ui/QVBouncingArrow.h"
#include "game/ui/QVOverlayView.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKView.h"
#include "mapdata/QVHexMath.h"
#include "platform/ui/View.h"

class QVGoal;
class QVGoalShowMeManager;
class QVMsgPreRenderEvent;
class QVMsgTileTappedEvent;

namespace qvgoalshowme {
// What the map choices read of a tile of one of the player's towns.
struct Tile {
    QVHexCoord hex;
    std::int32_t resourceType = 0;
    bool ownedByActivePlayer = false, insideBounds = false, hasBuilding = false;
    std::int32_t terrain = 0;
};
// What they read of one of the player's buildings.
struct Building {
    QVHexCoord hex;
    std::int32_t buildingType = 0, upgradeRank = 0, patchLevel = 0, freeUnitSlots = 0;
    bool actionInProgress = false, idle = false, inHomeTown = false;
};

// The first empty hex of the towns (in town order): first one on a patch of that resource type
// (r ≠ 0), else one without a patch.
std::optional<QVHexCoord> chooseEmptyTownHex(const std::vector<std::vector<Tile>>& towns, std::int32_t resourceType);
// A building of that type (any for 0) with no action in progress, each town's buildings taken by
// patch level, highest first: one at rank n in any town first, else one below n.
std::optional<QVHexCoord> chooseBuilding(const std::vector<std::vector<Building>>& towns, std::int32_t buildingType, std::int32_t rank);
// The factory to send units from, over the factories in town order: never one below rank n; an
// idle one wins over a busy one unless the choice is already an idle one of the home town; between
// busy ones the most free unit slots.
std::optional<QVHexCoord> chooseIdleFactory(const std::vector<Building>& factories, std::int32_t rank);
// The hex d steps from the world's centre on the way to the home town; the centre when the home
// town is the centre.
QVHexCoord hexTowardsHome(QVHexCoord home, std::int32_t distance);
// Whether a hex at that screen point gets the arrow: a little past the screen's bottom still does.
bool hexArrowShown(platform::ui::Point screen, float screenWidth, float screenHeight);
// Direction 5 resolved: 1 (arrow on the target's right, pointing left) when the pointer view's
// centre lies right of the target's, else 2.
std::int32_t sideDirection(double pointerCentreX, double targetCentreX);
}  // namespace qvgoalshowme

// Passes touches through except to its subviews.
class QVGoalShowMeView : public QVOverlayView {
    PLATFORM_CLASS(QVGoalShowMeView)
public:
    static std::shared_ptr<QVGoalShowMeView> create(const platform::Rect& frame = {}) { return make<QVGoalShowMeView>(frame); }
    using QVOverlayView::QVOverlayView;
};

// Directions: 1 left, 2 right, 3 up, anything else down.
class QVGoalShowMeArrow : public QVBouncingArrow {
    PLATFORM_CLASS(QVGoalShowMeArrow)
public:
    static std::shared_ptr<QVGoalShowMeArrow> create() { return make<QVGoalShowMeArrow>(); }
    using QVBouncingArrow::QVBouncingArrow;

    static const char* configurationName(std::int32_t direction, bool big);
    // The top-left corner for a target, a size and a time.
    static platform::ui::Point placement(const platform::Rect& target, std::int32_t direction, double width, double height,
                                         double seconds, double bounceTime, double bounceDistance);

protected:
    const char* configurationNameFor(std::int32_t d, bool big) const override { return configurationName(d, big); }
    QVArrowSide sideFor(std::int32_t d) const override;
};

class QVGoalShowMeViewController : public XKViewController {
    PLATFORM_CLASS(QVGoalShowMeViewController)
public:
    static constexpr int kMaxMisses = 10;
    static constexpr const char* kCannotFindViewError = "GOAL_SHOW_ME_CANNOT_FIND_VIEW";
    static constexpr const char* kFailureLogType = "GOAL_SHOW_ME_FAILURE";

    static std::shared_ptr<QVGoalShowMeViewController> initWithGoalShowMeManager(const std::shared_ptr<QVGoalShowMeManager>& manager,
                                                                                 float width, float height);
    QVGoalShowMeViewController() = default;
    ~QVGoalShowMeViewController() override;

    const platform::ClassInfo& viewClass() const override { return QVGoalShowMeView::staticClassInfo(); }

    void pointToHex(QVHexCoord hex, std::int32_t direction);
    void pointToViewNamed(const std::string& name, std::int32_t direction);
    void reset();
    void setArrowTarget(const std::shared_ptr<platform::ui::View>& target);
    void setPointingToHex(bool pointing);
    void setHexTarget(QVHexCoord hex) { hexTarget_ = hex; }
    void handleRequestedArrowTarget();
    void hideAllArrows();
    // Accepted for the tutorial's sake; the pointer has no message box to place.
    void setAlignment(const std::string&, platform::ui::Point) {}

    void onPreRender(QVMsgPreRenderEvent& event);
    void onTileTapped(QVMsgTileTappedEvent& event);
    void arrowTargetButtonPressed() { reset(); }
    void arrowTargetCollectionViewCellPressed() { reset(); }
    void collectionViewWillBeginDragging() { reset(); }

    bool pointingToHex() const { return pointingToHex_; }
    QVHexCoord hexTarget() const { return hexTarget_; }
    std::int32_t arrowDirection() const { return arrowDirection_; }
    const std::optional<std::string>& requestedArrowTargetName() const { return requestedArrowTargetName_; }
    int failedFindArrowTargetCount() const { return failedFindArrowTargetCount_; }
    std::shared_ptr<platform::ui::View> arrowTarget() const { return arrowTarget_.lock(); }
    double timePassed() const { return timePassed_; }

    std::shared_ptr<QVGoalShowMeArrow> arrow;

protected:
    void viewDidLoad() override;

private:
    void refreshObservations();

    std::weak_ptr<QVGoalShowMeManager> manager_;
    float screenWidth_ = 0, screenHeight_ = 0;
    double timePassed_ = 0;
    std::int32_t arrowDirection_ = 0;
    std::optional<std::string> requestedArrowTargetName_;
    int failedFindArrowTargetCount_ = 0;
    bool pointingToHex_ = false;
    QVHexCoord hexTarget_{};
    std::weak_ptr<platform::ui::View> arrowTarget_;
};

class QVGoalShowMeManager : public platform::Object, public QVFindNpcTownCommandProtocol {
    PLATFORM_CLASS(QVGoalShowMeManager)
public:
    static constexpr const char* kCannotFindEmptyHexError = "SHOW_ME_CANNOT_FIND_EMPTY_HEX";
    static constexpr const char* kCannotFindBuildingError = "SHOW_ME_CANNOT_FIND_BUILDING";
    // The arrow's directions the manager asks for: above a map target, beside a menu entry.
    static constexpr std::int32_t kMapDirection = 4, kSideDirection = 5;

    // Makes its view controller and puts its view in the game object's show-me layer.
    static std::shared_ptr<QVGoalShowMeManager> initWithScreenWidth(float width, float height);

    void showMeGoal(const std::shared_ptr<QVGoal>& goal);

    void showEmptyTownHex(std::int32_t resourceType);
    void showBuilding(std::int32_t buildingType, std::int32_t rank);
    void showIdleBuilding(std::int32_t buildingId, std::int32_t rank);
    void showIdleFactoryWithLevel(std::int32_t rank);
    void showIdleResearchLabWithLevel(std::int32_t rank);
    void showNpcTown(std::int32_t level, std::int32_t buildingId);
    void moveCamera(std::int32_t distanceFromCenter, float zoom);
    void showStoreItem(std::int32_t itemId);
    void showInventoryItem(std::int32_t itemId);
    void showArrowTarget(const std::string& viewName);
    void openJoinGuildUI();
    void openCommanderFusionUI();
    void openCommanderGearNormalUI();
    void openCommanderGearExpUI();
    void moveCameraToHometownWithZoom(float zoom);

    void serviceDidFinishFindNpcTownWithResult(const platform::Value& hex) override;
    void serviceDidFinishFindNpcTownWithError(const std::string&) override {}

    const std::shared_ptr<QVGoalShowMeViewController>& goalShowMeViewController() const { return viewController_; }
    float screenWidth() const { return screenWidth_; }
    float screenHeight() const { return screenHeight_; }

private:
    // The camera to the hex's plane point, then the arrow above it.
    void pointAtHex(QVHexCoord hex);
    // The store or the inventory on the item's category, scrolled to it; the arrow at its cell on
    // the next turn of the loop.
    void showItemIn(const char* menuClass, std::int32_t itemId, const std::string& cellName);

    float screenWidth_ = 0, screenHeight_ = 0;
    std::shared_ptr<QVGoalShowMeViewController> viewController_;
};

// What the pointer asks of the game above it: whether the world map shows (the arrow shows only
// then). The game object fills it.
struct QVGoalShowMeHost {
    std::function<bool()> worldShown;
    static QVGoalShowMeHost& current();
};

// Makes the pointer's classes known to the configurations.
void qvRegisterGoalShowMeClasses();
