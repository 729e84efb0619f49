#pragma once
// Named visual effects from the bundle's "emitters.json". An emitter is a small timeline: batches
// that start at given times after the emitter starts, each starting groups of particle systems
// placed around the emitter and playing sounds whose volume falls with the distance from the
// middle of the screen. Every node is a display container, so a running emitter is drawn by the
// tree it hangs in.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenegraph/SPDisplayObject.h"
#include "scenegraph/SXParticleSystem.h"

// What the emitters need of the world map; the map view installs it on the emitter manager.
class QVEmitterHost {
public:
    virtual ~QVEmitterHost() = default;
    // The map camera's zoom, or none without a camera.
    virtual std::optional<float> cameraZoom() const = 0;
    // The screen size in points the camera maps to, or none without a camera.
    virtual std::optional<SPPoint> screenSize() const = 0;
    // The screen point of a hex at the current camera position and zoom.
    virtual SPPoint screenPointOfHex(std::int32_t hexX, std::int32_t hexY) const = 0;
    // The current map scene's layer that keeps its children at screen size, or none.
    virtual std::shared_ptr<SPDisplayObjectContainer> nonScalingOverlays() const = 0;
};

class QVParticleSystem : public SPDisplayObjectContainer {
    PLATFORM_CLASS(QVParticleSystem)
public:
    // A copy of the file's prototype, which is loaded once. Raises the particle file's exceptions.
    static std::shared_ptr<SXParticleSystem> particleSystemWithName(const std::string& name);
    static std::shared_ptr<QVParticleSystem> initWithDictionary(const nlohmann::json& dictionary);

    void start();
    void stop();
    void advanceTime(double seconds);
    double expirationTime() const;
    // Only a burst expires.
    bool isExpired() const { return burst_ && elapsedTime_ > expirationTime(); }

    const std::string& name() const { return name_; }
    SPPoint location() const { return location_; }
    // (low, high) each.
    SPPoint offsetRangeX() const { return offsetRangeX_; }
    SPPoint offsetRangeY() const { return offsetRangeY_; }
    bool burst() const { return burst_; }
    double burstDuration() const { return burstDuration_; }
    const std::shared_ptr<SXParticleSystem>& particleSystem() const { return particleSystem_; }

private:
    std::string name_;
    SPPoint location_, offsetRangeX_, offsetRangeY_;
    bool burst_ = false;
    double burstDuration_ = 0, elapsedTime_ = 0;
    std::shared_ptr<SXParticleSystem> particleSystem_;
};

class QVEmitterEffect : public SPDisplayObjectContainer {
    PLATFORM_CLASS(QVEmitterEffect)
public:
    static std::shared_ptr<QVEmitterEffect> initWithDictionary(const nlohmann::json& dictionary);
    void start();
    void stop();
    void advanceTime(double seconds);
    bool isCompleted() const { return activeParticleSystems_.empty(); }
    // 0 starts all particle systems, 1 one at random.
    int mode() const { return mode_; }
    const std::vector<std::shared_ptr<QVParticleSystem>>& particleSystems() const { return particleSystems_; }
    bool autoScaleOnZoom() const { return autoScaleOnZoom_; }
    void setAutoScaleOnZoom(bool on) { autoScaleOnZoom_ = on; }

private:
    int mode_ = 0;
    std::vector<std::shared_ptr<QVParticleSystem>> particleSystems_, activeParticleSystems_;
    bool autoScaleOnZoom_ = false;
};

class QVSoundBundle;

class QVEmitterSound : public SPDisplayObjectContainer {
    PLATFORM_CLASS(QVEmitterSound)
public:
    static std::shared_ptr<QVEmitterSound> initWithDictionary(const nlohmann::json& dictionary);
    void play();
    void playSoundWithName(const std::string& name);
    // 1 at the middle of the screen, falling to 0 at one and a half half-diagonals; 0 without a camera.
    float volume() const;
    // Every bundle of the last play takes the current volume as its "distance_modifier".
    void updateVolume();
    // 0 plays every file, 1 one at random.
    int mode() const { return mode_; }
    const std::vector<std::string>& soundNames() const { return soundNames_; }
    const std::vector<std::shared_ptr<QVSoundBundle>>& activeSoundBundles() const { return activeSoundBundles_; }

private:
    int mode_ = 1;
    std::vector<std::string> soundNames_;
    std::vector<std::shared_ptr<QVSoundBundle>> activeSoundBundles_;
};

class QVEmitterBatch : public SPDisplayObjectContainer {
    PLATFORM_CLASS(QVEmitterBatch)
public:
    static std::shared_ptr<QVEmitterBatch> initWithDictionary(const nlohmann::json& dictionary);
    void start();
    void stop();
    void advanceTime(double seconds);
    bool isCompleted() const { return activeEffects_.empty(); }
    double time() const { return time_; }
    const std::vector<std::shared_ptr<QVEmitterEffect>>& effects() const { return effects_; }
    const std::vector<std::shared_ptr<QVEmitterSound>>& sounds() const { return sounds_; }
    void setAutoScaleOnZoom(bool on);
    void setAutoUpdateVolume(bool on) { autoUpdateVolume_ = on; }

private:
    double time_ = 0;
    std::vector<std::shared_ptr<QVEmitterEffect>> effects_, activeEffects_;
    std::vector<std::shared_ptr<QVEmitterSound>> sounds_;
    bool autoScaleOnZoom_ = false, autoUpdateVolume_ = false;
};

class QVEmitterDefinition {
public:
    // The parsed file, read on first use; none while it is missing or invalid.
    static const nlohmann::json* emitterData();
    static void resetForTesting();
    // Fresh batches, ordered by time; none for an unknown name.
    explicit QVEmitterDefinition(const std::string& name);
    const std::vector<std::shared_ptr<QVEmitterBatch>>& batches() const { return batches_; }

private:
    std::vector<std::shared_ptr<QVEmitterBatch>> batches_;
};

class QVEmitter : public SPDisplayObjectContainer {
    PLATFORM_CLASS(QVEmitter)
public:
    enum Anchor { AnchorScreenPoint = 0, AnchorHex = 1, AnchorSprite = 2 };

    static std::shared_ptr<QVEmitter> initWithName(const std::string& name);
    explicit QVEmitter(const std::string& name);

    void startWithScreenPoint(const SPPoint& point);
    void startWithHexCoord(std::int32_t hexX, std::int32_t hexY);
    void startWithSprite(SPDisplayObjectContainer& sprite);
    void stop();
    void advanceTime(double seconds);
    bool isCompleted() const { return definition_.batches().empty() || activeBatches_.empty(); }
    const std::vector<std::shared_ptr<QVEmitterBatch>>& batches() const { return definition_.batches(); }
    // The map scene's overlay layer, found on first use; none away from the map.
    std::shared_ptr<SPDisplayObjectContainer> overlay();
    int anchor() const { return anchor_; }
    bool autoScaleOnZoom() const { return autoScaleOnZoom_; }
    void setAutoScaleOnZoom(bool on);
    bool autoUpdateVolume() const { return autoUpdateVolume_; }
    void setAutoUpdateVolume(bool on);
    double elapsedTime() const { return elapsedTime_; }

private:
    void begin(int anchor);

    QVEmitterDefinition definition_;
    std::size_t batchIndex_ = 0;
    double elapsedTime_ = 0;
    std::vector<std::shared_ptr<QVEmitterBatch>> activeBatches_;
    int anchor_ = AnchorScreenPoint;
    std::int32_t hexX_ = 0, hexY_ = 0;
    std::weak_ptr<SPDisplayObjectContainer> overlay_;
    bool overlayLooked_ = false;
    bool autoScaleOnZoom_ = false, autoUpdateVolume_ = false;
};
