/*
 * Builds emitter trees from the parsed "emitters.json" and runs them. A QVEmitter holds batches, a
 * batch holds effects and sounds, an effect holds particle systems. Time runs down this tree: the
 * emitter's advanceTime() starts batches as they fall due and passes the seconds on. Completion
 * runs up it: an expired burst leaves its effect's active list, an effect with an empty list
 * leaves its batch's, and a batch its emitter's. One of the start methods must run first, since
 * begin() fills the emitter's active list. The parsed file and the particle prototypes are shared
 * by all emitters.
 */
#include "scenegraph/QVEmitter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "scenegraph/QVEmitterManager.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/QVSoundBundle.h"
#include "scenegraph/SPGeometry.h"

PLATFORM_CLASS_IMPL(QVParticleSystem, SPDisplayObjectContainer)
PLATFORM_CLASS_IMPL(QVEmitterEffect, SPDisplayObjectContainer)
PLATFORM_CLASS_IMPL(QVEmitterSound, SPDisplayObjectContainer)
PLATFORM_CLASS_IMPL(QVEmitterBatch, SPDisplayObjectContainer)
PLATFORM_CLASS_IMPL(QVEmitter, SPDisplayObjectContainer)

namespace {
// Gives a reference to a shared null for a missing key or a non-object, so lookups can be chained
// without checks: with no "offsetRanges", asking the result for "x" gives null again. A found
// member is a reference into the caller's JSON and lives only as long as that does.
const nlohmann::json& emitterMember(const nlohmann::json& object, const char* key) {
    static const nlohmann::json none;
    if (!object.is_object()) return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

double numberOr0(const nlohmann::json& value, const char* what) {
    if (value.is_number()) return value.get<double>();
    // Null is what emitterMember() gives for a missing key, so an absent optional number reads as
    // 0 without a log line.
    if (!value.is_null()) platform::logWarning("emitters.json: %s is not a number; read as 0", what);
    return 0;
}

// [a, b] of two numbers; anything else reads as (0, 0) with a log line.
SPPoint pair(const nlohmann::json& value, const char* what) {
    if (value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number())
        return SPPoint(value[0].get<float>(), value[1].get<float>());
    // A missing member arrives as null and gives (0, 0) silently; only a value of the wrong shape
    // is logged.
    if (!value.is_null()) platform::logWarning("emitters.json: %s is not a pair of numbers; read as 0", what);
    return SPPoint(0, 0);
}

// Lets a range-for run over a member that may be missing: anything but an array becomes an empty
// one, so the loop body never runs.
const nlohmann::json& array(const nlohmann::json& value) {
    static const nlohmann::json empty = nlohmann::json::array();
    return value.is_array() ? value : empty;
}

// Needs a count above 0, as count - 1 would wrap round; the callers return early on empty lists.
// With 4 entries, 0.6 gives 2.4 and so index 2. The min() keeps a draw of exactly 1 at index 3
// instead of 4.
std::size_t randomIndex(std::size_t count) {
    return std::min(count - 1, static_cast<std::size_t>(SPUtils::randomFloat() * static_cast<float>(count)));
}

// Empty until a read succeeds, so emitterData() tries again after a failure.
std::optional<nlohmann::json>& emitterFile() {
    static std::optional<nlohmann::json> data;
    return data;
}

// Loaded particle systems by name. They serve only as patterns for copy() and are never put into a
// tree themselves.
std::map<std::string, std::shared_ptr<SXParticleSystem>>& prototypes() {
    static std::map<std::string, std::shared_ptr<SXParticleSystem>> table;
    return table;
}
}  // namespace

// ---- particle system node

std::shared_ptr<SXParticleSystem> QVParticleSystem::particleSystemWithName(const std::string& name) {
    auto& table = prototypes();
    auto it = table.find(name);
    // The load runs before emplace() does, so a load that throws leaves no entry behind and the
    // next request tries the file again.
    if (it == table.end()) it = table.emplace(name, SXParticleSystem::initWithContentsOfFile(name)).first;
    // Each node needs its own system, because effects step it and write its scaleFactor
    // separately.
    return it->second->copy();
}

std::shared_ptr<QVParticleSystem> QVParticleSystem::initWithDictionary(const nlohmann::json& d) {
    auto node = std::make_shared<QVParticleSystem>();
    const auto& name = emitterMember(d, "name");
    node->name_ = name.is_string() ? name.get<std::string>() : std::string();
    node->location_ = pair(emitterMember(d, "location"), "a location");
    const auto& ranges = emitterMember(d, "offsetRanges");
    node->offsetRangeX_ = pair(emitterMember(ranges, "x"), "an x offset range");
    node->offsetRangeY_ = pair(emitterMember(ranges, "y"), "a y offset range");
    const auto& burst = emitterMember(d, "burst");
    node->burst_ = burst.is_boolean() && burst.get<bool>();
    node->burstDuration_ = numberOr0(emitterMember(d, "burstDuration"), "a burst duration");
    // One draw per axis, so x and y vary independently. They are drawn once, when the node is
    // built; starting it again keeps its place.
    const float u1 = SPUtils::randomFloat(), u2 = SPUtils::randomFloat();
    // The first number of the range plus a random share of its width, plus the location: range
    // (-10, 30), draw 0.25 and location 5 give -10 + 10 + 5 = 5.
    node->setX(node->offsetRangeX_.x + u1 * std::fabs(node->offsetRangeX_.y - node->offsetRangeX_.x) + node->location_.x);
    node->setY(node->offsetRangeY_.x + u2 * std::fabs(node->offsetRangeY_.y - node->offsetRangeY_.x) + node->location_.y);
    node->particleSystem_ = particleSystemWithName(node->name_);
    node->addChild(node->particleSystem_);
    return node;
}

// Restarting the clock makes isExpired() count from this start, also when the node has run before.
void QVParticleSystem::start() {
    elapsedTime_ = 0;
    // A burst duration that is missing or not positive falls back to the duration in the particle
    // file.
    if (burst_)
        particleSystem_->startBurst(burstDuration_ > 0 ? burstDuration_ : particleSystem_->duration);
    else
        particleSystem_->start();
}

void QVParticleSystem::stop() {
    particleSystem_->stop();
    elapsedTime_ = 0;
}

void QVParticleSystem::advanceTime(double seconds) {
    elapsedTime_ += seconds;
    particleSystem_->advanceTime(seconds);
}

// The time by which the last particle can be gone: emission for the whole duration, then the
// longest life. A duration of 1, a lifespan of 2 and a variance of 0.5 give 3.5 seconds.
double QVParticleSystem::expirationTime() const {
    return particleSystem_->duration + particleSystem_->lifespan() + particleSystem_->lifespanVariance;
}

// ---- effect

std::shared_ptr<QVEmitterEffect> QVEmitterEffect::initWithDictionary(const nlohmann::json& d) {
    auto effect = std::make_shared<QVEmitterEffect>();
    const auto& mode = emitterMember(d, "mode");
    // Only the exact word "random" picks one system; a missing or unknown mode starts all of them.
    effect->mode_ = mode.is_string() && mode.get<std::string>() == "random" ? 1 : 0;
    for (const auto& entry : array(emitterMember(d, "particleSystems"))) {
        if (!entry.is_object()) {
            platform::logWarning("emitters.json: a particle system entry is not an object; skipped");
            continue;
        }
        auto node = QVParticleSystem::initWithDictionary(entry);
        // The list is what start() and advanceTime() work on; the child link is what gets the node
        // drawn.
        effect->particleSystems_.push_back(node);
        effect->addChild(node);
    }
    return effect;
}

void QVEmitterEffect::start() {
    activeParticleSystems_.clear();
    // Leaves the active list empty, so an effect without systems counts as completed at once. It
    // also keeps randomIndex() from a count of 0.
    if (particleSystems_.empty()) return;
    if (mode_ == 1) {
        auto& chosen = particleSystems_[randomIndex(particleSystems_.size())];
        chosen->start();
        activeParticleSystems_.push_back(chosen);
    } else {
        for (const auto& node : particleSystems_) {
            node->start();
            activeParticleSystems_.push_back(node);
        }
    }
}

// The zoom is read once for the whole step. Without a host or a camera it stays unset, and the
// systems keep the scale they had.
void QVEmitterEffect::advanceTime(double seconds) {
    std::optional<float> zoom;
    if (autoScaleOnZoom_)
        if (auto host = QVEmitterManager::host()) zoom = host->cameraZoom();
    // Runs over all systems, also those a random effect did not choose; erasing one that is not
    // active does nothing. Only bursts expire, so an effect with an active continuous system stays
    // incomplete until stop().
    for (const auto& node : particleSystems_) {
        if (zoom) node->particleSystem()->scaleFactor = *zoom;
        node->advanceTime(seconds);
        if (node->isExpired()) std::erase(activeParticleSystems_, node);
    }
}

void QVEmitterEffect::stop() {
    for (const auto& node : particleSystems_) {
        node->stop();
        // start() does not add the nodes back, so after a stop the effect is no longer drawn.
        node->removeFromParent();
    }
    activeParticleSystems_.clear();
}

// ---- sound

std::shared_ptr<QVEmitterSound> QVEmitterSound::initWithDictionary(const nlohmann::json& d) {
    auto sound = std::make_shared<QVEmitterSound>();
    const auto& mode = emitterMember(d, "mode");
    // The default is the reverse of an effect's: only the exact word "all" plays every file,
    // anything else picks one at random.
    sound->mode_ = mode.is_string() && mode.get<std::string>() == "all" ? 0 : 1;
    for (const auto& file : array(emitterMember(d, "files"))) {
        if (file.is_string())
            sound->soundNames_.push_back(file.get<std::string>());
        else
            platform::logWarning("emitters.json: a sound file name is not a string; skipped");
    }
    return sound;
}

// On an 800 by 600 screen the half-diagonal h is 500, so the volume reaches 0 at a distance of
// 750. An emitter in a corner is 500 away and gets 1 - 500 / 750, about 0.33.
float QVEmitterSound::volume() const {
    auto host = QVEmitterManager::host();
    const auto size = host ? host->screenSize() : std::nullopt;
    if (!size) return 0;
    const float w = size->x / 2, v = size->y / 2;
    const float h = std::sqrt(w * w + v * v);
    // The emitter is the grandparent; its position is in its own parent's space.
    const SPDisplayObject* emitter = parent() ? parent()->parent() : nullptr;
    // The parent is the batch and its parent the emitter. A sound outside an emitter is measured
    // from (0, 0).
    const float ex = emitter ? emitter->x() : 0, ey = emitter ? emitter->y() : 0;
    const float d = std::sqrt((ex - w) * (ex - w) + (ey - v) * (ey - v));
    return std::max(0.0f, 1.0f - d / (1.5f * h));
}

void QVEmitterSound::play() {
    // Forgets the bundles of the last play without stopping them; they play on, but updateVolume()
    // no longer reaches them.
    activeSoundBundles_.clear();
    if (soundNames_.empty()) return;
    if (mode_ == 1) {
        playSoundWithName(soundNames_[randomIndex(soundNames_.size())]);
    } else {
        for (const auto& name : soundNames_) playSoundWithName(name);
    }
}

void QVEmitterSound::playSoundWithName(const std::string& name) {
    // Allows three sounds of one name at a time, counted over all emitters and other callers of
    // QVMedia: with two playing a third starts, with three the request is dropped.
    if (QVMedia::nCurrentlyPlayingSoundsForName(name) > 2) return;
    // A sound that could not be started gives null and is not kept, so updateVolume() never meets
    // a null bundle.
    if (auto bundle = QVMedia::playSoundWithVolume(name, volume())) activeSoundBundles_.push_back(bundle);
}

void QVEmitterSound::updateVolume() {
    const float v = volume();
    for (const auto& bundle : activeSoundBundles_) {
        bundle->volumeModifiers()["distance_modifier"] = v;
        bundle->updateVolume();
    }
}

// ---- batch

std::shared_ptr<QVEmitterBatch> QVEmitterBatch::initWithDictionary(const nlohmann::json& d) {
    auto batch = std::make_shared<QVEmitterBatch>();
    // A batch without a time gets 0 and starts on the emitter's first step.
    batch->time_ = numberOr0(emitterMember(d, "time"), "a batch time");
    for (const auto& entry : array(emitterMember(d, "effects"))) {
        // An entry that is not an object still gives an effect, but one without particle systems,
        // which counts as completed.
        auto effect = QVEmitterEffect::initWithDictionary(entry);
        batch->effects_.push_back(effect);
        batch->addChild(effect);
    }
    for (const auto& entry : array(emitterMember(d, "sounds"))) {
        auto sound = QVEmitterSound::initWithDictionary(entry);
        batch->sounds_.push_back(sound);
        batch->addChild(sound);
    }
    return batch;
}

void QVEmitterBatch::setAutoScaleOnZoom(bool on) {
    autoScaleOnZoom_ = on;
    for (const auto& effect : effects_) effect->setAutoScaleOnZoom(on);
}

// Only effects decide when a batch is completed. A batch with nothing but sounds is completed as
// soon as it has started, and its sounds play on through QVMedia.
void QVEmitterBatch::start() {
    activeEffects_.clear();
    for (const auto& effect : effects_) {
        effect->start();
        activeEffects_.push_back(effect);
    }
    for (const auto& sound : sounds_) {
        if (autoUpdateVolume_) sound->updateVolume();
        sound->play();
    }
}

void QVEmitterBatch::advanceTime(double seconds) {
    for (const auto& effect : effects_) {
        effect->advanceTime(seconds);
        if (effect->isCompleted()) std::erase(activeEffects_, effect);
    }
    // Comes after the emitter has set its position for this step, so the volume follows a hex that
    // moves on screen with the camera.
    if (autoUpdateVolume_)
        for (const auto& sound : sounds_) sound->updateVolume();
}

// Sounds already started are not touched and play to their end.
void QVEmitterBatch::stop() {
    for (const auto& effect : effects_) effect->stop();
    activeEffects_.clear();
}

// ---- definition

const nlohmann::json* QVEmitterDefinition::emitterData() {
    auto& data = emitterFile();
    if (!data) {
        auto text = platform::Bundle::main().contentsOfResource("emitters.json");
        if (!text) return nullptr;
        // With exceptions turned off, broken text gives a discarded value, which is not an object
        // either, so the one check below covers both cases.
        auto json = nlohmann::json::parse(*text, nullptr, false);
        if (!json.is_object()) {
            platform::logWarning("emitters.json is not a JSON object");
            return nullptr;
        }
        data = std::move(json);
    }
    // Points into the static cache, and stays valid until resetForTesting().
    return &*data;
}

void QVEmitterDefinition::resetForTesting() {
    emitterFile().reset();
    prototypes().clear();
}

// Builds new nodes each time, as they hold running state and have one parent. A missing file or an
// unknown name leaves no batches, and such an emitter reports itself completed.
QVEmitterDefinition::QVEmitterDefinition(const std::string& name) {
    const nlohmann::json* data = emitterData();
    if (!data) return;
    const auto& definition = emitterMember(*data, name.c_str());
    for (const auto& entry : array(emitterMember(definition, "batches"))) {
        if (!entry.is_object()) {
            platform::logWarning("emitters.json: a batch of %s is not an object; skipped", name.c_str());
            continue;
        }
        batches_.push_back(QVEmitterBatch::initWithDictionary(entry));
    }
    // QVEmitter::advanceTime() stops at the first batch that is not yet due, so it depends on this
    // order. The stable sort keeps batches of equal time in file order.
    std::stable_sort(batches_.begin(), batches_.end(), [](const auto& a, const auto& b) { return a->time() < b->time(); });
}

// ---- emitter

QVEmitter::QVEmitter(const std::string& name) : definition_(name) {}

// Use this rather than the constructor alone, which does not attach the batches: unattached they
// are not drawn, and their sounds find no emitter to measure from.
std::shared_ptr<QVEmitter> QVEmitter::initWithName(const std::string& name) {
    auto emitter = std::make_shared<QVEmitter>(name);
    for (const auto& batch : emitter->definition_.batches()) emitter->addChild(batch);
    return emitter;
}

void QVEmitter::setAutoScaleOnZoom(bool on) {
    autoScaleOnZoom_ = on;
    for (const auto& batch : batches()) batch->setAutoScaleOnZoom(on);
}

void QVEmitter::setAutoUpdateVolume(bool on) {
    autoUpdateVolume_ = on;
    for (const auto& batch : batches()) batch->setAutoUpdateVolume(on);
}

// Asks the host once per emitter and keeps the answer, even when it is none. The weak pointer does
// not hold the layer, so this gives null once its scene is gone.
std::shared_ptr<SPDisplayObjectContainer> QVEmitter::overlay() {
    if (!overlayLooked_) {
        overlayLooked_ = true;
        if (auto host = QVEmitterManager::host()) overlay_ = host->nonScalingOverlays();
    }
    return overlay_.lock();
}

void QVEmitter::begin(int anchor) {
    batchIndex_ = 0;
    elapsedTime_ = 0;
    anchor_ = anchor;
    // Batches that are not yet due count as active too; otherwise the emitter would report itself
    // completed in the gap before a late batch.
    activeBatches_ = batches();
}

void QVEmitter::startWithScreenPoint(const SPPoint& point) {
    begin(AnchorScreenPoint);
    setX(point.x);
    setY(point.y);
    // Without an overlay the emitter hangs in no tree but can still be stepped, so its batches
    // start and its sounds play undrawn.
    if (auto layer = overlay()) layer->addChild(sharedAs<QVEmitter>());
}

// Sets no position: the first advanceTime() turns the hex into a screen point.
void QVEmitter::startWithHexCoord(std::int32_t hexX, std::int32_t hexY) {
    begin(AnchorHex);
    hexX_ = hexX;
    hexY_ = hexY;
    if (auto layer = overlay()) layer->addChild(sharedAs<QVEmitter>());
}

// Keeps the position set beforehand, which counts in the sprite's own space.
void QVEmitter::startWithSprite(SPDisplayObjectContainer& sprite) {
    begin(AnchorSprite);
    sprite.addChild(sharedAs<QVEmitter>());
}

void QVEmitter::stop() {
    elapsedTime_ = 0;
    batchIndex_ = 0;
    for (const auto& batch : batches()) batch->stop();
    // With the active list empty isCompleted() is true, which is the sign for the manager to drop
    // the emitter.
    activeBatches_.clear();
}

// Batches below batchIndex_ have started, the rest wait. With times 0, 0 and 1.5 and steps of 0.5,
// the first step starts two batches and sets the index to 2, the second only advances them, and
// the third reaches 1.5 and starts the last.
void QVEmitter::advanceTime(double seconds) {
    elapsedTime_ += seconds;
    // Worked out anew on each step because the camera may have moved, and before the batches run
    // because their sounds measure volume from this position.
    if (anchor_ == AnchorHex) {
        auto host = QVEmitterManager::host();
        const SPPoint p = host ? host->screenPointOfHex(hexX_, hexY_) : SPPoint(0, 0);
        setX(p.x);
        setY(p.y);
    }
    // A copy: a batch's sounds or effects may not change the list, but stay safe if they do.
    const auto ordered = batches();
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const auto& batch = ordered[i];
        if (batch->time() > elapsedTime_) break;
        if (i < batchIndex_) {
            batch->advanceTime(seconds);
        } else {
            // A batch that starts in this step gets its first advanceTime() in the next one.
            batch->start();
            ++batchIndex_;
        }
        if (batch->isCompleted()) std::erase(activeBatches_, batch);
    }
}
