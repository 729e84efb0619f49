/*
 * Flies one shot from attacker to target and delivers its damage. A definition looked up by name
 * in projectiles.json supplies picture, speed, arc and emitter names, while the model supplies the
 * two end points and the damage. Launching fixes both ends; after that the owner calls advanceTime
 * once per frame, which moves the shot and then walks it through arrival, hit and removal, one
 * state per call. The delegate is told of launch, hit and removal, and source and target are held
 * weakly, so either may vanish in mid-flight.
 */
#include "game/battle/QVProjectile.h"

#include <cmath>
#include <sstream>

#include "game/battle/QVBattleUnitDefinition.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVEmitterManager.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/SPQuad.h"

PLATFORM_CLASS_IMPL(QVProjectileDefinition, platform::Object)
PLATFORM_CLASS_IMPL(QVProjectileModel, platform::Object)
PLATFORM_CLASS_IMPL(QVProjectile, SPSprite)

namespace {
// Built on first use and shared by all definitions.
QVBattleDefinitionFile& projectilesFile() {
    static QVBattleDefinitionFile file("projectiles.json");
    return file;
}
}  // namespace

const platform::Value& QVProjectileDefinition::definitionData() { return projectilesFile().data(); }

void QVProjectileDefinition::resetForTesting() { projectilesFile().reset(); }

// Makes a new definition on each call. Each projectile adds its definition's image as a child, and
// a display object has one parent at a time, so a shared definition would lose its picture to the
// latest shot.
std::shared_ptr<QVProjectileDefinition> QVProjectileDefinition::definitionNamed(const std::string& name) {
    auto d = std::make_shared<QVProjectileDefinition>();
    d->initWithName(name);
    return d;
}

// A name without a usable entry is no failure: the other fields keep their initial values and the
// picture falls back to the placeholder.
void QVProjectileDefinition::initWithName(const std::string& name, const platform::Value& data) {
    name_ = name;
    const platform::Value* entry = data.find(name);
    if (entry && !entry->isDictionary()) {
        qvBattleWarnOnce("Battle definitions: projectiles.json \"" + name + "\" is not an object");
        entry = nullptr;
    }
    std::string imageName;
    if (entry) {
        const std::string owner = "projectiles.json " + name;
        using Kind = QVBattleValueKind;
        // A missing number reads as 0; for speed that makes the shot land at once, see setup().
        auto number = [&](const char* key) {
            const auto* v = qvBattleMember(*entry, key, Kind::Number, owner);
            return v ? v->doubleValue() : 0.0;
        };
        if (const auto* v = qvBattleMember(*entry, "image", Kind::String, owner)) imageName = v->string();
        flightTime_ = number("flightTime");
        peakHeightFactor_ = static_cast<float>(number("peakHeightFactor"));
        speed_ = static_cast<float>(number("speed"));
        if (const auto* v = qvBattleMember(*entry, "isParabolicArc", Kind::Bool, owner)) isParabolicArc_ = v->boolValue();
        if (const auto* v = qvBattleMember(*entry, "shakeConfig", Kind::Object, owner)) shakeConfig_ = *v;
        if (const auto* v = qvBattleMember(*entry, "events", Kind::Object, owner)) events_ = *v;
    }
    if (!imageName.empty()) image_ = QVMedia::imageWithTextureNamed(imageName);
    // Covers both an entry without an image name and a texture that gave no image.
    if (!image_) image_ = QVMedia::imageWithTextureNamed("hex_loading");
}

std::string QVProjectileDefinition::description() const { return name_; }

// The offset's x is mirrored by the facing: with direction -1, offset 10, view x 200 and pivot 30
// the shot starts at 160. Without a source it starts where it ends, so it has no distance to fly.
SPPoint QVProjectileModel::sourcePosition() const {
    auto s = source.lock();
    if (!s) return targetPosition();
    const SPDisplayObject& view = s->targetDisplayObject();
    return {s->direction() * sourceOffset.x + (view.x() - view.pivotX()), view.y() - view.pivotY() + sourceOffset.y};
}

// Without a target the shot ends at its own starting point, and with neither side left at the zero
// point. The direction is the target's, and its sign is reversed here: facing -1 with offset 10
// adds 10 to the destination's x.
SPPoint QVProjectileModel::targetPosition() const {
    auto t = target.lock();
    if (!t) {
        auto s = source.lock();
        if (!s) return {};
        const SPDisplayObject& view = s->targetDisplayObject();
        return {s->direction() * sourceOffset.x + (view.x() - view.pivotX()), view.y() - view.pivotY() + sourceOffset.y};
    }
    const SPPoint destination = t->destination();
    return {destination.x - t->direction() * targetOffset.x, targetOffset.y + (destination.y - t->targetDisplayObject().pivotY())};
}

std::shared_ptr<QVProjectile> QVProjectile::initWithModel(std::shared_ptr<QVProjectileModel> model) {
    auto p = std::make_shared<QVProjectile>();
    p->model_ = model ? std::move(model) : QVProjectileModel::create();
    p->definition_ = QVProjectileDefinition::definitionNamed(p->model_->name);
    // The sprite takes the picture's size from its only child.
    if (const auto& image = p->definition_->image()) p->addChild(image);
    // Hidden until launchWithTarget has given it a position; otherwise it would show at its
    // initial place.
    p->setVisible(false);
    return p;
}

// Emitters may sit on other sprites, such as the target's hit sprite, so they are stopped here
// explicitly rather than left to run on after the shot.
QVProjectile::~QVProjectile() {
    for (const auto& emitter : emitters_) emitter->stop();
}

// Both arguments are ignored; the ends come from the model, which must be filled in beforehand.
// They are read once, so a target that moves later does not bend the flight. Position, state and
// visibility are set before the emitters start and the delegate is called, so both see a shot
// already in flight.
void QVProjectile::launchWithTarget(const std::shared_ptr<QVProjectileTargetProtocol>&, SPPoint) {
    start_ = model_->sourcePosition();
    end_ = model_->targetPosition();
    setX(start_.x);
    setY(start_.y);
    state_ = kFlying;
    setVisible(true);
    startEmitterWithEventName("Launch", *this);
    if (auto d = delegate()) d->projectileWasLaunched(*this);
    startEmitterWithEventName("Flying", *this);
    if (auto d = delegate()) d->projectileIsFlying(*this);
}

void QVProjectile::advanceTime(double seconds) {
    switch (state_) {
        case kFlying:
            // A negative or NaN step counts as 0, so the flight never runs backwards.
            elapsedTime_ += seconds > 0 ? seconds : 0;
            // Has to precede the first move, which needs the flight time and distance.
            if (!initialized_) setup();
            move(elapsedTime_);
            break;
        case kReachedDestination: {
            // A target that is gone (destroyed meanwhile) takes no damage and shows no hit.
            auto t = target();
            // Damage falls on the call after arrival. The local pointer keeps the target alive
            // through the damage and the hit emitter, even if the damage makes others let go of
            // it.
            if (t) t->receiveDirectDamage(model_->damage, model_->damageAfterFleeDeathPercent);
            state_ = kStruckTarget;
            if (t) {
                if (auto sprite = t->hitSprite()) startEmitterWithEventName("Hit", *sprite, model_->targetOffset);
            }
            if (auto d = delegate()) d->projectileHasStruckTarget(*this);
            break;
        }
        case kStruckTarget:
            state_ = kNoMoreParticles;
            break;
        case kNoMoreParticles:
            state_ = kDead;
            // Comes three calls after the one that reached the destination. Nothing of this object
            // is used after the callback.
            if (auto d = delegate()) d->projectileWillThrash(*this);
            break;
        default:
            break;
    }
}

void QVProjectile::setup() {
    // Straight-line length, even for an arc, so the arc's detour adds no time: 300 units at speed
    // 600 take half a second.
    totalFlightDistance_ = std::sqrt((end_.y - start_.y) * (end_.y - start_.y) + (end_.x - start_.x) * (end_.x - start_.x));
    const float speed = definition_->speed();
    if (speed > 0 && std::isfinite(speed)) {
        totalFlightTime_ = totalFlightDistance_ / speed;
    } else {
        // No usable speed would never arrive (or arrive before it left): such a shot lands at once.
        qvBattleWarnOnce("Battle projectiles: \"" + model_->name + "\" has no positive speed; it lands at once");
        totalFlightTime_ = 0;
    }
    initialized_ = true;
}

SPPoint QVProjectile::parabolicPositionAtTime(float t) const {
    // Written as a negation so that NaN also lands here; a flight time of 0 does too, which keeps
    // the division below from dividing by zero. Returning end_ itself lets move() detect arrival
    // by exact comparison.
    if (!(t < totalFlightTime_)) return end_;
    const float r = t / totalFlightTime_;
    SPPoint p{start_.x + (end_.x - start_.x) * r, start_.y + (end_.y - start_.y) * r};
    // r * r - r is 0 at both ends and -0.25 halfway, and y grows downwards, so the shot rises. At
    // distance 400 and factor 0.5 the peak is 50 above the straight line.
    if (definition_->isParabolicArc()) p.y = p.y + (r * r - r) * totalFlightDistance_ * definition_->peakHeightFactor();
    return p;
}

void QVProjectile::move(double seconds) {
    const SPPoint p = parabolicPositionAtTime(static_cast<float>(seconds));
    setX(p.x);
    setY(p.y);
    // Returns before the rotation is set, so the shot keeps its last heading on arrival.
    if (p.x == end_.x && p.y == end_.y) {
        state_ = kReachedDestination;
        return;
    }
    // Looks a millisecond ahead to get the heading along the curve; angle 0 is flight to the
    // right.
    const SPPoint q = parabolicPositionAtTime(static_cast<float>(seconds + 0.001));
    angle_ = std::atan2(q.y - p.y, q.x - p.x);
    setRotation(static_cast<float>(angle_));
}

// Translates an event such as "Launch" into an emitter name through the definition's events. An
// absent, empty or non-string name means no effect. Started emitters are kept so that the
// destructor can stop them, and null ones are left out because it calls them unchecked.
std::shared_ptr<QVEmitter> QVProjectile::startEmitterWithEventName(const std::string& eventName, SPDisplayObjectContainer& sprite,
                                                                   SPPoint offset) {
    const platform::Value* name = definition_->events().find(eventName);
    if (!name || !name->isString() || name->stringValue().empty()) return nullptr;
    auto emitter = QVEmitterManager::sharedInstance().startEmitterWithName(name->stringValue(), sprite, offset);
    if (emitter) emitters_.push_back(emitter);
    return emitter;
}

std::string QVProjectile::description() const {
    auto point = [](SPPoint p) {
        std::ostringstream s;
        s << "{" << p.x << ", " << p.y << "}";
        return s.str();
    };
    std::ostringstream s;
    s << "{\n    \"elapsed time\" = " << elapsedTime_ << ";\n    end = \"" << point(end_) << "\";\n    start = \""
      << point(start_) << "\";\n    target = \"" << (target() ? "present" : "none") << "\";\n    \"total time\" = "
      << totalFlightTime_ << ";\n    x = " << x() << ";\n    y = " << y() << ";\n}";
    return s.str();
}
