/*
 * Plays a simulated battle as an animated scene, as a state machine stepped by the pre-pre-render
 * event. A report becomes a QVBattle that runs asynchronously; its result comes back through
 * battleDidRun, and startBattle then gives each stack or building view its whole list of per-turn
 * snapshots up front. From there step moves from intro to turns to outro, starting a new turn only
 * when the stacks have acted and no projectile is alive, and finally tells the delegate. The views
 * call back into this class during their own step to launch shots or drop themselves from the
 * lists, so loops that step them run over copies.
 */
#include "game/battle/QVBattleView.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "game/battle/QVBattle.h"
#include "game/battle/QVBattlePlacard.h"
#include "game/battle/QVBattleTrace.h"
#include "game/battle/QVBattleUnitDefinition.h"
#include "game/core/QVRunningFrame.h"
#include "game/core/QVShellEvents.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/map/QVCamera.h"
#include "game/mapview/QVIsoBrushes.h"
#include "game/mapview/QVIsoTerrain.h"
#include "game/model/QVBattleReport.h"
#include "game/records/QVUnit.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVAlertViewController.h"
#include "game/ui/QVOverlayView.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/config/XKPropertyWrappers.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"

namespace {
// Registers the three tunable values by name for the class info. A name changed here no longer
// matches anything that looks the property up by its old name.
void describeBattleView(platform::ClassInfo& i) {
    using V = QVBattleView;
    i.addProperty(xk::makeWrappedProperty<V, CGRect>(
        "viewport", [](V& v, const CGRect& r) { v.viewport = r; }, [](const V& v) { return v.viewport; }));
    XK_PROPERTY(i, V, minZoom);
    XK_PROPERTY(i, V, maxZoom);
}

// Holds the view weakly, so sharedInstance returns null once the last owner lets go. A newly built
// view replaces the previous one.
std::weak_ptr<QVBattleView>& sharedView() {
    static std::weak_ptr<QVBattleView> view;
    return view;
}

std::shared_ptr<QVCamera> battleCamera() { return qvBattleCamera(); }

// Hands the finished run to the view only while the view lives and still replays that battle.
class RunListener final : public QVBattleProtocol {
public:
    // Both pointers are weak so that a simulation still running keeps neither the view nor an
    // abandoned battle alive.
    RunListener(std::weak_ptr<QVBattleView> view, std::weak_ptr<QVBattle> battle) : view_(std::move(view)), battle_(std::move(battle)) {}
    void battleDidRun() override {
        auto view = view_.lock();
        auto battle = battle_.lock();
        // The identity test matters when a second report is started before the first run ends:
        // battle_ then points at the new battle, and the late result of the old one is dropped.
        if (view && battle && view->battle() == battle) view->battleDidRun();
    }

private:
    std::weak_ptr<QVBattleView> view_;
    std::weak_ptr<QVBattle> battle_;
};

template <class T>
void eraseView(std::vector<std::shared_ptr<T>>& list, const T* view) {
    // Compares raw addresses because the callbacks pass references, not shared pointers. A view
    // that is no longer in the list is simply not found.
    list.erase(std::remove_if(list.begin(), list.end(), [view](const auto& p) { return p.get() == view; }), list.end());
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVBattleView, SPSprite, describeBattleView)

std::shared_ptr<QVBattleView> QVBattleView::sharedInstance() { return sharedView().lock(); }

// Creation takes two steps because build asks the object for a shared pointer to itself, which
// needs a shared owner to exist already.
std::shared_ptr<QVBattleView> QVBattleView::initWithWidth(float width, float height, std::int32_t orientation) {
    auto v = std::make_shared<QVBattleView>();
    v->build(width, height, orientation);
    return v;
}

// The alert view hangs in the game's overlay, outside this sprite's display tree, so it has to be
// detached by hand or it would outlive the battle on screen.
QVBattleView::~QVBattleView() {
    if (alertViewController_ && alertViewController_->view()) alertViewController_->view()->removeFromSuperview();
}

void QVBattleView::build(float width, float height, std::int32_t orientation) {
    auto self = sharedAs<QVBattleView>();
    sharedView() = self;
    QVBattlePlacardHost::setShared(self);
    state_ = kIntro;
    screenWidth_ = width, screenHeight_ = height;
    // Anything but kIsometric falls back to horizontal. This is settled before the configuration
    // name is chosen below, which depends on it.
    orientation_ = orientation == kIsometric ? kIsometric : kHorizontal;

    const std::string configName = std::string("Battle View ") + (isIsometric() ? "Isometric" : "Horizontal");
    if (auto config = XKConfiguration::configurationNamed(configName))
        xkSetConfiguration(self, config);
    else
        platform::logWarning("Battle view: no configuration \"%s\"", configName.c_str());

    backgroundWorldSpaceView_ = SPSprite::create();
    addChild(backgroundWorldSpaceView_);
    if (auto camera = battleCamera()) {
        camera->saveCameraPosition();
        camera->setAllowCameraEdgeBounce(false);
    }
    terrain_ = QVIsoTerrain::initWithWidth(width, height);
    brushes_ = QVIsoBrushes::initWithWidth(width, height);
    shrubs_ = QVShrubs::initWithWidth(width, height);
    worldSpaceView_ = SPSprite::create();
    // The layers under this sprite work in world units drawn at half size: a stack marching 200
    // units in a second covers 100 units of the parent.
    worldSpaceView_->setScaleX(0.5f);
    worldSpaceView_->setScaleY(0.5f);
    backgroundWorldSpaceView_->addChild(terrain_);
    backgroundWorldSpaceView_->addChild(brushes_);
    backgroundWorldSpaceView_->addChild(shrubs_);
    backgroundWorldSpaceView_->addChild(worldSpaceView_);

    buildingsSpaceView_ = SPSprite::create();
    unitsSpaceView_ = SPSprite::create();
    projectilesSpaceView_ = SPSprite::create();
    placardsSpaceView_ = SPSprite::create();
    // The order of adding is the order of drawing: buildings lie lowest, then stacks, then
    // projectiles, with the count placards on top.
    for (const auto& layer : {buildingsSpaceView_, unitsSpaceView_, projectilesSpaceView_, placardsSpaceView_})
        worldSpaceView_->addChild(layer);

    alertViewController_ = QVAlertViewController::create();
    if (auto game = QVGameCommon::sharedInstance(); game && game->alertOverlayView())
        game->alertOverlayView()->addSubview(alertViewController_->view());

    updateWorldSpaceView();
    QVBroadcaster::sharedInstance().addEventListener(&QVBattleView::onPrePreRender, self, QVMsgPrePreRenderEvent::kType);
    clearUnitsAndProjectiles();
    updateCameraPosition();
}

// Takes the views off their layers before emptying the lists, since the layers hold them too and
// would go on drawing them. It also sets the turn back to 0, which the views created next are set
// up with. initialUnits_ is left alone, so callers clear it themselves.
void QVBattleView::clearUnitsAndProjectiles() {
    for (const auto& b : buildings_) b->removeFromParent();
    for (const auto& u : units_) u->removeFromParent();
    for (const auto& p : projectiles_) p->removeFromParent();
    buildings_.clear();
    units_.clear();
    projectiles_.clear();
    currentTurn_ = 0;
}

float QVBattleView::movementScale() const { return report_ && report_->isLongDistanceBattle() ? 0.333f : 0.375f; }

// --- the guild-war road ---------------------------------------------------------------------------

void QVBattleView::showInitialUnits(const std::vector<std::shared_ptr<QVUnit>>& entries) {
    clearUnitsAndProjectiles();
    initialUnits_.clear();
    std::map<std::int32_t, std::shared_ptr<QVUnit>> byId;
    std::vector<std::int32_t> ids;
    for (const auto& e : entries) {
        if (!e) continue;
        // A repeated unit id keeps its first place in the order but takes the data of its last
        // entry: ids 5, 7, 5 give the order 5, 7 with the third entry's amount for 5.
        if (!byId.contains(e->unitId)) ids.push_back(e->unitId);
        byId[e->unitId] = e;
    }
    const Rows rows = getBattleUnitsPlacement(ids);
    std::int32_t r = 0;
    // r counts the rows from 0 as they come, whatever their keys are, because the field position
    // is worked out from consecutive row numbers.
    for (const auto& [key, members] : rows) {
        const auto n = static_cast<std::int32_t>(members.size());
        for (std::int32_t i = 0; i < n; ++i) {
            const auto& entry = byId[members[static_cast<std::size_t>(i)]->unitId()];
            auto info = getBattleFieldInfoWithRow(r, i, n, true);
            auto view = QVBattleUnitView::initAsIntroUnitWithUnitId(entry->unitId, 0, entry->amount, info);
            units_.push_back(view);
            unitsSpaceView_->addChild(view);
            initialUnits_.push_back(view);
            view->advanceTurn(0);
        }
        ++r;
    }
    enterState(kInitialUnits);
}

// Starts a march with no end of its own: step stays in this state until startBattle, called when
// the simulation result arrives, moves it on to the approach.
void QVBattleView::startUnitsMarching() {
    enterState(kMarching);
    marchingElapsedTime_ = 0;
    for (const auto& u : std::vector(units_)) u->startMarching();
}

// --- the replay -----------------------------------------------------------------------------------

void QVBattleView::startBattleWithBattleReport(std::shared_ptr<QVBattleReport> report) {
    report_ = std::move(report);
    // Cleared before the run starts, so an intro already on screen waits in step for this battle's
    // result and not for an earlier one's.
    battleHasRun_ = false;
    battle_ = report_ ? QVBattle::create(report_) : nullptr;
    auto listener = std::make_shared<RunListener>(sharedAs<QVBattleView>(), battle_);
    if (battle_ && battle_->runAsyncWithDelegate(listener)) return;
    // Nothing to replay: the outro ends on the next frame, so the player is never left here.
    platform::logError("Battle view: no battle to replay (%s)", report_ ? "the simulation did not start" : "no report");
    battle_.reset();
    // With no time left, the next step goes from kOutro straight to kDone and the delegate is told
    // as after a normal battle.
    outroTime_ = 0;
    enterState(kOutro);
}

// For a battle that has already been simulated: it skips the asynchronous run and the listener and
// goes on as if the result had just come in.
void QVBattleView::startBattleWithRunBattle(std::shared_ptr<QVBattleReport> report, std::shared_ptr<QVBattle> battle) {
    report_ = std::move(report);
    battle_ = std::move(battle);
    battleDidRun();
}

void QVBattleView::battleDidRun() {
    battleHasRun_ = true;
    platform::logInfo("Battle view: simulation of report %d done, %zu turns, at frame %ld", report_ ? report_->battleReportId() : 0,
                      battle_ ? battle_->turns().size() : 0, qvRunningFrame());
    startBattle();
}

// Groups one side's stacks into rows and creates a view for each distinct unit id. As in
// showInitialUnits, a repeated id keeps its first place and its last snapshot.
void QVBattleView::createSide(const std::vector<const QVBattleUnitSnapshot*>& snapshots, bool lastRowFirst) {
    std::map<std::int32_t, const QVBattleUnitSnapshot*> byId;
    std::vector<std::int32_t> ids;
    for (const auto* s : snapshots) {
        if (!byId.contains(s->unitId)) ids.push_back(s->unitId);
        byId[s->unitId] = s;
    }
    const Rows rows = getBattleUnitsPlacement(ids);
    std::vector<const Rows::mapped_type*> ordered;
    for (const auto& [key, members] : rows) ordered.push_back(&members);
    const auto count = static_cast<std::int32_t>(ordered.size());
    for (std::int32_t k = 0; k < count; ++k) {
        // Rows made last first keep their ascending numbers, so they stand where they would anyway.
        const std::int32_t r = lastRowFirst ? count - 1 - k : k;
        const auto& members = *ordered[static_cast<std::size_t>(r)];
        const auto n = static_cast<std::int32_t>(members.size());
        for (std::int32_t i = 0; i < n; ++i)
            createBattleUnitWithSnapshot(*byId[members[static_cast<std::size_t>(i)]->unitId()], r, i, n);
    }
}

// Replaces whatever is on the field with the stacks of the finished simulation, then chooses the
// way into the replay: through an approach if the army is marching, otherwise straight to the
// intro.
void QVBattleView::startBattle() {
    if (!battle_ || !battle_->initialSnapshot()) {
        platform::logError("Battle view: the battle has no result to show");
        return;
    }
    clearUnitsAndProjectiles();
    const auto& initial = *battle_->initialSnapshot();
    // The sides must be created while state_ still has its old value: createBattleUnitWithSnapshot
    // reads it to decide whether a new stack joins the march or stands idle.
    createSide(initial.attackerSnapshots(), false);
    const auto buildingOfType = [&](std::int32_t type) {
        for (const auto& b : initial.buildingSnapshots())
            if (b.type == type) {
                createBattleBuildingWithType(type, b, 0, 0);
                return;
            }
        platform::logWarning("Battle view: no building %d in the battle", type);
    };
    // Only the first two types field defending stacks. The next two set a single building against
    // the attackers, and other types show the attackers alone.
    switch (battle_->type()) {
        case QVBattleType::Normal:
        case QVBattleType::Player: createSide(initial.defenderSnapshots(), true); break;
        case QVBattleType::Fortification: buildingOfType(QVBattleBuildingModel::kFortification); break;
        case QVBattleType::Bunker: buildingOfType(QVBattleBuildingModel::kBunker); break;
        default: break;
    }
    for (const auto& u : initialUnits_) eraseView(units_, u.get());
    initialUnits_.clear();
    updateCameraPosition();
    if (state_ == kMarching) {
        enterState(kApproaching);
        approachingTime_ = kApproachTime;
        introTime_ = kMarchIntroTime;
    } else {
        marchingElapsedTime_ = 0;
        enterState(kIntro);
        approachingTime_ = 0;
        introTime_ = kIntroTime;
    }
}

// Gathers one stack's course through the whole battle and creates its view. Stacks are matched
// across turns by their key, which keeps the same unit type on both sides apart.
void QVBattleView::createBattleUnitWithSnapshot(const QVBattleUnitSnapshot& snapshot, std::int32_t row, std::int32_t index,
                                                std::int32_t unitsInRow) {
    const std::string key = snapshot.key();
    // Index 0 is the state before the battle and index k the state after turn k, so a battle of
    // three turns gives up to four snapshots.
    std::vector<QVBattleUnitSnapshot> snapshots{snapshot};
    std::vector<std::optional<QVBattleAction>> actions;
    for (const auto& turn : battle_->turns()) {
        bool found = false;
        if (turn.battleSnapshotAfter)
            for (const auto& s : turn.battleSnapshotAfter->unitSnapshots())
                if (s.key() == key) {
                    snapshots.push_back(s);
                    found = true;
                    break;
                }
        if (!found) platform::logWarning("No snapshot for this unit for this turn.");
        std::optional<QVBattleAction> action;
        for (const auto& a : turn.battleActions)
            if (a.key() == key) {
                action = a;
                break;
            }
        // Pushed for each turn even when the stack did nothing, so that index k stays the action
        // of turn k + 1. Skipping the empty ones would shift later actions to earlier turns.
        actions.push_back(std::move(action));
    }
    const bool isAttacker = snapshot.side == 0;
    auto info = getBattleFieldInfoWithRow(row, index, unitsInRow, isAttacker);
    auto view = QVBattleUnitView::initWithDelegate(sharedAs<QVBattleView>(), report_->unitsWillNotFlee(), std::move(snapshots),
                                                   std::move(actions), info);
    units_.push_back(view);
    unitsSpaceView_->addChild(view);
    view->setup(currentTurn_);
    if (state_ == kMarching) {
        if (isAttacker) {
            // A new attacker takes over where the marching army has got to: after 2.5 seconds the
            // offset is the movement vector times 500.
            info->addOffset(QVBattleUnitView::marchOffsetWithElapsedTime(marchingElapsedTime_, info.get()));
            view->startMarching();
        } else {
            // Defenders wait one second of marching further on: after 2.5 seconds the offset is
            // their movement vector times 700. The attackers get that same extra second in step,
            // when the approach ends.
            info->addOffset(QVBattleUnitView::marchOffsetWithElapsedTime(marchingElapsedTime_ + 1.0, info.get()));
            view->waitForBattle();
        }
    } else {
        view->goIdle();
    }
}

// Follows one building through the turns as createBattleUnitWithSnapshot does a stack, but matches
// by type alone and gathers no actions.
void QVBattleView::createBattleBuildingWithType(std::int32_t type, const QVBattleBuildingSnapshot& snapshot, std::int32_t row,
                                                std::int32_t index) {
    std::vector<QVBattleBuildingSnapshot> snapshots{snapshot};
    for (const auto& turn : battle_->turns()) {
        bool found = false;
        if (turn.battleSnapshotAfter)
            for (const auto& b : turn.battleSnapshotAfter->buildingSnapshots())
                if (b.type == snapshot.type) {
                    snapshots.push_back(b);
                    found = true;
                    break;
                }
        if (!found) platform::logWarning("No snapshot for this building for this turn.");
    }
    auto info = getBattleFieldInfoWithRow(row, index, 1, false);
    info->addOffset(QVBattleUnitView::marchOffsetWithElapsedTime(marchingElapsedTime_ + 1.0, info.get()));
    auto view = QVBattleBuildingView::initWithDelegate(sharedAs<QVBattleView>(), type, 1, std::move(snapshots), info);
    buildings_.push_back(view);
    buildingsSpaceView_->addChild(view);
    view->setup(currentTurn_);
    view->waitForBattle();
}

// --- the frame step -------------------------------------------------------------------------------

bool QVBattleView::advanceTime(double seconds) {
    bool unitsDone = true;
    // A stack may be destroyed during its own step and erase itself from units_. The copy keeps
    // the loop valid and the view alive for the question that follows.
    for (const auto& u : std::vector(units_)) {
        u->advanceTime(seconds);
        if (!u->battleActionsCompleted()) unitsDone = false;
    }
    bool projectilesDone = true;
    // Copied only after the stacks have moved, so a shot fired this frame is already in the list,
    // is stepped at once and holds the turn open while it is alive.
    for (const auto& p : std::vector(projectiles_)) {
        p->advanceTime(seconds);
        if (p->isAlive()) projectilesDone = false;
    }
    return unitsDone && projectilesDone;
}

void QVBattleView::onPrePreRender(QVEvent& event) {
    if (auto* e = dynamic_cast<QVMsgPrePreRenderEvent*>(&event)) step(e->seconds());
}

void QVBattleView::enterState(std::int32_t state) {
    // Entering the current state again does nothing, so step can call this each frame and the log
    // shows real changes only.
    if (state == state_) return;
    state_ = state;
    platform::logInfo("Battle view: state %d at frame %ld", state, qvRunningFrame());
}

// Advances the replay by one frame. Each case works on state_ and puts its successor in next,
// which takes effect once after the switch, so a frame never runs two states.
void QVBattleView::step(double seconds) {
    // A negative or NaN frame counts as none; a long one as just under a tenth of a second.
    double dt = seconds < kMaxFrameTime ? seconds : kMaxFrameTime;
    // NaN fails the comparison above and comes out as kMaxFrameTime, so it is caught here, where
    // the negated test is true for NaN, zero and negative values alike.
    if (!(seconds > 0)) dt = 0;
    const std::int32_t before = state_;
    std::int32_t next = state_;
    const auto units = std::vector(units_);
    const auto buildings = std::vector(buildings_);
    switch (state_) {
        case kInitialUnits:
            for (const auto& u : units) u->advanceTime(dt);
            break;
        case kMarching:
            // Adds up the same capped time the stacks are stepped with, so the battle stacks
            // created later can be offset by the distance already marched.
            marchingElapsedTime_ += dt;
            for (const auto& u : units) u->advanceTime(dt);
            break;
        case kApproaching:
            approachingTime_ -= dt;
            if (approachingTime_ > 0) {
                for (const auto& u : units) u->advanceTime(dt);
            } else {
                // approachingTime_ is now zero or negative, and only the part of the frame before
                // the end is marched. With 0.02 seconds left and a frame of 0.05 it becomes -0.03,
                // and the stacks move for 0.05 - 0.03 = 0.02.
                for (const auto& u : units) u->advanceTime(dt - std::abs(approachingTime_));
                // Adds to the attackers' field positions the second of marching that the
                // defenders' were given at creation. It comes before goIdle, so the stacks turn
                // idle with the final position in place.
                for (const auto& u : units)
                    if (u->side() == 0 && u->battleFieldInfo())
                        u->battleFieldInfo()->addOffset(QVBattleUnitView::marchOffsetWithElapsedTime(1.0, u->battleFieldInfo().get()));
                for (const auto& u : units) u->goIdle();
                for (const auto& b : buildings) b->goIdle();
                smoothUpdateCameraPosition(introTime_);
                next = kIntro;
            }
            break;
        case kIntro: {
            // Until the simulation has reported back its turns are not ours to read: hold here.
            if (!battleHasRun_) break;
            bool ended = !(introTime_ > 0);
            if (!ended) {
                introTime_ -= dt;
                if (introTime_ > 0) {
                    for (const auto& u : units) u->advanceTime(dt);
                    for (const auto& b : buildings) b->advanceTime(dt);
                } else {
                    ended = true;
                }
            }
            // The frame that ends the intro is not played as idle time. The stacks enter battle
            // and receive turn 0, the state before the first action.
            if (ended) {
                for (const auto& u : units) {
                    u->startBattle();
                    u->advanceTurn(currentTurn_);
                }
                for (const auto& b : buildings) {
                    b->startBattle();
                    b->advanceTurn(currentTurn_);
                }
                next = kTurns;
            }
            break;
        }
        case kTurns:
            if (advanceTime(dt)) {
                ++currentTurn_;
                // currentTurn_ counts from 0, the opening state, and turn k is the k-th simulated
                // one. With three turns the replay plays 1, 2 and 3, and reaching 4 ends it.
                if (currentTurn_ > static_cast<std::int32_t>(battle_->turns().size())) {
                    if (report_->winningUnitsWillFlee()) {
                        const auto& icons = report_->attackerShouldGetTheseFloatingResourceIcons();
                        // Must come before the outro starts, because the flight is played out by
                        // the outro's own steps below.
                        for (const auto& u : std::vector(units_)) u->fleeAndShowResources(&icons);
                    }
                    outroTime_ = QVSharedGameProperties::current()->postBattleTime;
                    next = kOutro;
                } else {
                    // Copies units_ afresh instead of using the copy from the top of step, which
                    // may still hold stacks destroyed during this frame.
                    for (const auto& u : std::vector(units_)) u->advanceTurn(currentTurn_);
                    for (const auto& b : std::vector(buildings_)) b->advanceTurn(currentTurn_);
                    platform::logInfo("Battle view: turn %d at frame %ld", currentTurn_, qvRunningFrame());
                }
            }
            break;
        case kOutro: {
            // A post-battle time of zero or less ends the outro on its first step, without
            // stepping the views.
            bool ended = !(outroTime_ > 0);
            if (!ended) {
                outroTime_ -= dt;
                if (outroTime_ > 0) {
                    for (const auto& u : std::vector(units_)) u->advanceTime(dt);
                    for (const auto& b : std::vector(buildings_)) b->advanceTime(dt);
                } else {
                    ended = true;
                }
            }
            if (ended) next = kDone;
            break;
        }
        default: break;
    }
    enterState(next);
    // The horizontal view is framed anew each frame, the isometric one only up to the intro. The
    // comparison relies on the numeric order of the states, so a state inserted among them changes
    // which ones are framed.
    const bool framed = state_ <= kIntro || !isIsometric();
    if (framed) updateCameraPosition();
    updateWorldSpaceView();
    // The value from the start of the step makes this happen once, on the frame that enters kDone.
    // The delegate is called last, when the step needs nothing more from the view.
    if (state_ == kDone && before != kDone) {
        logEndOfBattle();
        if (auto d = delegate_.lock()) d->battleSimulationDone();
    }
}

// Lists the stacks still in units_, so destroyed ones do not appear. Hexadecimal doubles and nine
// significant digits for the float keep the values exact, so two runs can be compared from their
// logs.
void QVBattleView::logEndOfBattle() const {
    for (const auto& u : units_) {
        platform::logInfo("Battle stack %s: state %d health %s after-flee %s units %d position %.9g", u->key().c_str(), u->state(),
                          qvBattleHexDouble(u->health()).c_str(), qvBattleHexDouble(u->healthAfterFleeDeathPercent()).c_str(),
                          u->unitsLeft(), static_cast<double>(u->currentPosition()));
    }
}

// --- callbacks ------------------------------------------------------------------------------------

std::shared_ptr<QVProjectileTargetProtocol> QVBattleView::projectileTargetWithAttackTarget(const QVBattleAttackTarget& target) const {
    if (target.attackTargetType != QVBattleAttackTarget::kUnitTarget) {
        for (const auto& b : buildings_)
            if (b->type() == target.buildingType) return b;
        return nullptr;
    }
    for (const auto& u : units_)
        if (u->unitId() == target.unitId && u->side() == target.side) return u;
    return nullptr;
}

void QVBattleView::unitViewAttacksTarget(QVBattleUnitView& view, const QVBattleAttackTarget& target, SPPoint offset) {
    auto targetView = projectileTargetWithAttackTarget(target);
    if (!targetView) return;
    auto projectile = view.launchProjectileWithTarget(targetView, static_cast<float>(target.damage),
                                                      static_cast<float>(target.damageAfterFleeDeathPercent), offset);
    if (!projectile) return;
    // The delegate, the list and the layer are all set before launching, so a callback made during
    // the launch reaches this view and finds the projectile in place.
    projectile->setDelegate(sharedAs<QVBattleView>());
    projectiles_.push_back(projectile);
    projectilesSpaceView_->addChild(projectile);
    projectile->launchWithTarget(targetView, offset);
    platform::logInfo("Battle view: launch %s at %s_%d damage %s at frame %ld", view.key().c_str(),
                      target.attackTargetType == QVBattleAttackTarget::kUnitTarget ? std::to_string(target.unitId).c_str()
                                                                                   : std::to_string(target.buildingType).c_str(),
                      target.side, qvBattleHexDouble(target.damage).c_str(), qvRunningFrame());
}

void QVBattleView::unitViewWasDestroyed(QVBattleUnitView& view) {
    // Logged before erasing, because the list may hold one of the last references to the view.
    platform::logInfo("Battle view: stack %s destroyed at frame %ld", view.key().c_str(), qvRunningFrame());
    eraseView(units_, &view);
}

void QVBattleView::buildingViewWasDestroyed(QVBattleBuildingView& view) {
    platform::logInfo("Battle view: building %d destroyed at frame %ld", view.type(), qvRunningFrame());
    eraseView(buildings_, &view);
}

void QVBattleView::projectileWasLaunched(QVProjectile& projectile) {
    // The shake is optional: a projectile whose configuration has no such entry leaves the camera
    // still.
    if (const platform::Value* fire = projectile.shakeConfig().find("fire")) makeCameraShakeWithDictionary(fire);
}

void QVBattleView::projectileHasStruckTarget(QVProjectile& projectile) {
    if (const platform::Value* land = projectile.shakeConfig().find("land")) makeCameraShakeWithDictionary(land);
}

void QVBattleView::projectileWillThrash(QVProjectile& projectile) {
    // Comes off the layer first, while the list still owns it. After the erase the reference may
    // no longer point to a living projectile.
    projectile.removeFromParent();
    eraseView(projectiles_, &projectile);
}

// Placards live in their own layer, not inside the stack they belong to, so neighbouring stacks
// cannot cover them. Removing a stack's view therefore does not remove its placard, which has to
// be taken out through removePlacard.
void QVBattleView::addPlacard(const std::shared_ptr<SPDisplayObject>& placard) {
    if (placard) placardsSpaceView_->addChild(placard);
}

void QVBattleView::removePlacard(const std::shared_ptr<SPDisplayObject>& placard) {
    if (placard) placardsSpaceView_->removeChild(placard.get());
}
