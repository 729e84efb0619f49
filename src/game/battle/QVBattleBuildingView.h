/*
 * Declares a scene sprite that projectiles can also target. It is created with one recorded
 * snapshot per turn, then carried through a numeric state and a current turn by outside calls. The
 * turn selects the snapshot, while the view holds a health value of its own next to those records.
 * Word of its explosion and destruction goes to a delegate that it does not own. Its art, shadow,
 * placard and emitter are held by shared pointers that start out empty, so code using the getters
 * must allow for that.
 */
#pragma once
// A fortification or bunker in the battle replay: its art and shadow, the fortification's health
// meter, the health the snapshots and the projectile hits give it, and its explosion.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/battle/QVBattleBuildingDefinition.h"
#include "game/battle/QVBattleFieldInfo.h"
#include "game/battle/QVBattleModel.h"
#include "game/battle/QVProjectile.h"
#include "scenegraph/SPDisplayObject.h"

// The view is declared ahead because the protocol below takes it by reference before the class is
// defined. The others are held only through shared_ptr, which accepts an incomplete type, so files
// including this header need their full definitions only to use them.
class QVAnimatedSprite;
class QVBattleBuildingView;
class QVBattlePlacard;
class QVEmitter;

// An implementer must supply both callbacks, since both are pure virtual. The view keeps only a
// weak reference to it, so something else has to keep the implementer alive.
class QVBattleBuildingViewProtocol {
public:
    virtual ~QVBattleBuildingViewProtocol() = default;
    virtual void buildingViewWillExplode(QVBattleBuildingView& view) = 0;
    virtual void buildingViewWasDestroyed(QVBattleBuildingView& view) = 0;
};

class QVBattleBuildingView : public SPSprite, public QVProjectileTargetProtocol {
    PLATFORM_CLASS(QVBattleBuildingView)
public:
    // state_ holds these as a plain int32, so nothing in the type stops a value outside 0 to 5
    // from being stored.
    enum State : std::int32_t { kPlaced = 0, kWaiting = 1, kIdle = 2, kInBattle = 3, kExploding = 4, kDestroyed = 5 };
    // Both codes are taken from the model, so type() compares directly with the type in a building
    // snapshot, and a code changed there carries over to here.
    static constexpr std::int32_t kFortification = QVBattleBuildingModel::kFortification;
    static constexpr std::int32_t kBunker = QVBattleBuildingModel::kBunker;

    static QVBattleSize spriteSizeForOrientation(std::int32_t orientation);
    // The position in snapshotsPerTurn is the turn number, so the entries must be in turn order
    // starting with turn 0.
    static std::shared_ptr<QVBattleBuildingView> initWithDelegate(const std::shared_ptr<QVBattleBuildingViewProtocol>& delegate,
                                                                  std::int32_t type, std::int32_t side,
                                                                  std::vector<QVBattleBuildingSnapshot> snapshotsPerTurn,
                                                                  std::shared_ptr<QVBattleFieldInfo> battleFieldInfo);
    ~QVBattleBuildingView() override;

    void setup(std::int32_t turn);
    void waitForBattle();
    void goIdle();
    void startBattle();
    void advanceTurn(std::int32_t turn);
    void advanceTime(double seconds);
    void explode();
    void destroy();
    void updateScreenPosition();
    void updateBoundsForCamera();
    void createBattlePlacard();
    void updateSpriteScale();
    void updateAnimationWithState();
    void setAnimationState(std::int32_t state);
    // Leaves the parent with its children and takes the placard out of the placard layer.
    void removeFromParentAndPlacard();

    // Each of these tests for one exact state, so a view in kDestroyed no longer reports that it
    // is exploding.
    bool isWaiting() const { return state_ == kWaiting; }
    bool isExploding() const { return state_ == kExploding; }
    bool isDestroyed() const { return state_ == kDestroyed; }
    double healthPercent() const;
    const QVBattleBuildingSnapshot* initialSnapshot() const;
    // The snapshot of the current turn; past the last one (a turn without a snapshot) the last one.
    const QVBattleBuildingSnapshot* currentSnapshot() const;
    QVBattleBounds boundsForCamera() const { return boundsForCamera_; }
    std::string directionNameForSprite() const;
    std::string currentAnimationName() const;
    std::string currentShadowAnimationName() const;

    // QVProjectileTargetProtocol
    void receiveDirectDamage(double damage, double damageAfterFleeDeathPercent) override;
    // A building stands still, so its speed as a target is 0 in every state.
    float velocity() const override { return 0; }
    // Side 0, the attacker in the battle model, points toward +1 and any other side toward -1;
    // with the default side_ of 1 the result is -1.
    float direction() const override { return side_ == 0 ? 1.0f : -1.0f; }
    SPPoint destination() const override;
    std::shared_ptr<SPDisplayObjectContainer> hitSprite() override { return buildingSprite_; }
    SPPoint hitboxOffset() const override;
    // The reference is to the view itself and must not be kept beyond the view's life.
    const SPDisplayObject& targetDisplayObject() const override { return *this; }

    const std::string& key();
    QVBattleSize size() const { return size_; }
    const std::shared_ptr<QVBattleBuildingDefinition>& definition();
    // None when the file has no entry for the layout.
    const QVBattleBuildingSettings* settings();
    std::int32_t state() const { return state_; }
    const std::shared_ptr<SPSprite>& buildingSprite() const { return buildingSprite_; }
    std::int32_t side() const { return side_; }
    const std::vector<QVBattleBuildingSnapshot>& snapshotsPerTurn() const { return snapshotsPerTurn_; }
    std::int32_t currentTurn() const { return currentTurn_; }
    std::int32_t type() const { return type_; }
    // Yields an empty pointer once the delegate is gone, so test the result before calling through
    // it. While held, the result keeps the delegate alive.
    std::shared_ptr<QVBattleBuildingViewProtocol> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<QVBattleFieldInfo>& battleFieldInfo() const { return battleFieldInfo_; }
    const std::shared_ptr<QVAnimatedSprite>& shadowSprite() const { return shadowSprite_; }
    const std::shared_ptr<QVAnimatedSprite>& animatedSprite() const { return animatedSprite_; }
    const std::shared_ptr<QVBattlePlacard>& placard() const { return placard_; }
    std::int32_t animationState() const { return animationState_; }
    double health() const { return health_; }
    double explodingTime() const { return explodingTime_; }
    double hideAfterDeathDelay() const { return hideAfterDeathDelay_; }
    const std::shared_ptr<QVEmitter>& deathEmitter() const { return deathEmitter_; }

private:
    // With three snapshots, turns 0 to 2 pass and 3 fails. The starting turn of -1 fails too, and
    // with an empty list every turn does.
    bool isValidTurn(std::int32_t turn) const { return turn >= 0 && static_cast<std::size_t>(turn) < snapshotsPerTurn_.size(); }
    void updatePlacard();
    void onRemoved(SPEvent& event);
    void takePlacardOut();

    std::string key_;
    QVBattleSize size_{512, 512};
    std::shared_ptr<QVBattleBuildingDefinition> definition_;
    std::optional<QVBattleBuildingSettings> settings_;
    // An empty settings_ alone cannot tell settings that were not looked up yet from a layout
    // without an entry; this flag carries the difference.
    bool settingsTaken_ = false;
    std::int32_t state_ = kPlaced;
    std::shared_ptr<SPSprite> buildingSprite_;
    std::int32_t side_ = 1;
    std::vector<QVBattleBuildingSnapshot> snapshotsPerTurn_;
    // -1 stands before the first turn and is rejected by isValidTurn, so it must not be used as an
    // index.
    std::int32_t currentTurn_ = -1;
    std::int32_t type_ = 0;
    // Weak, so that a delegate which owns this view does not form an ownership cycle with it.
    std::weak_ptr<QVBattleBuildingViewProtocol> delegate_;
    std::shared_ptr<QVBattleFieldInfo> battleFieldInfo_;
    std::shared_ptr<QVAnimatedSprite> shadowSprite_;
    std::shared_ptr<QVAnimatedSprite> animatedSprite_;
    std::shared_ptr<QVBattlePlacard> placard_;
    std::int32_t animationState_ = 0;
    QVBattleBounds boundsForCamera_;
    // Stored apart from the snapshots, so changing it leaves the recorded turns as they were.
    double health_ = 0;
    double explodingTime_ = 0;
    double hideAfterDeathDelay_ = 0;
    std::shared_ptr<QVEmitter> deathEmitter_;
    double turnTime_ = 0;
};
