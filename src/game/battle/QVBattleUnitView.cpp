/*
 * Shows one stack of a replayed battle, driven by a snapshot and an optional action per turn.
 * build() creates the sprites and the placard, setup() places the stack at a turn, and
 * advanceTurn() loads a turn's health and attack. advanceTime() then moves the stack towards the
 * next snapshot's position and turns animation events into volleys, which the delegate is told of.
 * state_ decides what a time step does, and currentTurn_, turnTime_ and nAttacksLeft_ tie the two
 * calls together. A dead stack flees, explodes or is destroyed, depending on willNotFlee_ and on
 * when its death is noticed.
 */
#include "game/battle/QVBattleUnitView.h"

#include <charconv>
#include <cmath>

#include "game/battle/QVBattleFloatingBatch.h"
#include "game/battle/QVBattlePlacard.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVStaticObject.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/map/QVCamera.h"
#include "game/records/QVUnit.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVAnimatedSprite.h"
#include "scenegraph/QVEmitterManager.h"

PLATFORM_CLASS_IMPL(QVBattleUnitView, SPSprite)

namespace {
// Indexed by animationState_, so the order must match the kAnim constants.
constexpr const char* kAnimationNames[] = {"Idle", "Walk", "Attack", "AttackWalk"};
constexpr const char* kAnimationEnded = "animation_ended";

// "fire<anything>:x,y" gives the muzzle point; anything else gives none.
std::optional<SPPoint> firePoint(const std::string& event) {
    // "fire_left:12,-5" gives (12, -5). A second colon, a missing comma or a third number gives
    // none.
    if (event.rfind("fire", 0) != 0) return std::nullopt;
    const auto colon = event.find(':');
    if (colon == std::string::npos || event.find(':', colon + 1) != std::string::npos) return std::nullopt;
    const std::string point = event.substr(colon + 1);
    const auto comma = point.find(',');
    if (comma == std::string::npos) return std::nullopt;
    auto number = [](const std::string& text) -> std::optional<float> {
        float v = 0;
        const char* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(text.data(), end, v);
        // from_chars stops at the first character it cannot use, so the end has to be compared as
        // well: "2,3" would otherwise read as 2. It also accepts "inf" and "nan", which isfinite
        // turns away.
        if (ec != std::errc() || ptr != end || text.empty() || !std::isfinite(v)) return std::nullopt;
        return v;
    };
    auto x = number(point.substr(0, comma)), y = number(point.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return SPPoint(*x, *y);
}

// The shared turn time when it is usable; none for 0, negative or not finite.
std::optional<double> turnDuration() {
    const double t = QVSharedGameProperties::current()->battleAnimTurnTime;
    if (t > 0 && std::isfinite(t)) return t;
    return std::nullopt;
}
}  // namespace

QVBattleSize QVBattleUnitView::spriteSizeForOrientation(std::int32_t) { return {256, 256}; }

SPPoint QVBattleUnitView::marchOffsetWithElapsedTime(double seconds, const QVBattleFieldInfo* info) {
    if (!info) return {};
    const SPPoint v = info->movementVector();
    return {static_cast<float>(v.x * seconds * kMarchSpeed), static_cast<float>(v.y * seconds * kMarchSpeed)};
}

std::shared_ptr<QVBattleUnitView> QVBattleUnitView::initWithDelegate(const std::shared_ptr<QVBattleUnitViewProtocol>& delegate,
                                                                     bool willNotFlee, std::vector<QVBattleUnitSnapshot> snapshotsPerTurn,
                                                                     std::vector<std::optional<QVBattleAction>> actionsPerTurn,
                                                                     std::shared_ptr<QVBattleFieldInfo> battleFieldInfo) {
    auto v = std::make_shared<QVBattleUnitView>();
    v->delegate_ = delegate;
    v->willNotFlee_ = willNotFlee;
    v->snapshotsPerTurn_ = std::move(snapshotsPerTurn);
    v->actionsPerTurn_ = std::move(actionsPerTurn);
    // The other methods use battleFieldInfo_ without a null test, so a missing one is replaced
    // here.
    v->battleFieldInfo_ = battleFieldInfo ? std::move(battleFieldInfo) : QVBattleFieldInfo::initWithOrientation(0, {}, 0);
    // Runs after make_shared, not in a constructor, because creating the placard calls
    // shared_from_this(), which needs an owning pointer.
    v->build();
    return v;
}

std::shared_ptr<QVBattleUnitView> QVBattleUnitView::initAsIntroUnitWithUnitId(std::int32_t unitId, std::int32_t faction,
                                                                              std::int32_t amount,
                                                                              std::shared_ptr<QVBattleFieldInfo> battleFieldInfo) {
    // A stand-alone unit needs one made-up snapshot. With a health of 1 per unit, an amount of 250
    // serves as both the health and the count.
    QVBattleUnitModel model;
    model.setUnit(QVUnit::initWithUnitId(unitId, amount));
    model.faction = faction;
    model.side = 0;
    model.health = amount;
    model.healthAfterFleeDeathPercent = amount;
    model.healthPerUnit = 1.0;
    auto v = initWithDelegate(nullptr, true, {QVBattleUnitSnapshot(model)}, {}, std::move(battleFieldInfo));
    v->goIdle();
    return v;
}

void QVBattleUnitView::build() {
    setX(battleFieldInfo_->initialOffset().x);
    setY(battleFieldInfo_->initialOffset().y);
    // Created before the early return, since updateSpriteScale() and destroy() use it without a
    // null test.
    unitSprite_ = SPSprite::create();
    if (snapshotsPerTurn_.empty()) {
        updateBoundsForCamera();
        return;
    }
    const auto& first = snapshotsPerTurn_.front();
    faction_ = first.faction;
    unitId_ = first.unitId;
    side_ = first.side;
    // The unit id and the side joined: unit 7 on side 1 gives "7_1".
    key_ = std::to_string(unitId_) + "_" + std::to_string(side_);
    definition_ = QVBattleUnitDefinition::definitionWithUnitId(unitId_);
    // The shadow is added before the unit's own sprite, so it is drawn beneath it.
    shadowSprite_ = QVAnimatedSprite::animatedSpriteWithAnimation(currentShadowAnimationName(), false);
    if (shadowSprite_) unitSprite_->addChild(shadowSprite_);
    const std::string name = currentAnimationName();
    animatedSprite_ = QVAnimatedSprite::animatedSpriteWithAnimation(name, false);
    // Without its animation the stack stays invisible, but it still gets a placard and takes part
    // in the turns.
    if (animatedSprite_) {
        unitSprite_->addChild(animatedSprite_);
        layOutSprites();
        updateSpriteScale();
        addChild(unitSprite_);
    } else {
        platform::logWarning("Couldn't load animation: %s", name.c_str());
    }
    createBattlePlacard();
    // No turn is current until setup() or advanceTurn(), so currentSnapshot() gives null and
    // sourcePosition() falls back to currentPosition_.
    currentTurn_ = -1;
    setAnimationState(kAnimIdle);
    updateBoundsForCamera();
}

void QVBattleUnitView::layOutSprites() {
    const float w = size_.width, h = size_.height, d = direction();
    // The pivot sits in the middle of the width, so that mirroring by a negative scale turns the
    // art in place.
    unitSprite_->setPivotX(w / 2);
    unitSprite_->setY(0);
    // With a size of 256 by 256, direction 1 puts the sprite at x 128 and the view's pivot at
    // (256, 0). Direction -1 gives x -128 and a pivot of (-256, 256). The placard offset and the
    // camera bounds are worked out from these pivots.
    if (battleFieldInfo_->isIsometric()) {
        unitSprite_->setX(d * w / 2);
        setPivotX(d * w);
        setPivotY(d > 0 ? 0 : h);
    } else {
        const float mx = battleFieldInfo_->movementVector().x;
        unitSprite_->setX(d * w * mx / 2);
        setPivotX(d * w * mx);
        setPivotY(0);
    }
}

QVBattleUnitView::~QVBattleUnitView() { takePlacardOut(); }

void QVBattleUnitView::onRemoved(SPEvent& event) {
    // Only the removal of this view itself empties it; a removed event with another target is
    // ignored.
    if (event.target().get() != this) return;
    removeAllChildren();
    takePlacardOut();
}

void QVBattleUnitView::takePlacardOut() { qvBattleTakePlacardOut(placard_); }

const std::shared_ptr<QVUnitStaticObject>& QVBattleUnitView::staticObject() {
    // The flag, not the pointer, marks the lookup as done, so an id without a row is looked up
    // once too. unitId_ must be set before the first call, because the result is kept.
    if (!staticObjectTaken_) {
        staticObjectTaken_ = true;
        staticObject_ = QVStaticObject::lookupObjectById<QVUnitStaticObject>(unitId_);
    }
    return staticObject_;
}

const QVBattleUnitSettings* QVBattleUnitView::settings() const {
    if (!definition_) return nullptr;
    const auto& all = definition_->settings();
    // Null when the file lacks this layout; callers then use zero offsets and an empty hitbox.
    auto it = all.find(battleFieldInfo_->isIsometric() ? QVBattleUnitDefinition::kIsometric : QVBattleUnitDefinition::kHorizontal);
    return it == all.end() ? nullptr : &it->second;
}

// Side 0 faces 1 and any other side -1, reversed once the stack has turned to flee. The value also
// serves as the sign of movement along the track.
float QVBattleUnitView::direction() const {
    const float d = side_ == 0 ? 1.0f : -1.0f;
    return flipped_ ? -d : d;
}

std::string QVBattleUnitView::directionName() const {
    // The horizontal layout has one set of art, which updateSpriteScale() mirrors; the isometric
    // layout has separate art for each direction.
    if (!battleFieldInfo_->isIsometric()) return "E";
    return direction() == 1.0f ? "NE" : "SW";
}

std::string QVBattleUnitView::currentAnimationName() {
    const auto& row = staticObject();
    const std::string base = row ? row->baseCacheKey : std::string();
    // For a base key "tank" facing SW, state 2 gives "tank_SW_Attack". The mask keeps the index
    // within the four names.
    return base + "_" + directionName() + "_" + kAnimationNames[animationState_ & 3];
}

std::string QVBattleUnitView::currentShadowAnimationName() {
    const auto& row = staticObject();
    const std::string base = row ? row->baseCacheKey : std::string();
    return base + "_" + directionName() + "_Shadow";
}

// A name that is already playing is left alone, so repeated calls do not restart it. When the art
// is missing the state still changes while the sprite keeps its last animation, which is why
// attackCanFire() compares names.
void QVBattleUnitView::setAnimationState(std::int32_t state) {
    animationState_ = state >= kAnimIdle && state <= kAnimAttackWalk ? state : kAnimIdle;
    auto switchTo = [](QVAnimatedSprite* sprite, const std::string& name) {
        if (!sprite || sprite->currentAnimationName() == name) return;
        if (QVAnimatedSprite::isAnimated(name)) {
            sprite->setAnimation(name);
        } else {
            qvBattleWarnOnce("Couldn't load animation: " + name);
        }
    };
    switchTo(animatedSprite_.get(), currentAnimationName());
    switchTo(shadowSprite_.get(), currentShadowAnimationName());
}

void QVBattleUnitView::updateSpriteScale() {
    unitSprite_->setScaleX(battleFieldInfo_->isIsometric() ? 1.0f : direction());
}

void QVBattleUnitView::createBattlePlacard() {
    const bool isometric = battleFieldInfo_->isIsometric();
    const std::int32_t type = isometric ? QVBattlePlacard::kMeter : faction_ == 2 ? QVBattlePlacard::kEnemyArrow : QVBattlePlacard::kOwnArrow;
    placard_ = QVBattlePlacard::initWithType(type, side_ == 1 ? QVBattlePlacard::kAlignDefender : QVBattlePlacard::kAlignAttacker,
                                             std::static_pointer_cast<SPDisplayObject>(shared_from_this()));
    SPPoint p;
    if (const auto* s = settings()) p = {s->placardOffset.x, s->placardOffset.y};
    const float d = direction();
    // The offset makes up for the view's pivot. With a 256 by 256 size and a placard offset of
    // (10, -20), an isometric stack gets (-246, -20) in direction 1 and (246, -276) in direction
    // -1. layOutSprites() has to run first for the pivots to be set.
    if (isometric) {
        placard_->setOffset({p.x * d - pivotX(), d * pivotY() + p.y});
    } else {
        placard_->setOffset({p.x - d * size_.width, p.y});
    }
    addEventListener(&QVBattleUnitView::onRemoved, std::static_pointer_cast<QVBattleUnitView>(shared_from_this()), SPEventType::kRemoved);
    // The placard goes to a shared host instead of becoming a child of this view, so it has to be
    // taken out separately when the view goes.
    if (auto host = QVBattlePlacardHost::shared()) host->addPlacard(placard_);
}

const QVBattleUnitSnapshot* QVBattleUnitView::snapshotAt(std::int32_t turn) const {
    if (snapshotsPerTurn_.empty() || turn < 0) return nullptr;
    // A turn past the end reads the last snapshot, so a stack keeps its final state when the
    // battle outlasts its list.
    if (static_cast<std::size_t>(turn) >= snapshotsPerTurn_.size()) return &snapshotsPerTurn_.back();
    return &snapshotsPerTurn_[static_cast<std::size_t>(turn)];
}

const QVBattleUnitSnapshot* QVBattleUnitView::initialSnapshot() const { return snapshotAt(0); }

const QVBattleUnitSnapshot* QVBattleUnitView::currentSnapshot() const { return snapshotAt(currentTurn_); }

float QVBattleUnitView::sourcePosition() const {
    const auto* s = currentSnapshot();
    return s ? static_cast<float>(s->position * battleFieldInfo_->movementScale()) : currentPosition_;
}

float QVBattleUnitView::targetPosition() const {
    // A turn runs from its own snapshot's position to the next one's. With positions 0 and 40 and
    // a movement scale of 2, turn 0 goes from 0 to 80. The last turn has no successor, so the
    // stack stays where it is.
    if (snapshotsPerTurn_.empty() || currentTurn_ < 0 || static_cast<std::size_t>(currentTurn_) + 1 >= snapshotsPerTurn_.size())
        return sourcePosition();
    return static_cast<float>(snapshotsPerTurn_[static_cast<std::size_t>(currentTurn_) + 1].position * battleFieldInfo_->movementScale());
}

// Multiplying by the direction lets one comparison serve both ways of travel. For a stack going
// from 100 down to 80, position 90 gives -90 >= -80, which is false, and 80 gives true.
bool QVBattleUnitView::hasReachedDestination() const { return currentPosition_ * direction() >= targetPosition() * direction(); }

bool QVBattleUnitView::roundUnitCountUp() const {
    if (!isAlive()) return false;
    const auto* s = currentSnapshot();
    return s && s->roundUnitCountUp;
}

// Counts from the running health fields, which hits lower during a turn, and not from the
// snapshot. An undefined count becomes 0.
std::int32_t QVBattleUnitView::unitsLeft() const {
    return QVBattleUnitModel::unitsLeftWithHealthAfterFleeDeathPercent(healthAfterFleeDeathPercent_, healthPerUnit_, roundUnitCountUp())
        .value_or(0);
}

double QVBattleUnitView::unitsLeftPercent() const {
    const auto* initial = initialSnapshot();
    // Written as a negated test so that a NaN health gives 0 as well as a zero or negative one.
    if (!initial || !(initial->health > 0)) return 0;
    return health_ / initial->health;
}

void QVBattleUnitView::updatePlacard() {
    if (!placard_) return;
    const std::int32_t left = unitsLeft();
    if (left <= 0) {
        placard_->setVisible(false);
        return;
    }
    placard_->setVisible(true);
    placard_->updateWithAmount(left, unitsLeftPercent());
}

void QVBattleUnitView::updateScreenPosition() {
    const SPPoint p = battleFieldInfo_->getScreenPosition(currentPosition_);
    setX(p.x);
    setY(p.y);
}

void QVBattleUnitView::updateBoundsForCamera() {
    // A stack that is leaving or gone keeps its last bounds, so its run off the field does not
    // change them.
    if (isFleeing() || isExploding() || isDestroyed()) return;
    const float w = size_.width, h = size_.height, d = direction();
    const float b = x() - pivotX();
    // With width 256, x 500 and the isometric pivots, side 0 spans 244 to 500 and side 1 spans 500
    // to 756.
    if (side_ == 0) {
        boundsForCamera_.left = b + d * w / 2 - w / 2;
        boundsForCamera_.right = b + d * w;
    } else {
        boundsForCamera_.left = b + d * w;
        boundsForCamera_.right = b + d * w / 2 + w / 2;
    }
    boundsForCamera_.top = y() - pivotY();
    boundsForCamera_.bottom = y() - pivotY() + h;
}

void QVBattleUnitView::copyHealth(const QVBattleUnitSnapshot& snapshot) {
    health_ = snapshot.health;
    healthAfterFleeDeathPercent_ = snapshot.healthAfterFleeDeathPercent;
    healthPerUnit_ = snapshot.healthPerUnit;
}

void QVBattleUnitView::setup(std::int32_t turn) {
    // Set before the validity test and before sourcePosition(), which reads the snapshot of the
    // current turn.
    currentTurn_ = turn;
    if (!isValidTurn(turn)) return;
    copyHealth(snapshotsPerTurn_[static_cast<std::size_t>(turn)]);
    updatePlacard();
    animationState_ = kAnimIdle;
    currentPosition_ = sourcePosition();
    updateScreenPosition();
    updateBoundsForCamera();
}

void QVBattleUnitView::startMarching() {
    state_ = kMarching;
    if (animationState_ != kAnimWalk) setAnimationState(kAnimWalk);
    // Puts x and y back on the track from currentPosition_. Marching then shifts x and y alone, so
    // the next updateScreenPosition() discards the march offset.
    updateScreenPosition();
    updateBoundsForCamera();
}

void QVBattleUnitView::waitForBattle() {
    state_ = kWaiting;
    if (animationState_ != kAnimIdle) setAnimationState(kAnimIdle);
    updateScreenPosition();
    updateBoundsForCamera();
}

void QVBattleUnitView::goIdle() {
    state_ = kIdle;
    if (animationState_ != kAnimIdle) setAnimationState(kAnimIdle);
    updateScreenPosition();
    updateBoundsForCamera();
}

void QVBattleUnitView::startBattle() {
    // The stack is not moved here; its first step comes from advanceTurn() or advanceTime().
    state_ = kInBattle;
    updateBoundsForCamera();
}

void QVBattleUnitView::advanceTurn(std::int32_t turn) {
    currentTurn_ = turn;
    // turnTime_ is left running for a fleeing stack, since its distance is worked out from the
    // time since it turned. A reset would pull it back to the start of its flight.
    if (isFleeing()) {
        if (animationState_ != kAnimWalk) setAnimationState(kAnimWalk);
        move(turnTime_);
        return;
    }
    turnTime_ = 0;
    if (isValidTurn(turn)) {
        const auto& snapshot = snapshotsPerTurn_[static_cast<std::size_t>(turn)];
        // Also when the stack is dead: a last volley that never landed must not leave it with a
        // count the simulation never had.
        copyHealth(snapshot);
        // A stack found dead at the start of a turn is destroyed without an explosion, or flees.
        // Explosions start in advanceTime(), when the stack dies during a turn.
        if (!snapshot.isAlive()) {
            if (willNotFlee_) {
                if (!isExploding() && !isDestroyed()) {
                    destroy();
                    return;
                }
            } else if (!isFleeing()) {
                flee();
            }
        }
        updatePlacard();
        if (isFleeing()) {
            // A stack that has just turned to flee runs; it has nothing left to attack with.
            move(turnTime_);
            return;
        }
        const std::size_t k = static_cast<std::size_t>(turn);
        const QVBattleAction* action = k < actionsPerTurn_.size() && actionsPerTurn_[k] ? &*actionsPerTurn_[k] : nullptr;
        // Compares the place reached last turn with the new turn's target, so a stack that does
        // not move this turn counts as arrived and attacks standing still.
        const bool reached = hasReachedDestination();
        // Cleared for every valid turn that gets this far, so volleys left from the turn before
        // cannot fire at old targets.
        nAttacksLeft_ = 0;
        attackTargets_.clear();
        if (action && !action->attackTargets.empty()) {
            attackTargets_ = action->attackTargets;
            nAttacksLeft_ = definition_ ? definition_->attacksPerTurn() : 0;
            const std::int32_t attack = reached ? kAnimAttack : kAnimAttackWalk;
            // Every turn's attack plays from its start: one still running from the last turn would
            // end at once and take this turn's volleys with it.
            if (animatedSprite_ && animationState_ == attack && animatedSprite_->currentAnimationName() == currentAnimationName())
                animatedSprite_->setAnimation(currentAnimationName());
            setAnimationState(attack);
            // The turn waits for this stack's volleys: art that can never fire one has none to wait for.
            if (!attackCanFire()) nAttacksLeft_ = 0;
        } else {
            setAnimationState(reached ? kAnimIdle : kAnimWalk);
        }
    }
    // For a stack still fighting, turnTime_ is 0 here, which puts it at the turn's starting
    // position.
    move(turnTime_);
}

// Works out the position from the time since the turn or the flight began instead of adding up
// steps, so uneven frame times do not build up an error.
void QVBattleUnitView::move(double t) {
    const auto duration = turnDuration();
    if (!isFleeing()) {
        if (!duration) {
            // Without a usable turn time the stack is where the turn ends at once.
            velocity_ = 0;
            currentPosition_ = targetPosition();
        } else {
            // The speed covers the whole way in one turn time. From 0 to 80 in 2 seconds gives 40
            // per second, so 0.5 seconds puts the stack at 20. At 3 seconds it would be at 120,
            // and the next test sets it back to 80.
            velocity_ = static_cast<float>(std::fabs(targetPosition() - sourcePosition()) / *duration);
            currentPosition_ = static_cast<float>(sourcePosition() + direction() * velocity_ * t);
            if (hasReachedDestination()) currentPosition_ = targetPosition();
        }
    } else {
        const auto& row = staticObject();
        const double speed = row ? row->battleMoveSpeed : 0;
        // A battleMoveSpeed of 30 and a turn of 2 seconds give about 10 per second. The direction
        // is already reversed, so the stack runs back the way it came, with no target to stop it.
        // Without a usable turn time it stays in place.
        velocity_ = duration ? static_cast<float>(speed / *duration * 0.667) : 0;
        currentPosition_ = static_cast<float>(targetPosition() + direction() * velocity_ * t);
    }
    updateScreenPosition();
    updateBoundsForCamera();
}

void QVBattleUnitView::advanceTime(double seconds) {
    // A negative or NaN step counts as 0, so time does not run backwards.
    const double dt = seconds > 0 ? seconds : 0;
    switch (state_) {
        case kIdle:
        case kWaiting:
            if (shadowSprite_) shadowSprite_->advanceTime(dt);
            if (animatedSprite_) animatedSprite_->advanceTime(dt);
            break;
        case kMarching: {
            if (shadowSprite_) shadowSprite_->advanceTime(dt);
            if (animatedSprite_) animatedSprite_->advanceTime(dt);
            const SPPoint step = marchOffsetWithElapsedTime(dt, battleFieldInfo_.get());
            setX(x() + step.x);
            setY(y() + step.y);
            updateBoundsForCamera();
            break;
        }
        case kInBattle: {
            turnTime_ += dt;
            if (shadowSprite_) shadowSprite_->advanceTime(dt);
            const auto events = animatedSprite_ ? animatedSprite_->advanceTime(dt) : std::vector<std::string>();
            for (const auto& event : events) {
                handleAnimationEvent(event);
                // Handling an event calls the delegate, which may take the stack out of battle;
                // the rest of this step would then act on an outdated state.
                if (state_ != kInBattle) return;
            }
            if (!hasReachedDestination()) move(turnTime_);
            // Tested again because move() may just have finished the way.
            if (hasReachedDestination()) {
                if (isAlive()) {
                    // An arrived stack keeps its attack animation until its volleys are spent,
                    // since the events that fire them come from that animation.
                    if (nAttacksLeft_ <= 0 && animationState_ != kAnimIdle) setAnimationState(kAnimIdle);
                } else if (nAttacksLeft_ > 0) {
                    // Struck down mid-turn: the turn's volleys were begun together, so its own still leave.
                } else if (!willNotFlee_) {
                    // Reached only when the stack is dead, has arrived and has no volleys left, so
                    // a flight does not cut the turn's movement short.
                    flee();
                } else if (!isExploding() && !isDestroyed()) {
                    explode();
                }
            }
            break;
        }
        case kFleeing:
            turnTime_ += dt;
            if (shadowSprite_) shadowSprite_->advanceTime(dt);
            if (animatedSprite_) animatedSprite_->advanceTime(dt);
            move(turnTime_);
            if (floatingBatch_) {
                // Set again at every step, so that the batch follows a change in the zoom
                // correction.
                const float scale = 2 * qvBattleZoomCorrection();
                floatingBatch_->setScaleX(scale);
                floatingBatch_->setScaleY(scale);
                floatingBatch_->advanceTime(dt);
            }
            break;
        case kExploding:
            explodingTime_ += dt;
            // The sprites may disappear while the death effect is still playing; the view itself
            // stays until the emitter completes.
            if (explodingTime_ >= hideAfterDeathDelay_) {
                if (shadowSprite_) shadowSprite_->setVisible(false);
                if (animatedSprite_) animatedSprite_->setVisible(false);
                if (placard_) placard_->setVisible(false);
            }
            // Without an emitter the view is destroyed on the first step after explode().
            if (!deathEmitter_ || deathEmitter_->isCompleted()) destroy();
            break;
        default:
            break;
    }
}

// Looks in the animation now playing for at least one event that firePoint() accepts. Without this
// test, a stack whose art cannot shoot would keep nAttacksLeft_ above 0 with nothing to count it
// down.
bool QVBattleUnitView::attackCanFire() {
    if (!animatedSprite_ || !animatedSprite_->animation()) return false;
    const auto& animation = *animatedSprite_->animation();
    // A missing attack animation leaves the last one playing.
    if (animation.name() != currentAnimationName() || animation.numFrames() < 1) return false;
    const auto& events = animation.events();
    if (!events.is_array()) return false;
    for (const auto& e : events)
        if (e.is_string() && firePoint(e.get<std::string>())) return true;
    return false;
}

void QVBattleUnitView::handleAnimationEvent(const std::string& event) {
    if (event == kAnimationEnded) {
        // Volleys the animation did not fire by its end are dropped, so the count cannot hold up
        // the stack.
        if (animationState_ == kAnimAttack || animationState_ == kAnimAttackWalk) {
            nAttacksLeft_ = 0;
            attackTargets_.clear();
        }
        setAnimationState(hasReachedDestination() ? kAnimIdle : kAnimWalk);
        return;
    }
    if (nAttacksLeft_ < 1 || attackTargets_.empty()) return;
    // An event without a readable point is skipped before the count changes, so it uses up no
    // volley.
    const auto point = firePoint(event);
    if (!point) return;
    // The delegate launches the shots, which read isLastAttack: count the volley afterwards.
    const auto targets = attackTargets_;
    // Goes through a copy, because a delegate call may lead to a change of attackTargets_ during
    // the loop. One volley goes to all targets: 3 volleys at 2 targets make 6 calls.
    for (const auto& target : targets) {
        if (auto d = delegate()) d->unitViewAttacksTarget(*this, target, *point);
    }
    --nAttacksLeft_;
    if (nAttacksLeft_ < 1) attackTargets_.clear();
}

void QVBattleUnitView::fleeAndShowResources(const std::vector<std::int32_t>* resourceTypes) {
    // A second call would restart the run and add another batch.
    if (isFleeing()) return;
    state_ = kFleeing;
    // Only stacks of side 0 get the floating batch, even when no resource types are given.
    if (side_ == 0) {
        floatingBatch_ = QVBattleFloatingBatch::create();
        if (resourceTypes) floatingBatch_->setFloatingResourceTypes(*resourceTypes);
        floatingBatch_->setHorizontalSpreadFactor(10);
        floatingBatch_->setCooldown(0.25);
        floatingBatch_->setY(-size_.height / 2);
        const float scale = qvBattleZoomCorrection();
        floatingBatch_->setScaleX(scale);
        floatingBatch_->setScaleY(scale);
        addChild(floatingBatch_);
        floatingBatch_->start();
    }
    // Comes before the scale, the animation name and the movement are updated, because all three
    // read direction().
    flipped_ = true;
    updateSpriteScale();
    setAnimationState(kAnimWalk);
    updatePlacard();
    // The flight is timed from here and starts at the turn's target position. advanceTime() calls
    // this after the stack has arrived, so there is no visible jump in that case.
    turnTime_ = 0;
    move(0);
    updateBoundsForCamera();
    if (auto d = delegate()) d->unitViewWillFlee(*this);
}

void QVBattleUnitView::explode() {
    if (isExploding() || isDestroyed()) return;
    state_ = kExploding;
    // Both times restart at 0. If the delay is still 0 after the effect has started, advanceTime()
    // hides the sprites on its first step.
    explodingTime_ = 0;
    hideAfterDeathDelay_ = 0;
    if (placard_) placard_->setVisible(false);
    const platform::Value& events = definition_ ? definition_->events() : platform::Value::null();
    deathEmitter_ = qvBattleStartDeathEffect(events, *unitSprite_, hideAfterDeathDelay_);
    if (auto d = delegate()) d->unitViewWillExplode(*this);
}

void QVBattleUnitView::destroy() {
    if (isDestroyed()) return;
    // Set before the removal and the delegate's call, so that a nested destroy() returns at once.
    state_ = kDestroyed;
    unitSprite_->setVisible(false);
    if (placard_) placard_->setVisible(false);
    // Keeps the view alive through its own removal and the delegate's call.
    auto self = shared_from_this();
    // A view without a parent gets no removal event, so its placard has to be taken out by hand.
    if (parent()) {
        removeFromParent();  // the "removed" listener empties the view and takes the placard out
    } else {
        takePlacardOut();
    }
    // Called last, when the view has already left its parent and its placard is gone.
    if (auto d = delegate()) d->unitViewWasDestroyed(*this);
}

std::shared_ptr<QVProjectile> QVBattleUnitView::launchProjectileWithTarget(const std::shared_ptr<QVProjectileTargetProtocol>& target,
                                                                           float damage, float damageAfterFleeDeathPercent,
                                                                           SPPoint offset) {
    SPPoint muzzle = offset;
    // Muzzle points are given for side 0 and mirrored for the other isometric side: (12, -5)
    // becomes (-12, -5).
    if (battleFieldInfo_->isIsometric() && side_ == 1) muzzle.x = -muzzle.x;
    const platform::Value* fire = definition_ ? definition_->events().find("Fire") : nullptr;
    // A "Fire" entry that is not an object counts as absent: no muzzle effect starts and the
    // projectile's name stays empty.
    if (fire && !fire->isDictionary()) fire = nullptr;
    if (fire) {
        const platform::Value* emitter = fire->find("emitter");
        if (emitter && emitter->isString()) QVEmitterManager::sharedInstance().startEmitterWithName(emitter->stringValue(), *unitSprite_, muzzle);
    }
    auto model = QVProjectileModel::create();
    model->name = fire ? (*fire)["projectile"].stringValue() : std::string();
    model->source = std::static_pointer_cast<QVBattleUnitView>(shared_from_this());
    model->sourceOffset = muzzle;
    model->target = target;
    model->targetOffset = target ? target->hitboxOffset() : SPPoint();
    // Earlier volleys are for show; the simulation's damage rides on the last one.
    model->damage = isLastAttack() ? damage : 0;
    // With 3 volleys and a damage of 90, a target receives 0, 0 and 90, so the total matches the
    // simulation. This holds only while handleAnimationEvent() lowers the count after the
    // launches.
    model->damageAfterFleeDeathPercent = isLastAttack() ? damageAfterFleeDeathPercent : 0;
    return QVProjectile::initWithModel(std::move(model));
}

void QVBattleUnitView::receiveDirectDamage(double damage, double damageAfterFleeDeathPercent) {
    // Not clamped at 0, so several hits may take the health below it; unitsLeft() and the next
    // turn's copyHealth() deal with the result.
    health_ -= damage;
    healthAfterFleeDeathPercent_ -= damageAfterFleeDeathPercent;
    updatePlacard();
}

SPPoint QVBattleUnitView::destination() const { return battleFieldInfo_->getScreenPosition(targetPosition()); }

// Picks a new random point of the hitbox on each call, so shots at the same stack land in
// different places. Without settings the box is all zeros.
SPPoint QVBattleUnitView::hitboxOffset() const {
    QVBattleRect box;
    if (const auto* s = settings()) box = s->hitbox;
    return {std::trunc(box.x + qvBattleRandomWholeBelow(box.width)), std::trunc(box.y + qvBattleRandomWholeBelow(box.height))};
}
