/*
 * Shows one structure of a replay as a shadow and an art sprite and follows its health from turn
 * to turn. initWithDelegate builds the sprites; waitForBattle, goIdle and startBattle set the
 * state that advanceTime acts on. advanceTurn loads a turn's health, receiveDirectDamage lowers it
 * in between, and advanceTime starts the explosion once the health is gone and the turn's snapshot
 * agrees. The explosion ends in destroy, which removes the view and tells the delegate. The
 * placard belongs to a shared host instead of this view's children, so it is taken out separately.
 */
#include "game/battle/QVBattleBuildingView.h"

#include <cmath>
#include <algorithm>

#include "game/battle/QVBattlePlacard.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVAnimatedSprite.h"
#include "scenegraph/QVEmitter.h"

PLATFORM_CLASS_IMPL(QVBattleBuildingView, SPSprite)

namespace {
constexpr const char* kStateNames[] = {"Idle"};
}  // namespace

QVBattleSize QVBattleBuildingView::spriteSizeForOrientation(std::int32_t) { return {512, 512}; }

std::shared_ptr<QVBattleBuildingView> QVBattleBuildingView::initWithDelegate(
    const std::shared_ptr<QVBattleBuildingViewProtocol>& delegate, std::int32_t type, std::int32_t side,
    std::vector<QVBattleBuildingSnapshot> snapshotsPerTurn, std::shared_ptr<QVBattleFieldInfo> battleFieldInfo) {
    auto v = std::make_shared<QVBattleBuildingView>();
    v->delegate_ = delegate;
    v->type_ = type;
    v->side_ = side;
    // Later methods use the field info without a null check, so a null argument is replaced by one
    // with orientation 0.
    v->battleFieldInfo_ = battleFieldInfo ? std::move(battleFieldInfo) : QVBattleFieldInfo::initWithOrientation(0, {}, 0);
    v->snapshotsPerTurn_ = std::move(snapshotsPerTurn);
    v->setX(v->battleFieldInfo_->initialOffset().x);
    v->setY(v->battleFieldInfo_->initialOffset().y);
    v->buildingSprite_ = SPSprite::create();
    // Children draw in the order they are added, so the shadow goes in first and lies beneath the
    // art.
    v->shadowSprite_ = QVAnimatedSprite::animatedSpriteWithAnimation(v->currentShadowAnimationName(), false);
    if (v->shadowSprite_) v->buildingSprite_->addChild(v->shadowSprite_);
    const std::string artName = v->currentAnimationName();
    v->animatedSprite_ = QVAnimatedSprite::animatedSpriteWithAnimation(artName, false);
    // Without art the view is still returned, but the building sprite is not attached and no
    // placard is made. Later code therefore has to test animatedSprite_ and placard_ before using
    // them.
    if (!v->animatedSprite_) {
        platform::logWarning("Couldn't load animation: %s", artName.c_str());
    } else {
        v->buildingSprite_->addChild(v->animatedSprite_);
        const float w = v->size_.width, h = v->size_.height, dir = v->direction();
        // The pivot at half the width lets a negative scale mirror the art about its own centre.
        v->buildingSprite_->setPivotX(w * 0.5f);
        v->buildingSprite_->setY(0);
        // With a 512 by 512 size and direction 1, the sprite sits at 256 and the pivot at 512, so
        // the art's centre lands 256 left of the view's position; with direction -1 it lands 256
        // right. The vertical pivot puts the art's top edge at the position for direction 1 and
        // its bottom edge otherwise.
        if (v->battleFieldInfo_->isIsometric()) {
            v->buildingSprite_->setX(dir * w * 0.5f);
            v->setPivotX(dir * w);
            v->setPivotY(dir > 0 ? 0 : h);
        } else {
            const float m = v->battleFieldInfo_->movementVector().x;
            v->buildingSprite_->setX(dir * w * m * 0.5f);
            v->setPivotX(dir * w * m);
            v->setPivotY(0);
        }
        v->updateSpriteScale();
        v->addChild(v->buildingSprite_);
        // createBattlePlacard reads the view's pivots for its offset, so it has to come after they
        // are set.
        if (type == kFortification) v->createBattlePlacard();
    }
    v->addEventListener(&QVBattleBuildingView::onRemoved, v, SPEventType::kRemoved);
    // At -1 currentSnapshot() returns null, until setup or advanceTurn names a turn.
    v->currentTurn_ = -1;
    v->state_ = kPlaced;
    v->animationState_ = 0;
    v->updateBoundsForCamera();
    return v;
}

QVBattleBuildingView::~QVBattleBuildingView() { takePlacardOut(); }

void QVBattleBuildingView::onRemoved(SPEvent& event) {
    // Only the view's own removal counts; an event whose target is another object, such as a
    // child, must not empty the view.
    if (event.target().get() != this) return;
    removeAllChildren();
    takePlacardOut();
}

void QVBattleBuildingView::takePlacardOut() { qvBattleTakePlacardOut(placard_); }

const std::string& QVBattleBuildingView::key() {
    if (key_.empty()) key_ = std::to_string(type_);
    return key_;
}

const std::shared_ptr<QVBattleBuildingDefinition>& QVBattleBuildingView::definition() {
    if (!definition_) definition_ = QVBattleBuildingDefinition::definitionWithType(type_);
    return definition_;
}

const QVBattleBuildingSettings* QVBattleBuildingView::settings() {
    if (!settingsTaken_) {
        // Set before the lookup, so that a layout the file does not have is searched for once and
        // then stays null.
        settingsTaken_ = true;
        const auto& all = definition()->settings();
        const std::int32_t orientation = battleFieldInfo_->isIsometric() ? 1 : 0;
        if (auto it = all.find(orientation); it != all.end()) settings_ = it->second;
    }
    return settings_ ? &*settings_ : nullptr;
}

std::string QVBattleBuildingView::directionNameForSprite() const {
    if (!battleFieldInfo_->isIsometric()) return "E";
    return direction() == 1.0f ? "NE" : "SW";
}

std::string QVBattleBuildingView::currentAnimationName() const {
    const auto& name = const_cast<QVBattleBuildingView*>(this)->definition()->name();
    return name + "_" + directionNameForSprite() + "_" + kStateNames[0];
}

std::string QVBattleBuildingView::currentShadowAnimationName() const {
    const auto& name = const_cast<QVBattleBuildingView*>(this)->definition()->name();
    return name + "_" + directionNameForSprite() + "_Shadow";
}

void QVBattleBuildingView::updateSpriteScale() {
    // The side view has "E" art alone and is mirrored through the scale. The isometric layout
    // picks "NE" or "SW" art by direction, so mirroring it as well would turn it twice.
    buildingSprite_->setScaleX(battleFieldInfo_->isIsometric() ? 1.0f : direction());
}

void QVBattleBuildingView::updateAnimationWithState() {
    const std::string art = currentAnimationName(), shadow = currentShadowAnimationName();
    // The art changes only when the name differs and an animation exists for it; otherwise the
    // present one stays.
    if (animatedSprite_ && animatedSprite_->currentAnimationName() != art && QVAnimatedSprite::isAnimated(art))
        animatedSprite_->setAnimation(art);
    if (shadowSprite_ && shadowSprite_->currentAnimationName() != shadow && QVAnimatedSprite::isAnimated(shadow))
        shadowSprite_->setAnimation(shadow);
}

void QVBattleBuildingView::setAnimationState(std::int32_t state) {
    animationState_ = state;
    updateAnimationWithState();
}

void QVBattleBuildingView::createBattlePlacard() {
    const bool isometric = battleFieldInfo_->isIsometric();
    placard_ = QVBattlePlacard::initWithType(isometric ? QVBattlePlacard::kMeter : QVBattlePlacard::kEnemyArrow,
                                             side_ != 0 ? QVBattlePlacard::kAlignDefender : QVBattlePlacard::kAlignAttacker,
                                             std::static_pointer_cast<SPDisplayObject>(shared_from_this()));
    SPPoint po;
    if (const auto* s = settings()) po = {s->placardOffset.x, s->placardOffset.y};
    const float dir = direction(), w = size_.width;
    if (isometric) {
        // The offset is taken from the pivot. For a placard offset of (10, 20) and a size of 512,
        // direction 1 gives (-502, 20) and direction -1 gives (502, -492).
        placard_->setOffset({po.x * dir - pivotX(), dir * pivotY() + po.y});
    } else {
        placard_->setOffset({po.x - dir * w, po.y});
    }
    if (auto host = QVBattlePlacardHost::shared()) host->addPlacard(placard_);
}

void QVBattleBuildingView::updatePlacard() {
    if (!placard_ || type_ != kFortification) return;
    const double whole = std::floor(health_);
    // A health of 12.7 shows as 12. Infinity and NaN become 0, and the clamp keeps the value
    // inside the 64-bit range, since converting a larger double would be undefined.
    const std::int64_t amount = std::isfinite(whole) ? static_cast<std::int64_t>(std::clamp(whole, -9.0e18, 9.0e18)) : 0;
    placard_->updateWithAmount(amount, healthPercent());
}

void QVBattleBuildingView::setup(std::int32_t turn) {
    currentTurn_ = turn;
    // A rejected turn is still recorded, but health, placard and position stay as they were.
    if (!isValidTurn(turn)) return;
    health_ = snapshotsPerTurn_[static_cast<std::size_t>(turn)].health;
    updatePlacard();
    animationState_ = 0;
    updateScreenPosition();
    updateBoundsForCamera();
}

void QVBattleBuildingView::waitForBattle() {
    state_ = kWaiting;
    if (animationState_ != 0) setAnimationState(0);
    updateScreenPosition();
    updateBoundsForCamera();
}

void QVBattleBuildingView::goIdle() {
    state_ = kIdle;
    if (animationState_ != 0) setAnimationState(0);
    updateScreenPosition();
    updateBoundsForCamera();
}

void QVBattleBuildingView::startBattle() {
    // Of the states advanceTime handles, only this one checks the health and can start an
    // explosion.
    state_ = kInBattle;
    updateBoundsForCamera();
}

void QVBattleBuildingView::advanceTurn(std::int32_t turn) {
    currentTurn_ = turn;
    turnTime_ = 0;
    if (!isValidTurn(turn)) return;
    const auto& snapshot = snapshotsPerTurn_[static_cast<std::size_t>(turn)];
    // A building shot to 0 whose snapshot still stands was never destroyed: it takes the
    // snapshot's health back rather than staying at 0 for the rest of the replay.
    if (health_ > 0 || !snapshot.isDestroyed) {
        health_ = snapshot.health;
        updatePlacard();
    } else if (!isExploding() && !isDestroyed()) {
        // Reached when hits used up the health during a turn whose snapshot still stood, and the
        // new turn's snapshot is destroyed. The building then goes at once, without the death
        // effect.
        destroy();
    }
}

void QVBattleBuildingView::advanceTime(double seconds) {
    // Negative and NaN steps count as 0, so the explosion time cannot run backwards.
    const double dt = seconds > 0 ? seconds : 0;
    switch (state_) {
        case kWaiting:
        case kIdle:
            if (shadowSprite_) shadowSprite_->advanceTime(dt);
            if (animatedSprite_) animatedSprite_->advanceTime(dt);
            break;
        case kInBattle: {
            updatePlacard();
            if (shadowSprite_) shadowSprite_->advanceTime(dt);
            if (animatedSprite_) animatedSprite_->advanceTime(dt);
            updateScreenPosition();
            if (health_ <= 0) {
                health_ = 0;
                const auto* snapshot = currentSnapshot();
                // Hits alone do not destroy a building: the current turn's snapshot must say so
                // too. Otherwise it stands at 0 until advanceTurn decides.
                if (snapshot && snapshot->isDestroyed && !isExploding() && !isDestroyed()) explode();
            }
            break;
        }
        case kExploding:
            explodingTime_ += dt;
            // The art stays visible under the effect until the delay has passed. With a delay of
            // 0.5 and steps of 0.2, it is hidden on the third step.
            if (explodingTime_ >= hideAfterDeathDelay_) {
                if (shadowSprite_) shadowSprite_->setVisible(false);
                if (animatedSprite_) animatedSprite_->setVisible(false);
            }
            // The end depends on the emitter and not on the delay; with no emitter, the first step
            // after explode() destroys the building.
            if (!deathEmitter_ || deathEmitter_->isCompleted()) destroy();
            break;
        default:
            break;
    }
}

void QVBattleBuildingView::explode() {
    if (isExploding()) return;
    // The state changes before the delegate is called, so a call back into explode() returns at
    // once.
    state_ = kExploding;
    explodingTime_ = 0;
    hideAfterDeathDelay_ = 0;
    if (placard_) placard_->setVisible(false);
    deathEmitter_ = qvBattleStartDeathEffect(definition()->events(), *buildingSprite_, hideAfterDeathDelay_);
    if (auto d = delegate()) d->buildingViewWillExplode(*this);
}

void QVBattleBuildingView::destroy() {
    if (isDestroyed()) return;
    state_ = kDestroyed;
    buildingSprite_->setVisible(false);
    // Keeps the view alive through its own removal and the delegate's call.
    auto self = shared_from_this();
    removeFromParentAndPlacard();
    if (auto d = delegate()) d->buildingViewWasDestroyed(*this);
}

void QVBattleBuildingView::removeFromParentAndPlacard() {
    if (parent()) {
        removeFromParent();  // the "removed" listener empties the view and takes the placard out
    } else {
        // A view without a parent gets no "removed" event, so the placard is taken out directly.
        takePlacardOut();
    }
}

void QVBattleBuildingView::updateScreenPosition() {
    // A building does not move: its position on the field is 0 in each turn, and destination()
    // gives the same point.
    const SPPoint p = battleFieldInfo_->getScreenPosition(0);
    setX(p.x);
    setY(p.y);
}

void QVBattleBuildingView::updateBoundsForCamera() {
    // From the explosion on, the last bounds are kept. Before that they follow x, y and the
    // pivots, so the position must be updated first.
    if (isExploding() || isDestroyed()) return;
    const float X = x() - pivotX(), Y = y() - pivotY(), w = size_.width, h = size_.height, dir = direction();
    boundsForCamera_.top = Y;
    boundsForCamera_.bottom = Y + h;
    // With a width of 512, side 0 and direction 1 give X - 256 to X + 512; another side with
    // direction -1 gives X - 512 to X + 256. Both are 768 wide.
    if (side_ != 0) {
        boundsForCamera_.left = X + dir * w;
        boundsForCamera_.right = X + w + dir * w * 0.5f;
    } else {
        boundsForCamera_.left = X + dir * w * 0.5f - w;
        boundsForCamera_.right = X + dir * w;
    }
}

double QVBattleBuildingView::healthPercent() const {
    if (type_ == kBunker) return 1.0;
    const auto* initial = initialSnapshot();
    const auto* current = currentSnapshot();
    // The result is a fraction taken from the snapshots and not from health_: 50 left of an
    // initial 200 gives 0.25. An initial health of 0 gives 0 instead of a division by zero.
    if (!initial || !current || initial->health == 0) return 0;
    return current->health / initial->health;
}

const QVBattleBuildingSnapshot* QVBattleBuildingView::initialSnapshot() const {
    return snapshotsPerTurn_.empty() ? nullptr : &snapshotsPerTurn_.front();
}

const QVBattleBuildingSnapshot* QVBattleBuildingView::currentSnapshot() const {
    if (snapshotsPerTurn_.empty() || currentTurn_ < 0) return nullptr;
    // A turn past the end keeps the last snapshot: with 3 snapshots, turn 5 reads index 2.
    if (static_cast<std::size_t>(currentTurn_) >= snapshotsPerTurn_.size()) return &snapshotsPerTurn_.back();
    return &snapshotsPerTurn_[static_cast<std::size_t>(currentTurn_)];
}

void QVBattleBuildingView::receiveDirectDamage(double damage, double) {
    // The health may fall below 0 here; advanceTime sets it back to 0 and decides about the
    // explosion.
    health_ -= damage;
}

SPPoint QVBattleBuildingView::destination() const { return battleFieldInfo_->getScreenPosition(0); }

SPPoint QVBattleBuildingView::hitboxOffset() const {
    QVBattleRect box;
    if (const auto* s = const_cast<QVBattleBuildingView*>(this)->settings()) box = s->hitbox;
    // A random part of the box's size is added to its corner and the fraction dropped: a corner at
    // 10.5 and a draw of 3 give 13. Without settings the default box is used.
    return {std::trunc(box.x + qvBattleRandomWholeBelow(box.width)), std::trunc(box.y + qvBattleRandomWholeBelow(box.height))};
}
