#pragma once
// The replay's shots: the projectile types of the bundle's "projectiles.json", the record of one
// shot and the flying sprite that carries it from shooter to target, shakes the camera, plays its
// effects and hands the damage to the target on the frame after it arrives.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"
#include "scenegraph/SPDisplayObject.h"

class QVEmitter;
class QVProjectile;
class SPImage;

// What a projectile needs of the views it flies between (unit stacks and buildings).
class QVProjectileTargetProtocol {
public:
    virtual ~QVProjectileTargetProtocol() = default;
    virtual void receiveDirectDamage(double damage, double damageAfterFleeDeathPercent) = 0;
    virtual float velocity() const = 0;
    // The facing: 1 or -1.
    virtual float direction() const = 0;
    // Where the view stands or is heading, in its parent's space.
    virtual SPPoint destination() const = 0;
    // Where the impact effect plays.
    virtual std::shared_ptr<SPDisplayObjectContainer> hitSprite() = 0;
    // A random point of the hitbox.
    virtual SPPoint hitboxOffset() const = 0;
    // The view itself, for its position and pivot.
    virtual const SPDisplayObject& targetDisplayObject() const = 0;
};

class QVProjectileProtocol {
public:
    virtual ~QVProjectileProtocol() = default;
    virtual void projectileWasLaunched(QVProjectile& projectile) = 0;
    virtual void projectileIsFlying(QVProjectile& projectile) = 0;
    virtual void projectileHasStruckTarget(QVProjectile& projectile) = 0;
    virtual void projectileWillThrash(QVProjectile& projectile) = 0;
};

class QVProjectileDefinition : public platform::Object {
    PLATFORM_CLASS(QVProjectileDefinition)
public:
    // The parsed file; an empty dictionary when it is missing or unreadable. Read once.
    static const platform::Value& definitionData();
    // Forgets the parsed file, so that the next use reads the bundle again.
    static void resetForTesting();
    // A new definition, built from the kept data each time; a name the file lacks gives an empty one.
    static std::shared_ptr<QVProjectileDefinition> definitionNamed(const std::string& name);
    void initWithName(const std::string& name) { initWithName(name, definitionData()); }
    void initWithName(const std::string& name, const platform::Value& data);

    const std::string& name() const { return name_; }
    // "image", else "hex_loading"; none when neither texture exists.
    const std::shared_ptr<SPImage>& image() const { return image_; }
    double flightTime() const { return flightTime_; }
    float peakHeightFactor() const { return peakHeightFactor_; }
    float speed() const { return speed_; }
    bool isParabolicArc() const { return isParabolicArc_; }
    const platform::Value& shakeConfig() const { return shakeConfig_; }
    const platform::Value& events() const { return events_; }
    std::string description() const override;

private:
    std::string name_;
    std::shared_ptr<SPImage> image_;
    double flightTime_ = 0;
    float peakHeightFactor_ = 0;
    float speed_ = 0;
    bool isParabolicArc_ = false;
    platform::Value shakeConfig_;
    platform::Value events_;
};

class QVProjectileModel : public platform::Object {
    PLATFORM_CLASS(QVProjectileModel)
public:
    static std::shared_ptr<QVProjectileModel> create() { return platform::makeObject<QVProjectileModel>(); }

    // The flight's end points in the battlefield's space, from the views as they stand now; a view
    // that is gone stands at the other end (no flight).
    SPPoint sourcePosition() const;
    SPPoint targetPosition() const;

    std::string name;
    std::weak_ptr<QVProjectileTargetProtocol> source;
    SPPoint sourceOffset;
    std::weak_ptr<QVProjectileTargetProtocol> target;
    SPPoint targetOffset;
    double damage = 0;
    double damageAfterFleeDeathPercent = 0;
};

class QVProjectile : public SPSprite {
    PLATFORM_CLASS(QVProjectile)
public:
    enum State : std::int32_t {
        kCreated = 0,
        kFlying = 1,
        kReachedDestination = 2,
        kStruckTarget = 3,
        kNoMoreParticles = 4,
        kDead = 5,
    };

    // Hidden until launched.
    static std::shared_ptr<QVProjectile> initWithModel(std::shared_ptr<QVProjectileModel> model);
    ~QVProjectile() override;

    // The arguments are not used: target and offset come from the model.
    void launchWithTarget(const std::shared_ptr<QVProjectileTargetProtocol>& target, SPPoint offset);
    void advanceTime(double seconds);
    // Flight distance and time, on the first flying frame.
    void setup();
    void move(double seconds);
    SPPoint parabolicPositionAtTime(float seconds) const;
    std::shared_ptr<QVEmitter> startEmitterWithEventName(const std::string& eventName, SPDisplayObjectContainer& sprite,
                                                         SPPoint offset = {});
    std::string description() const override;

    bool isFlying() const { return state_ == kFlying; }
    bool hasReachedDestination() const { return state_ == kReachedDestination; }
    bool hasStruckTarget() const { return state_ == kStruckTarget; }
    bool hasNoMoreParticles() const { return state_ == kNoMoreParticles; }
    bool isAlive() const { return state_ != kDead; }

    std::shared_ptr<QVProjectileTargetProtocol> source() const { return model_->source.lock(); }
    std::shared_ptr<QVProjectileTargetProtocol> target() const { return model_->target.lock(); }
    SPPoint sourceOffset() const { return model_->sourceOffset; }
    SPPoint targetOffset() const { return model_->targetOffset; }
    double damage() const { return model_->damage; }
    double damageAfterFleeDeathPercent() const { return model_->damageAfterFleeDeathPercent; }
    const std::shared_ptr<SPImage>& image() const { return definition_->image(); }
    bool isParabolicArc() const { return definition_->isParabolicArc(); }
    float speed() const { return definition_->speed(); }
    float peakHeightFactor() const { return definition_->peakHeightFactor(); }
    const platform::Value& shakeConfig() const { return definition_->shakeConfig(); }

    bool initialized() const { return initialized_; }
    std::int32_t state() const { return state_; }
    double elapsedTime() const { return elapsedTime_; }
    double angle() const { return angle_; }
    const std::vector<std::shared_ptr<QVEmitter>>& emitters() const { return emitters_; }
    const std::shared_ptr<QVProjectileModel>& model() const { return model_; }
    const std::shared_ptr<QVProjectileDefinition>& definition() const { return definition_; }
    SPPoint start() const { return start_; }
    SPPoint end() const { return end_; }
    float totalFlightTime() const { return totalFlightTime_; }
    float totalFlightDistance() const { return totalFlightDistance_; }
    std::shared_ptr<QVProjectileProtocol> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QVProjectileProtocol>& delegate) { delegate_ = delegate; }

private:
    bool initialized_ = false;
    std::int32_t state_ = kCreated;
    double elapsedTime_ = 0;
    double angle_ = 0;
    std::vector<std::shared_ptr<QVEmitter>> emitters_;
    std::shared_ptr<QVProjectileModel> model_;
    std::shared_ptr<QVProjectileDefinition> definition_;
    SPPoint start_, end_;
    float totalFlightTime_ = 0;
    float totalFlightDistance_ = 0;
    std::weak_ptr<QVProjectileProtocol> delegate_;
};
