/*
 * Leads the player to the thing a goal asks for: a hex on the map, a building, a town or an item
 * in a menu. The manager reads the goal's show-me type, collects plain facts from the live game,
 * lets the pure functions in qvgoalshowme choose a hex, and then moves the camera or opens a menu.
 * The view controller holds the pointer's state, which is a hex, a view or a view name still being
 * looked for, and places the bouncing arrow before each frame. Button presses, list choices, drags
 * and tile taps feed back into its reset(), which ends the pointing. Starting a new goal resets
 * the old pointer and closes dialogs before anything new opens.
 */
#include "game/goals/QVGoalShowMe.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "game/core/QVShellEvents.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/map/QVCamera.h"
#include "game/map/QVTile.h"
#include "game/menus/QVCommanderGearMenus.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVGoal.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVResourceRecord.h"
#include "game/model/QVTown.h"
#include "game/records/QVItem.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVBouncingArrow.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVViewLookup.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "kit/XKLog.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKButton.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Numeric.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

using platform::Value;
using platform::ui::Point;
using platform::ui::View;

namespace {
void describeQVGoalShowMeViewController(platform::ClassInfo& i) { XK_PROPERTY(i, QVGoalShowMeViewController, arrow); }

constexpr const char* kCollectionViewWillBeginDragging = "QVCollectionViewWillBeginDragging";

// The order matters to the callers: chooseEmptyTownHex and chooseBuilding take the first match, so
// an earlier town wins over a later one. Null towns are dropped before sorting, and towns that are
// not a QVTown after it.
std::vector<std::shared_ptr<QVTown>> sortedTowns(const QVPlayerCommon& player) {
    std::vector<std::shared_ptr<QVTownCommon>> common;
    for (const auto& town : player.towns())
        if (town) common.push_back(town);
    std::vector<std::shared_ptr<QVTown>> towns;
    for (const auto& town : QVTownCommon::sortTowns(common))
        if (auto live = std::dynamic_pointer_cast<QVTown>(town)) towns.push_back(std::move(live));
    return towns;
}

// A town's buildings by building id: its index keeps no order of its own.
std::vector<std::shared_ptr<QVBuilding>> buildingsById(std::vector<std::shared_ptr<QVBuilding>> buildings) {
    // Nulls must go first, because the comparison below dereferences both sides.
    std::erase(buildings, nullptr);
    std::stable_sort(buildings.begin(), buildings.end(), [](const auto& a, const auto& b) { return a->buildingId() < b->buildingId(); });
    return buildings;
}

// Copies what the choosers need into a plain record, so they can work without live game objects. A
// building without a resource patch gets patch level 0 and so sorts behind those with a higher
// one.
qvgoalshowme::Building factsOf(const QVBuilding& b, bool inHomeTown) {
    qvgoalshowme::Building f;
    f.hex = b.hexCoord();
    f.buildingType = b.buildingType();
    f.upgradeRank = b.upgradeRank();
    const auto patch = b.resource();
    f.patchLevel = patch ? patch->patchLevel : 0;
    f.freeUnitSlots = b.freeUnitSlots();
    f.actionInProgress = b.actionInProgress();
    f.idle = b.isIdle();
    f.inHomeTown = inHomeTown;
    return f;
}

std::shared_ptr<QVPlayerCommon> localPlayer() { return QVPlayerCommon::localPlayerCommon(); }

// The home town's hex; the world's centre without one.
QVHexCoord homeHex() {
    if (const auto player = localPlayer())
        for (const auto& town : player->towns())
            if (town && town->isHometown()) return town->hexCoord();
    return {0, 0};
}

void showError(const char* key) { QVErrorPopup::createWithErrorString(key)->show(); }
}  // namespace

PLATFORM_CLASS_IMPL(QVGoalShowMeView, QVOverlayView)
PLATFORM_CLASS_IMPL(QVGoalShowMeArrow, QVBouncingArrow)
PLATFORM_CLASS_IMPL_WITH(QVGoalShowMeViewController, XKViewController, describeQVGoalShowMeViewController)
PLATFORM_CLASS_IMPL(QVGoalShowMeManager, platform::Object)

void qvRegisterGoalShowMeClasses() {
    // The controller's init calls this every time, so the flag keeps the four classes from being
    // registered again.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVGoalShowMeView::staticClassInfo(), &QVGoalShowMeArrow::staticClassInfo(),
                                                &QVGoalShowMeViewController::staticClassInfo(), &QVGoalShowMeManager::staticClassInfo()})
            r.registerClass(*info);
    });
}

// One host shared by the whole process. Its worldShown callback is asked on each frame, and while
// it is unset the arrow stays hidden.
QVGoalShowMeHost& QVGoalShowMeHost::current() {
    static QVGoalShowMeHost host;
    return host;
}

// --- the choices ------------------------------------------------------------------------------------

namespace qvgoalshowme {

// Returns the first free hex, going town by town: owned by the player, inside the bounds, without
// a building and on terrain 0. With resource 3 wanted, all towns are searched for a type 3 tile
// first, and only then for a tile of type 0; a tile of type 2 is never offered.
std::optional<QVHexCoord> chooseEmptyTownHex(const std::vector<std::vector<Tile>>& towns, std::int32_t resourceType) {
    const auto pass = [&](std::int32_t wanted) -> std::optional<QVHexCoord> {
        for (const auto& tiles : towns)
            for (const Tile& t : tiles)
                if (t.resourceType == wanted && t.ownedByActivePlayer && t.insideBounds && !t.hasBuilding && t.terrain == 0) return t.hex;
        return std::nullopt;
    };
    // Type 0 goes straight to the last pass, which is already the search for tiles without a
    // resource.
    if (resourceType != 0)
        if (auto hex = pass(resourceType)) return hex;
    return pass(0);
}

// Looks through all towns for the exact rank before accepting a lower one. With rank 5 wanted and
// ranks 3, 6 and 5 in order, the first pass returns the 5; without it, the second pass returns the
// 3. A building above the rank is never chosen, and type 0 accepts every type.
std::optional<QVHexCoord> chooseBuilding(const std::vector<std::vector<Building>>& towns, std::int32_t buildingType, std::int32_t rank) {
    std::vector<std::vector<Building>> ordered = towns;
    // Sorting stays within each town, so town order still counts for more than patch level. The
    // stable sort leaves buildings of equal patch level in the order the caller gave, which is by
    // building id.
    for (auto& buildings : ordered)
        std::stable_sort(buildings.begin(), buildings.end(), [](const Building& a, const Building& b) { return a.patchLevel > b.patchLevel; });
    const auto pass = [&](bool exact) -> std::optional<QVHexCoord> {
        for (const auto& buildings : ordered)
            for (const Building& b : buildings) {
                if (buildingType != 0 && b.buildingType != buildingType) continue;
                if (b.actionInProgress) continue;
                if (exact ? b.upgradeRank == rank : b.upgradeRank < rank) return b.hex;
            }
        return std::nullopt;
    };
    if (auto hex = pass(true)) return hex;
    return pass(false);
}

// Factories below the rank are left out. An idle factory replaces the current choice unless that
// one is idle and in the home town; a busy one replaces only a busy one with fewer free slots. So
// for busy, idle away, idle at home, idle away, the choice moves to the second, then the third,
// and stays there.
std::optional<QVHexCoord> chooseIdleFactory(const std::vector<Building>& factories, std::int32_t rank) {
    const Building* chosen = nullptr;
    for (const Building& f : factories) {
        if (f.upgradeRank < rank) continue;
        if (!chosen || (f.idle && !(chosen->idle && chosen->inHomeTown)) ||
            (!f.idle && !chosen->idle && f.freeUnitSlots > chosen->freeUnitSlots))
            chosen = &f;
    }
    if (!chosen) return std::nullopt;
    return chosen->hex;
}

// Walks the given distance from the centre along the straight line to the home town. If home.x is
// 5 and the hex distance 10, a distance of 5 gives 5 / 10 * 5 = 2.5, floored to 2; a home.x of -5
// gives -2.5, floored to -3. A distance greater than the home town's leads past it.
QVHexCoord hexTowardsHome(QVHexCoord home, std::int32_t distance) {
    const QVHexCoord centre{0, 0};
    const double e = qv_hex_distance(home.x, home.y, centre.x, centre.y);
    // The way to a home town at the centre has no direction: the centre itself.
    if (!(e > 0)) return centre;
    const double x = std::floor(centre.x + (static_cast<double>(home.x) - centre.x) / e * distance);
    const double y = std::floor(centre.y + distance * (static_cast<double>(home.y) - centre.y) / e);
    return {platform::clampToInt32(x), platform::clampToInt32(y)};
}

// The margins are uneven and their limits count as inside. On a 1000 by 600 screen, x may run from
// 30 to 1000 and y from -40 to 630.
bool hexArrowShown(Point p, float screenWidth, float screenHeight) {
    return p.y >= -40 && p.y <= screenHeight + 30.0 && p.x >= 30 && p.x <= screenWidth;
}

// The arrow stands on the side of the target that faces the pointer view's centre. With that
// centre at 500, a target at 200 gives 1, an arrow pointing left from the target's right; a target
// at 800 gives 2, and so does one at exactly 500.
std::int32_t sideDirection(double pointerCentreX, double targetCentreX) { return pointerCentreX > targetCentreX ? 1 : 2; }

}  // namespace qvgoalshowme

// --- arrow ------------------------------------------------------------------------------------------

const char* QVGoalShowMeArrow::configurationName(std::int32_t direction, bool big) {
    switch (direction) {
    case 1: return big ? "Goal Show Me Arrow Big Left" : "Goal Show Me Arrow Small Left";
    case 2: return big ? "Goal Show Me Arrow Big Right" : "Goal Show Me Arrow Small Right";
    case 3: return big ? "Goal Show Me Arrow Big Up" : "Goal Show Me Arrow Small Up";
    default: return big ? "Goal Show Me Arrow Big Down" : "Goal Show Me Arrow Small Down";
    }
}

namespace {
// The pointer's directions: 1 left, 2 right, 3 up, anything else down (the way the arrow points).
QVArrowSide showMeArrowSide(std::int32_t direction) {
    // The side is the opposite of the direction: an arrow that points left has to stand to the
    // right of its target.
    switch (direction) {
    case 1: return QVArrowSide::RightOfTarget;
    case 2: return QVArrowSide::LeftOfTarget;
    case 3: return QVArrowSide::BelowTarget;
    default: return QVArrowSide::AboveTarget;
    }
}
}  // namespace

QVArrowSide QVGoalShowMeArrow::sideFor(std::int32_t d) const { return showMeArrowSide(d); }

// Uses the same mapping as sideFor, so a computed origin agrees with the side the arrow takes by
// itself.
Point QVGoalShowMeArrow::placement(const platform::Rect& r, std::int32_t direction, double w, double h, double t, double bounceTime,
                                   double bounceDistance) {
    return qvBouncingArrowOrigin(r, showMeArrowSide(direction), w, h, t, bounceTime, bounceDistance);
}

// --- the controller ---------------------------------------------------------------------------------

std::shared_ptr<QVGoalShowMeViewController> QVGoalShowMeViewController::initWithGoalShowMeManager(
    const std::shared_ptr<QVGoalShowMeManager>& manager, float width, float height) {
    qvRegisterGoalShowMeClasses();
    auto c = std::make_shared<QVGoalShowMeViewController>();
    c->manager_ = manager;
    c->screenWidth_ = width;
    c->screenHeight_ = height;
    auto& broadcaster = QVBroadcaster::sharedInstance();
    broadcaster.addEventListener(&QVGoalShowMeViewController::onPreRender, c, QVMsgPreRenderEvent::kType);
    broadcaster.addEventListener(&QVGoalShowMeViewController::onTileTapped, c, QVMsgTileTappedEvent::kType);
    c->view();  // loads the layout
    return c;
}

// Observations are registered under this object, so they are removed by its address here; the
// callbacks hold only a weak reference.
QVGoalShowMeViewController::~QVGoalShowMeViewController() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void QVGoalShowMeViewController::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto v = view();
    XKDeviceUIAdjustment::adjustConfiguredLayoutForDevice(*v);
    if (arrow) {
        // The arrow may already have a parent from the layout, and is added to the view only when
        // it has none.
        if (!arrow->superview()) v->addSubview(arrow);
        arrow->setHidden(true);
        // Touches must pass the arrow by, since it is drawn next to or over the very thing the
        // player should press.
        arrow->setUserInteractionEnabled(false);
        arrow->setBounceTime(0.4, 10);
    }
    v->setUserInteractionEnabled(true);
}

// Only the observations of the present state: any press, choice or scroll while a view is pointed
// at, the press about to happen while a hex is.
void QVGoalShowMeViewController::refreshObservations() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Starting from nothing keeps repeated calls from registering twice, and drops observations
    // that belonged to the previous target.
    center.removeObserver(this);
    std::vector<const char*> names;
    // The target is held weakly, so a view that has been destroyed counts as no target.
    if (arrowTarget_.lock()) names = {kXKButtonDidSendActionToTarget, kQVCollectionViewSelectionMade, kCollectionViewWillBeginDragging};
    if (pointingToHex_) names.push_back(kXKButtonWillSendActionToTarget);
    std::weak_ptr<QVGoalShowMeViewController> weak = sharedAs<QVGoalShowMeViewController>();
    for (const char* name : names)
        center.addObserver(shared_from_this(), name, [weak](const platform::Notification&) {
            // reset() clears both targets through their setters, which come back to
            // refreshObservations, so the first notification also ends the observing.
            if (auto self = weak.lock()) self->reset();
        });
}

// Changes of target go through this setter so that the observed notifications follow it; writing
// the field directly would leave the old set in place.
void QVGoalShowMeViewController::setArrowTarget(const std::shared_ptr<View>& target) {
    arrowTarget_ = target;
    refreshObservations();
}

void QVGoalShowMeViewController::setPointingToHex(bool pointing) {
    pointingToHex_ = pointing;
    refreshObservations();
}

// Hex and view pointing exclude each other. The pending name is dropped too, or a later frame
// could find that view and set it as a target beside the hex.
void QVGoalShowMeViewController::pointToHex(QVHexCoord hex, std::int32_t direction) {
    setArrowTarget(nullptr);
    setHexTarget(hex);
    setPointingToHex(true);
    arrowDirection_ = direction;
    requestedArrowTargetName_.reset();
}

// Clears both targets, then tries the name at once. If the view does not exist yet, the name stays
// pending and onPreRender tries again each frame.
void QVGoalShowMeViewController::pointToViewNamed(const std::string& name, std::int32_t direction) {
    setArrowTarget(nullptr);
    setPointingToHex(false);
    arrowDirection_ = direction;
    requestedArrowTargetName_ = name;
    handleRequestedArrowTarget();
}

// Returns the controller to pointing at nothing. It can be called at any time, also when nothing
// is shown, and sets the count of failed searches back to 0.
void QVGoalShowMeViewController::reset() {
    hideAllArrows();
    setArrowTarget(nullptr);
    setPointingToHex(false);
    requestedArrowTargetName_.reset();
    failedFindArrowTargetCount_ = 0;
}

void QVGoalShowMeViewController::hideAllArrows() {
    if (arrow) arrow->setHidden(true);
}

// Turns a pending name into a target, if its view can be found by now. Runs once when the name is
// set and then once per frame until it succeeds or gives up.
void QVGoalShowMeViewController::handleRequestedArrowTarget() {
    if (!requestedArrowTargetName_) return;
    const std::string requested = *requestedArrowTargetName_;
    std::optional<std::string> parent;
    std::string name = requested;
    // Exactly one dot splits the name into parent and view: "Menu.Cell" looks for Cell with the
    // parent Menu. Names with no dot or with several, such as "a.b.c", are looked up whole.
    if (const auto dot = requested.find('.'); dot != std::string::npos && requested.find('.', dot + 1) == std::string::npos) {
        parent = requested.substr(0, dot);
        name = requested.substr(dot + 1);
    }
    if (auto found = qvFindTopmostViewNamed(name, parent)) {
        setArrowTarget(found);
        requestedArrowTargetName_.reset();
        failedFindArrowTargetCount_ = 0;
        return;
    }
    // The count is compared before it is raised, so kMaxMisses failures pass silently and the next
    // one reports. If the limit were 3, the fourth miss would show the error and reset the
    // pointer.
    if (failedFindArrowTargetCount_++ < kMaxMisses) return;
    showError(kCannotFindViewError);
    XKLogger::logMessage("ERROR: Goal Show Me can't find view: " + requested, kFailureLogType);
    reset();
}

// A tap on the map ends only a hex pointer; an arrow at a view, or a name still pending, is left
// alone.
void QVGoalShowMeViewController::onTileTapped(QVMsgTileTappedEvent&) {
    if (pointingToHex_) reset();
}

// Recomputes the arrow from its target on each frame, because the camera, the lists and the views
// may have moved since the last one.
void QVGoalShowMeViewController::onPreRender(QVMsgPreRenderEvent& event) {
    const auto self = sharedAs<QVGoalShowMeViewController>();
    timePassed_ += event.seconds();
    // Comes before the target is read, so a view found now gets its arrow in this same frame.
    handleRequestedArrowTarget();
    if (!isViewLoaded() || !arrow) return;
    const auto v = view();
    const auto game = QVGameCommon::sharedInstance();
    platform::Rect rect{};
    double targetCentreX = 0;
    if (pointingToHex_) {
        const auto world = qv_hex_to_world_pixels(hexTarget_.x, hexTarget_.y);
        const auto camera = game ? game->camera() : nullptr;
        const QVCameraPoint screen = camera ? camera->worldToScreenPos({world.x, world.y}) : QVCameraPoint{world.x, world.y};
        // Only the arrow is hidden while the hex is out of range. The target is kept, so the arrow
        // returns when the player scrolls back to it.
        if (!qvgoalshowme::hexArrowShown({screen.x, screen.y}, screenWidth_, screenHeight_)) {
            arrow->setHidden(true);
            return;
        }
        // The screen position is taken as a point of the tutorial overlay and converted to this
        // view's coordinates. Without that layer it is used unchanged.
        const View* layer = game && game->tutorialOverlayView() ? game->tutorialOverlayView().get() : nullptr;
        const Point p = layer ? layer->convertPoint({screen.x, screen.y}, v.get()) : Point{screen.x, screen.y};
        // A hex is passed as a rectangle of no size, so the arrow points at a single spot rather
        // than at an edge.
        rect = {p.x, p.y, 0, 0};
        targetCentreX = screen.x;
    } else if (const auto target = arrowTarget_.lock()) {
        const auto& b = target->bounds();
        const Point o = target->convertPoint({b.x, b.y}, v.get());
        rect = {o.x, o.y, b.width, b.height};
        const auto f = target->frame();
        targetCentreX = f.x + f.width / 2;
    } else {
        // Reached when nothing is pointed at, while a name is still pending, and after the target
        // view has been destroyed.
        arrow->setHidden(true);
        return;
    }
    arrow->pointToRect(rect);
    std::int32_t direction = arrowDirection_;
    // The side is worked out anew each frame and not stored in arrowDirection_, so the arrow can
    // change sides when its target moves across the centre.
    if (direction == QVGoalShowMeManager::kSideDirection) {
        const auto own = v->frame();
        direction = qvgoalshowme::sideDirection(own.x + own.width / 2, targetCentreX);
    }
    arrow->setDirection(direction, false);
    // Hidden is the default. The arrow appears only if the host has a worldShown callback and it
    // returns true, and it is moved last, once rectangle and direction are set.
    arrow->setHidden(true);
    const auto& shown = QVGoalShowMeHost::current().worldShown;
    if (shown && shown()) {
        arrow->setHidden(false);
        arrow->updateLocation(timePassed_);
    }
}

// --- the manager ------------------------------------------------------------------------------------

std::shared_ptr<QVGoalShowMeManager> QVGoalShowMeManager::initWithScreenWidth(float width, float height) {
    // The manager has to exist first, because the controller is given a shared pointer to it.
    // Without a game or its overlay layer the manager is still returned, but the controller's view
    // is not added to any parent.
    auto m = std::make_shared<QVGoalShowMeManager>();
    m->screenWidth_ = width;
    m->screenHeight_ = height;
    m->viewController_ = QVGoalShowMeViewController::initWithGoalShowMeManager(m, width, height);
    if (const auto game = QVGameCommon::sharedInstance())
        if (const auto& layer = game->goalShowMeOverlayView()) layer->addSubview(m->viewController_->view());
    return m;
}

void QVGoalShowMeManager::showMeGoal(const std::shared_ptr<QVGoal>& goal) {
    if (!goal) return;
    // A new call replaces the pointer that may still show.
    if (viewController_) viewController_->reset();
    // Must run before the switch below: several goal types open a menu of their own, which this
    // call would close again if it came later.
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
    if (const auto game = QVGameCommon::sharedInstance()) {
        game->deselectTile();
        game->hideTownPreview();
    }
    const std::uint32_t type = goal->showMeType();
    switch (type) {
    case 1: {
        // The target is a building; its resource type decides which kind of hex to look for.
        // Without a row the type is 0, a hex without a resource.
        const auto row = XKStaticObject::lookupObjectById<QVBuildingStaticObject>(goal->showMeTargetId());
        showEmptyTownHex(row ? row->resourceTypeId : 0);
        break;
    }
    case 2: showBuilding(goal->showMeTargetId(), goal->showMeLevel()); break;
    case 3: showIdleBuilding(goal->showMeTargetId(), goal->showMeLevel()); break;
    // The arguments are the other way round from the two cases above: level first, then the target
    // id.
    case 4: showNpcTown(goal->showMeLevel(), goal->showMeTargetId()); break;
    case 5: moveCamera(goal->showMeDistanceFromCenter(), goal->showMeZoom()); break;
    case 6: showStoreItem(goal->showMeTargetId()); break;
    case 7: showInventoryItem(goal->showMeTargetId()); break;
    case 8: openJoinGuildUI(); break;
    case 9: openCommanderFusionUI(); break;
    case 10: openCommanderGearNormalUI(); break;
    case 11: openCommanderGearExpUI(); break;
    case 12: moveCameraToHometownWithZoom(goal->showMeZoom()); break;
    default: break;
    }
    // Type 0 ends here without an alert. A type the switch does not know does nothing there, but
    // its text is still shown.
    if (type == 0) return;
    if (const std::string text = goal->showMeText(); !text.empty()) {
        const auto props = QVSharedGameProperties::current();
        QVAlertEvent::broadcastAlertWithAlertType(1, text, props ? props->showMeGoalGrowlTextSeconds : 0);
    }
}

// Shared end of the hex searches. The arrow is set even when there is no camera to move, and
// onPreRender then decides whether the hex is within range.
void QVGoalShowMeManager::pointAtHex(QVHexCoord hex) {
    const auto game = QVGameCommon::sharedInstance();
    if (const auto camera = game ? game->camera() : nullptr) {
        const QVPointF p = qv_hex_to_world_point(hex.x, hex.y);
        camera->moveCamera({p.x, p.y});
    }
    if (viewController_) viewController_->pointToHex(hex, kMapDirection);
}

// Keeps the tiles grouped by town in sorted order, which chooseEmptyTownHex relies on to prefer
// earlier towns. Map tiles that are not a QVTile are skipped.
void QVGoalShowMeManager::showEmptyTownHex(std::int32_t resourceType) {
    std::vector<std::vector<qvgoalshowme::Tile>> towns;
    if (const auto player = localPlayer())
        for (const auto& town : sortedTowns(*player)) {
            auto& tiles = towns.emplace_back();
            for (const auto& mapTile : town->getTiles()) {
                const auto* tile = dynamic_cast<const QVTile*>(mapTile.get());
                if (!tile) continue;
                tiles.push_back({tile->hexCoord(), qvWire(tile->resource().type), tile->isOwnedByActivePlayer(), tile->isInsideBounds(),
                                 tile->building() != nullptr, tile->terrain()});
            }
        }
    if (const auto hex = qvgoalshowme::chooseEmptyTownHex(towns, resourceType)) pointAtHex(*hex);
    else showError(kCannotFindEmptyHexError);
}

void QVGoalShowMeManager::showBuilding(std::int32_t buildingType, std::int32_t rank) {
    std::vector<std::vector<qvgoalshowme::Building>> towns;
    if (const auto player = localPlayer())
        for (const auto& town : sortedTowns(*player)) {
            auto& facts = towns.emplace_back();
            for (const auto& b : buildingsById(town->buildings())) facts.push_back(factsOf(*b, town->isHometown()));
        }
    if (const auto hex = qvgoalshowme::chooseBuilding(towns, buildingType, rank)) pointAtHex(*hex);
    else showError(kCannotFindBuildingError);
}

// The id names a building, but only its kind counts: a factory or a research building leads to the
// matching search by rank. For any other kind, or an unknown id, nothing happens and no error is
// shown.
void QVGoalShowMeManager::showIdleBuilding(std::int32_t buildingId, std::int32_t rank) {
    const auto row = XKStaticObject::lookupObjectById<QVBuildingStaticObject>(buildingId);
    const auto type = row ? row->buildingTypeStaticObject() : nullptr;
    if (!type) return;
    if (type->isFactory()) showIdleFactoryWithLevel(rank);
    else if (type->isResearch()) showIdleResearchLabWithLevel(rank);
}

// All towns go into one list, unlike in showBuilding, because an idle factory at home should win
// over one in an earlier town.
void QVGoalShowMeManager::showIdleFactoryWithLevel(std::int32_t rank) {
    std::vector<qvgoalshowme::Building> factories;
    if (const auto player = localPlayer())
        for (const auto& town : sortedTowns(*player))
            for (const auto& b : buildingsById(town->buildings()))
                if (b->isFactory()) factories.push_back(factsOf(*b, town->isHometown()));
    if (const auto hex = qvgoalshowme::chooseIdleFactory(factories, rank)) pointAtHex(*hex);
    else showError(kCannotFindBuildingError);
}

// Takes the research building with the lowest id among all the player's buildings and then tests
// its rank. The choice does not depend on whether it is busy.
void QVGoalShowMeManager::showIdleResearchLabWithLevel(std::int32_t rank) {
    std::shared_ptr<QVBuilding> lab;
    if (const auto player = localPlayer())
        for (const auto& b : buildingsById(player->buildings()))
            if (b->isResearch()) {
                lab = b;
                break;
            }
    if (lab && lab->upgradeRank() >= rank) pointAtHex(lab->hexCoord());
    else showError(kCannotFindBuildingError);
}

// Passes the manager as delegate; the hex arrives in serviceDidFinishFindNpcTownWithResult, and
// the pointing starts there.
void QVGoalShowMeManager::showNpcTown(std::int32_t level, std::int32_t buildingId) {
    QVFindNpcTownCommand::findNpcTownWithDelegate(shared_from_this(), level, buildingId);
}

void QVGoalShowMeManager::serviceDidFinishFindNpcTownWithResult(const Value& hex) {
    const auto x = hex.get<std::int32_t>("hex_x");
    const auto y = hex.get<std::int32_t>("hex_y");
    // Both coordinates are needed; a result that lacks either one moves nothing and shows no
    // arrow.
    if (x && y) pointAtHex({*x, *y});
}

// Moves only the camera and sets no arrow. Without a home town homeHex gives the centre, and so
// does hexTowardsHome, whatever the distance.
void QVGoalShowMeManager::moveCamera(std::int32_t distanceFromCenter, float zoom) {
    const QVHexCoord target = qvgoalshowme::hexTowardsHome(homeHex(), distanceFromCenter);
    const auto game = QVGameCommon::sharedInstance();
    if (const auto camera = game ? game->camera() : nullptr) {
        const QVPointF p = qv_hex_to_world_point(target.x, target.y);
        camera->moveCamera({p.x, p.y});
        camera->zoom(zoom);
    }
}

void QVGoalShowMeManager::moveCameraToHometownWithZoom(float zoom) {
    const QVHexCoord hex = homeHex();
    const auto game = QVGameCommon::sharedInstance();
    if (const auto camera = game ? game->camera() : nullptr) {
        const QVPointF p = qv_hex_to_world_point(hex.x, hex.y);
        camera->moveCamera({p.x, p.y});
        camera->zoom(zoom);
    }
}

// Opens the menu on the item's category, scrolls to the item and then points at its cell. The menu
// is known only by its class name, so each optional method is looked up before it is called, and a
// menu without it is simply shown.
void QVGoalShowMeManager::showItemIn(const char* menuClass, std::int32_t itemId, const std::string& cellName) {
    const auto item = XKStaticObject::lookupObjectById<QVItemStaticObject>(itemId);
    if (!item) {
        platform::logWarning("QVGoalShowMeManager: no item %d to show", itemId);
        return;
    }
    // The store and the inventory sit above the goals: made and driven by name.
    auto menu = qvMakeMenuNamed(menuClass);
    if (!menu) return;
    if (menu->classInfo().findMethod("initWithInitialCategory:"))
        platform::callMethod(*menu, "initWithInitialCategory:", {Value(item->storeCategory)});
    menu->show();
    if (menu->classInfo().findMethod("scrollToItemId:animated:delayed:"))
        platform::callMethod(*menu, "scrollToItemId:animated:delayed:", {Value(itemId), Value(false), Value(false)});
    std::weak_ptr<QVGoalShowMeManager> weak = sharedAs<QVGoalShowMeManager>();
    // Posted rather than called, so that the search for the cell starts after this call has
    // returned and the menu has been shown and scrolled. If the manager is gone by then, nothing
    // happens.
    platform::MainLoop::main().post([weak, cellName] {
        if (auto self = weak.lock()) self->showArrowTarget(cellName);
    });
}

// The store names its cells by the item's untranslated name, the inventory by its display name:
// each road looks for the name its cells carry.
void QVGoalShowMeManager::showStoreItem(std::int32_t itemId) {
    const auto item = XKStaticObject::lookupObjectById<QVItemStaticObject>(itemId);
    // The empty name for an unknown item is never searched for, since showItemIn returns early
    // when the same lookup fails.
    showItemIn("QVItemStoreMenu", itemId, item ? item->nonlocalizedName() : std::string());
}

void QVGoalShowMeManager::showInventoryItem(std::int32_t itemId) {
    const auto player = localPlayer();
    // An item the player does not hold has no inventory cell to point at, so the store is opened
    // instead. The same happens without a player.
    if (!player || !player->itemForItemType(itemId)) {
        showStoreItem(itemId);
        return;
    }
    const auto item = XKStaticObject::lookupObjectById<QVItemStaticObject>(itemId);
    showItemIn("QVInventoryMenu", itemId, item ? item->displayName : std::string());
}

// Asks for the side direction, which onPreRender turns into left or right once the view has been
// found.
void QVGoalShowMeManager::showArrowTarget(const std::string& viewName) {
    if (viewController_) viewController_->pointToViewNamed(viewName, kSideDirection);
}

void QVGoalShowMeManager::openJoinGuildUI() { qvShowMenuNamed("QVGuildIntroMenu"); }

void QVGoalShowMeManager::openCommanderFusionUI() {
    if (const auto game = QVGameCommon::sharedInstance()) game->showFusionMenu();
}

// Opens the same menu as openCommanderGearExpUI; only the initial category differs, 0 here and 1
// there.
void QVGoalShowMeManager::openCommanderGearNormalUI() { QVCommanderUpgradesMenu::initWithInitialCategory(0)->show(); }

void QVGoalShowMeManager::openCommanderGearExpUI() { QVCommanderUpgradesMenu::initWithInitialCategory(1)->show(); }
