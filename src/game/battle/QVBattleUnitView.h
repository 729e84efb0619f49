#pragma once
// One stack of one unit type of one side in the battle replay: its animated sprite and shadow, its
// count placard, its death effect and, for a retreating winner, the floating loot icons. It plays
// the stack's simulated turns: motion along its line of battle, attacks whose fire events launch
// projectiles, counts falling as shots land, and finally death or flight.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/battle/QVBattleFieldInfo.h"
#include "game/battle/QVBattleModel.h"
#include "game/battle/QVBattleUnitDefinition.h"
#include "game/battle/QVProjectile.h"
#include "scenegraph/SPDisplayObject.h"

class QVAnimatedSprite;
class QVBattleFloatingBatch;
class QVBattlePlacard;
class QVBattleUnitView;
class QVEmitter;
class QVUnitStaticObject;

class QVBattleUnitViewProtocol {
public:
    virtual ~QVBattleUnitViewProtocol() = default;
    // At every fire event, once per target, with the muzzle point the event names.
    virtual void unitViewAttacksTarget(QVBattleUnitView& view, const QVBattleAttackTarget& target, SPPoint offset) = 0;
    virtual void unitViewWillExplode(QVBattleUnitView& view) = 0;
    virtual void unitViewWillFlee(QVBattleUnitView& view) = 0;
    virtual void unitViewWasDestroyed(QVBattleUnitView& view) = 0;
};

class QVBattleUnitView : public SPSprite, public QVProjectileTargetProtocol {
    PLATFORM_CLASS(QVBattleUnitView)
public:
    enum State : std::int32_t {
        kNew = 0,
        kIdle = 1,
        kMarching = 2,
        kWaiting = 3,
        kInBattle = 4,
        kFleeing = 5,
        kExploding = 6,
        kDestroyed = 7,
    };
    enum AnimationState : std::int32_t { kAnimIdle = 0, kAnimWalk = 1, kAnimAttack = 2, kAnimAttackWalk = 3 };
    // Marching speed along the line of battle, units per second.
    static constexpr float kMarchSpeed = 200;

    static QVBattleSize spriteSizeForOrientation(std::int32_t orientation);
    // movementVector * seconds * 200; (0, 0) without a field info.
    static SPPoint marchOffsetWithElapsedTime(double seconds, const QVBattleFieldInfo* battleFieldInfo);

    // snapshotsPerTurn[0] is the stack before the battle, [k] after turn k; actionsPerTurn[k] is its
    // action in turn k + 1, if any. With no snapshots the view stays invisible and inert.
    static std::shared_ptr<QVBattleUnitView> initWithDelegate(const std::shared_ptr<QVBattleUnitViewProtocol>& delegate,
                                                              bool willNotFlee, std::vector<QVBattleUnitSnapshot> snapshotsPerTurn,
                                                              std::vector<std::optional<QVBattleAction>> actionsPerTurn,
                                                              std::shared_ptr<QVBattleFieldInfo> battleFieldInfo);
    // A stand-alone idle stack of the player's army, shown before a battle.
    static std::shared_ptr<QVBattleUnitView> initAsIntroUnitWithUnitId(std::int32_t unitId, std::int32_t faction,
                                                                       std::int32_t amount,
                                                                       std::shared_ptr<QVBattleFieldInfo> battleFieldInfo);
    ~QVBattleUnitView() override;

    // Puts the stack where it stands at that turn, without animation.
    void setup(std::int32_t turn);
    void startMarching();
    void waitForBattle();
    void goIdle();
    void startBattle();
    void advanceTurn(std::int32_t turn);
    void advanceTime(double seconds);
    void flee() { fleeAndShowResources(nullptr); }
    // An attacker shows the given resource types rising over it; none with null.
    void fleeAndShowResources(const std::vector<std::int32_t>* resourceTypes);
    void explode();
    void destroy();
    // Only the shots of a turn's last fire event carry damage.
    std::shared_ptr<QVProjectile> launchProjectileWithTarget(const std::shared_ptr<QVProjectileTargetProtocol>& target,
                                                             float damage, float damageAfterFleeDeathPercent, SPPoint offset);

    const QVBattleUnitSnapshot* initialSnapshot() const;
    // Past the last snapshot the last one stands in; none without snapshots.
    const QVBattleUnitSnapshot* currentSnapshot() const;
    float sourcePosition() const;
    float targetPosition() const;
    bool hasReachedDestination() const;
    // The turn's part of this stack is over once it stands where the turn ends and, while it fights,
    // has launched every volley of the turn: a stack that stays must not end the turn before it fires.
    bool battleActionsCompleted() const { return hasReachedDestination() && (state_ != kInBattle || nAttacksLeft_ <= 0); }
    std::int32_t unitsLeft() const;
    double unitsLeftPercent() const;
    bool isAlive() const { return QVBattleUnitModel::isAliveWithHealth(health_); }
    bool roundUnitCountUp() const;
    bool isLastAttack() const { return nAttacksLeft_ == 1; }
    QVBattleBounds boundsForCamera() const { return boundsForCamera_; }
    bool isWaiting() const { return state_ == kWaiting; }
    bool isFleeing() const { return state_ == kFleeing; }
    bool isExploding() const { return state_ == kExploding; }
    bool isDestroyed() const { return state_ == kDestroyed; }
    std::string currentAnimationName();
    std::string currentShadowAnimationName();

    // QVProjectileTargetProtocol
    void receiveDirectDamage(double damage, double damageAfterFleeDeathPercent) override;
    float velocity() const override { return velocity_; }
    float direction() const override;
    SPPoint destination() const override;
    std::shared_ptr<SPDisplayObjectContainer> hitSprite() override { return unitSprite_; }
    SPPoint hitboxOffset() const override;
    const SPDisplayObject& targetDisplayObject() const override { return *this; }

    const std::shared_ptr<SPSprite>& unitSprite() const { return unitSprite_; }
    const std::shared_ptr<QVAnimatedSprite>& shadowSprite() const { return shadowSprite_; }
    const std::shared_ptr<QVAnimatedSprite>& animatedSprite() const { return animatedSprite_; }
    const std::shared_ptr<QVBattleFloatingBatch>& floatingBatch() const { return floatingBatch_; }
    const std::vector<QVBattleUnitSnapshot>& snapshotsPerTurn() const { return snapshotsPerTurn_; }
    const std::vector<std::optional<QVBattleAction>>& actionsPerTurn() const { return actionsPerTurn_; }
    double turnTime() const { return turnTime_; }
    std::int32_t currentTurn() const { return currentTurn_; }
    bool willNotFlee() const { return willNotFlee_; }
    std::int32_t state() const { return state_; }
    std::shared_ptr<QVBattleUnitViewProtocol> delegate() const { return delegate_.lock(); }
    std::int32_t nAttacksLeft() const { return nAttacksLeft_; }
    const std::vector<QVBattleAttackTarget>& attackTargets() const { return attackTargets_; }
    const std::shared_ptr<QVEmitter>& deathEmitter() const { return deathEmitter_; }
    double hideAfterDeathDelay() const { return hideAfterDeathDelay_; }
    double explodingTime() const { return explodingTime_; }
    bool flipped() const { return flipped_; }
    std::int32_t faction() const { return faction_; }
    std::int32_t unitId() const { return unitId_; }
    std::int32_t side() const { return side_; }
    // The unit type's static row, looked up on first use; none without a row.
    const std::shared_ptr<QVUnitStaticObject>& staticObject();
    // Sets the row before first use (tests and callers that hold it already).
    void setStaticObject(std::shared_ptr<QVUnitStaticObject> row) { staticObject_ = std::move(row), staticObjectTaken_ = true; }
    const std::shared_ptr<QVBattleUnitDefinition>& definition() const { return definition_; }
    // The definition's settings for the layout; none when the entry has none.
    const QVBattleUnitSettings* settings() const;
    const std::shared_ptr<QVBattleFieldInfo>& battleFieldInfo() const { return battleFieldInfo_; }
    float currentPosition() const { return currentPosition_; }
    const std::shared_ptr<QVBattlePlacard>& placard() const { return placard_; }
    // "<unitId>_<side>".
    const std::string& key() const { return key_; }
    std::int32_t animationState() const { return animationState_; }
    void setAnimationState(std::int32_t state);
    double health() const { return health_; }
    double healthAfterFleeDeathPercent() const { return healthAfterFleeDeathPercent_; }
    double healthPerUnit() const { return healthPerUnit_; }
    QVBattleSize size() const { return size_; }

private:
    void build();
    bool isValidTurn(std::int32_t turn) const { return turn >= 0 && static_cast<std::size_t>(turn) < snapshotsPerTurn_.size(); }
    const QVBattleUnitSnapshot* snapshotAt(std::int32_t turn) const;
    std::string directionName() const;
    void layOutSprites();
    void createBattlePlacard();
    void updatePlacard();
    void updateSpriteScale();
    void updateScreenPosition();
    void updateBoundsForCamera();
    void copyHealth(const QVBattleUnitSnapshot& snapshot);
    void move(double t);
    void handleAnimationEvent(const std::string& event);
    // The current attack animation has a fire event to launch a volley with.
    bool attackCanFire();
    void onRemoved(SPEvent& event);
    void takePlacardOut();

    std::shared_ptr<SPSprite> unitSprite_;
    std::shared_ptr<QVAnimatedSprite> shadowSprite_;
    std::shared_ptr<QVAnimatedSprite> animatedSprite_;
    std::shared_ptr<QVBattleFloatingBatch> floatingBatch_;
    std::vector<QVBattleUnitSnapshot> snapshotsPerTurn_;
    std::vector<std::optional<QVBattleAction>> actionsPerTurn_;
    double turnTime_ = 0;
    std::int32_t currentTurn_ = -1;
    QVBattleBounds boundsForCamera_;
    bool willNotFlee_ = false;
    std::int32_t state_ = kNew;
    std::weak_ptr<QVBattleUnitViewProtocol> delegate_;
    std::int32_t nAttacksLeft_ = 0;
    std::vector<QVBattleAttackTarget> attackTargets_;
    std::shared_ptr<QVEmitter> deathEmitter_;
    double hideAfterDeathDelay_ = 0;
    double explodingTime_ = 0;
    bool flipped_ = false;
    std::int32_t faction_ = 0;
    std::int32_t unitId_ = 0;
    std::int32_t side_ = 0;
    std::shared_ptr<QVUnitStaticObject> staticObject_;
    bool staticObjectTaken_ = false;
    std::shared_ptr<QVBattleUnitDefinition> definition_;
    std::shared_ptr<QVBattleFieldInfo> battleFieldInfo_;
    float velocity_ = 0;
    float currentPosition_ = 0;
    std::shared_ptr<QVBattlePlacard> placard_;
    std::string key_;
    std::int32_t animationState_ = kAnimIdle;
    double health_ = 0;
    double healthAfterFleeDeathPercent_ = 0;
    double healthPerUnit_ = 0;
    QVBattleSize size_{256, 256};
};
