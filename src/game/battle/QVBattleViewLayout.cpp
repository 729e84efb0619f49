// Where the battle view's stacks stand and how the map camera frames them.
#include <algorithm>
#include <cmath>
#include <limits>

#include "game/battle/QVBattle.h"
#include "game/battle/QVBattlePlacard.h"
#include "game/battle/QVBattleUnitDefinition.h"
#include "game/battle/QVBattleView.h"
#include "game/map/QVCamera.h"
#include "game/session/QVGameCommon.h"
#include "platform/Log.h"

namespace {
// Callers below take a null result to mean there is no camera and then change nothing.
std::shared_ptr<QVCamera> camera() { return qvBattleCamera(); }

// Integers and doubles both count as numbers; a missing key or a value of another kind gives the
// fallback.
float layoutFloat(const platform::Value& dictionary, const char* key, float fallback) {
    const platform::Value* v = dictionary.find(key);
    if (!v || !(v->isInteger() || v->isDouble())) return fallback;
    return static_cast<float>(v->doubleValue());
}
}  // namespace

// Groups by exact float equality of the placement x, so two definitions share a row only when
// their x is the same number, and the map yields the rows by rising x. An id listed twice stands
// twice in its row.
QVBattleView::Rows QVBattleView::getBattleUnitsPlacement(const std::vector<std::int32_t>& unitIds) const {
    Rows rows;
    for (const std::int32_t id : unitIds) {
        auto definition = QVBattleUnitDefinition::definitionWithUnitId(id);
        QVBattlePoint placement;
        if (auto it = definition->settings().find(orientation_); it != definition->settings().end()) placement = it->second.placement;
        auto& row = rows[placement.x];
        // Before the first member placed further down the row; equal places keep arrival order.
        const auto at = std::find_if(row.begin(), row.end(), [&](const auto& member) {
            // A member with no settings for this orientation sorts as if its y were 0.
            auto s = member->settings().find(orientation_);
            const float y = s == member->settings().end() ? 0.0f : s->second.placement.y;
            return y > placement.y;
        });
        // With y values 1 and 3 in the row, a new 1 goes in between them, so the row stays sorted
        // after each insert.
        row.insert(at, std::move(definition));
    }
    return rows;
}

// The isometric layout uses row, index and row length and ignores sideCount; the horizontal one
// uses only index and sideCount and puts x at 0.
SPPoint QVBattleView::fieldOffset(std::int32_t orientation, std::int32_t row, std::int32_t index, std::int32_t unitsInRow,
                                  bool isAttacker, std::size_t sideCount) {
    const QVBattleSize size = QVBattleUnitView::spriteSizeForOrientation(orientation);
    const double w = size.width, h = size.height;
    const double i = index, r = row;
    if (orientation == kIsometric) {
        const double K = kIsoK, m = unitsInRow * 0.5;
        // The inner sums are floats before the outer factor, as the layout has always rounded them.
        float innerX, innerY;
        if (isAttacker) {
            // For attackers a higher index steps right and down, a higher row left and down; the
            // term with m pulls the row back by half its length.
            innerX = static_cast<float>(K * w * (i - r) - K * w * m);
            innerY = static_cast<float>(0.5 * h * (i + r) - 0.5 * w * m);
        } else {
            // For defenders a higher row steps right and up instead, away from the attackers. The
            // outer K scales the constants too: 129.9 becomes 112.5 to the right and 75 becomes
            // about 65 upwards.
            innerX = static_cast<float>(K * w * (i + r) - K * w * m + kIsoDefenderShift);
            innerY = static_cast<float>(0.5 * h * (i - r) - 0.5 * w * m - 75);
        }
        return {static_cast<float>(K * innerX), static_cast<float>(K * innerY)};
    }
    const double c = static_cast<double>(sideCount);
    // Equals 0.5 * h * (i - (c + 1) / 2). With h = 100 and three stacks, index 2 lies at 0 and
    // indexes 1 and 3 at -50 and 50.
    return {0.0f, static_cast<float>(0.5 * h * i - 0.5 * (0.5 * h + 0.5 * h * c))};
}

std::shared_ptr<QVBattleFieldInfo> QVBattleView::getBattleFieldInfoWithRow(std::int32_t row, std::int32_t index,
                                                                            std::int32_t unitsInRow, bool isAttacker) const {
    // Stays 0 in the isometric layout and until the simulation has run. Afterwards it is the
    // side's count at the start of the battle, so losses during the replay do not shift the
    // stacks.
    std::size_t sideCount = 0;
    if (orientation_ == kHorizontal && battleHasRun_ && battle_ && battle_->initialSnapshot()) {
        const auto& initial = *battle_->initialSnapshot();
        sideCount = isAttacker ? initial.attackerSnapshots().size() : initial.defenderSnapshots().size();
    }
    return QVBattleFieldInfo::initWithOrientation(orientation_, fieldOffset(orientation_, row, index, unitsInRow, isAttacker, sideCount),
                                                  movementScale());
}

QVBattleBounds QVBattleView::calculateBattleBounds() const {
    // Starts inside out, so the first box added replaces all four edges.
    constexpr float big = std::numeric_limits<float>::max();
    QVBattleBounds b{big, -big, big, -big};
    bool any = false;
    const auto add = [&](const QVBattleBounds& o) {
        b.top = std::min(b.top, o.top);
        b.left = std::min(b.left, o.left);
        b.bottom = std::max(b.bottom, o.bottom);
        b.right = std::max(b.right, o.right);
        any = true;
    };
    // Destroyed and waiting stacks are left out, so the frame closes in on those still fighting;
    // among buildings only the waiting ones are skipped.
    for (const auto& u : units_)
        if (!u->isDestroyed() && !u->isWaiting()) add(u->boundsForCamera());
    for (const auto& bv : buildings_)
        if (!bv->isWaiting()) add(bv->boundsForCamera());
    // With nothing to frame, the inverted edges would give a negative width, so a 20 by 20 box
    // around the origin is used.
    if (!any) return {-10, 10, -10, 10};
    return b;
}

void QVBattleView::cameraFraming(const QVBattleBounds& bounds, const CGRect& viewport, float minZoom, float maxZoom,
                                 QVPlanePoint& position, float& zoom) {
    const float cx = (bounds.left + bounds.right) / 2, cy = (bounds.top + bounds.bottom) / 2;
    // 200 field units across or 100 down make one plane unit, so a centre of (400, 100) gives (2,
    // 1).
    position = {cx / 200, cy / 100};
    // The tighter axis decides: a 320 by 400 viewport over bounds 640 wide and 400 high gives 2 *
    // min(0.5, 1) = 1.
    zoom = 2 * std::min(viewport.size.width / (bounds.right - bounds.left), viewport.size.height / (bounds.bottom - bounds.top));
    if (zoom > maxZoom) zoom = maxZoom;
    // Checked last, so minZoom wins if the limits cross. NaN fails both comparisons and passes
    // through to finiteFraming.
    if (zoom < minZoom) zoom = minZoom;
}

void QVBattleView::calculateCameraPosition(QVPlanePoint& position, float& zoom) {
    // Kept even when the caller then rejects the framing.
    battleBounds_ = calculateBattleBounds();
    cameraFraming(battleBounds_, viewport, minZoom, maxZoom, position, zoom);
}

namespace {
// Bounds without width or height divide by zero, and zero over zero gives NaN, which must not
// reach the camera. The warning appears once per run of the program, however often this recurs.
bool finiteFraming(const QVPlanePoint& p, float zoom) {
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(zoom)) return true;
    static bool logged = false;
    if (!logged) platform::logWarning("Battle view: the framing has no finite value; the camera stays");
    logged = true;
    return false;
}
}  // namespace

void QVBattleView::updateCameraPosition() {
    auto cam = camera();
    // Setting the camera directly would override a running glide; the stored bounds and previous
    // camera values stay as they are too.
    if (!cam || cam->isSmoothZoomActive()) return;
    QVPlanePoint position;
    float zoom = 0;
    calculateCameraPosition(position, zoom);
    if (!finiteFraming(position, zoom)) return;
    // Must be read before the move below overwrites them.
    previousCameraPosition_ = cam->cameraPos();
    previousCameraZoom_ = cam->zoom();
    cam->moveCameraIgnoringBounds(position);
    cam->setZoom(zoom);
}

// Glides to the framing that updateCameraPosition would jump to. With the framing at x = 3 and the
// camera at x = 1, from - to is 2, which carries the camera to 3. The saved previous position and
// zoom are not touched.
void QVBattleView::smoothUpdateCameraPosition(double duration) {
    auto cam = camera();
    if (!cam) return;
    QVPlanePoint position;
    float zoom = 0;
    calculateCameraPosition(position, zoom);
    if (!finiteFraming(position, zoom)) return;
    // The camera's smooth zoom carries it by (from - to): from the framing to where it stands now,
    // so that the glide ends on the framing. The other order sends it as far the other way.
    cam->smoothZoomFromPoint(position, cam->cameraPos(), zoom, duration);
}

void QVBattleView::makeCameraShakeWithDictionary(const platform::Value* dictionary) {
    auto cam = camera();
    if (!cam) return;
    float amp = 20, cycle = 0.1f, total = 0.5f;
    if (dictionary && dictionary->isDictionary()) {
        // The defaults above hold only without a dictionary. Once one is given, a key it lacks
        // counts as 0, so it has to name all three.
        amp = layoutFloat(*dictionary, "amp", 0);
        cycle = layoutFloat(*dictionary, "cycleTime", 0);
        total = layoutFloat(*dictionary, "totalTime", 0);
    }
    cam->makeShakeAmp(amp, cycle, total);
}

// Puts the sprite's origin where plane point (0, 0) lands on the screen and scales it by the zoom,
// so its children follow the map. It reads the camera as it stands, so it has to run after a
// camera change for that change to show.
void QVBattleView::updateWorldSpaceView() {
    auto cam = camera();
    if (!cam || !backgroundWorldSpaceView_) return;
    const QVCameraPoint origin = cam->worldToScreenPos({0, 0});
    backgroundWorldSpaceView_->setX(origin.x);
    backgroundWorldSpaceView_->setY(origin.y);
    backgroundWorldSpaceView_->setScaleX(cam->zoom());
    backgroundWorldSpaceView_->setScaleY(cam->zoom());
}
