#pragma once
// A particle emitter drawn as textured point sprites. Its parameters come from a particle XML file
// (element names in any letter case, values in attributes); its texture from an image file named
// there, or from an image stored inline as base64 text of gzip-compressed bytes. Particles live in
// a fixed array of the capacity: a birth takes the next free record, a death moves the last live
// record into the gap.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/SPDisplayObject.h"
#include "scenegraph/SPTween.h"

class SPGLTexture;
class SPTexture;

struct SXParticleColor {
    float red = 0, green = 0, blue = 0, alpha = 0;
};

struct SXLiveParticle {
    SXParticleColor color, colorDelta;
    float x, y, startX, startY, velocityX, velocityY, radialAcceleration, tangentialAcceleration;
    float emitRadius, emitRadiusDelta, emitRotation, emitRotationDelta, size, sizeDelta, timeToLive;
};

// The vertex handed to GL: position, point size in pixels, colour bytes R, G, B, A.
struct SXParticleVertex {
    float x, y, size;
    std::uint32_t color;
};
static_assert(sizeof(SXParticleVertex) == 16);

class SXParticleSystem : public SPDisplayObject, public SPAnimatable {
    PLATFORM_CLASS(SXParticleSystem)
public:
    static constexpr const char* kComplete = "complete";
    static constexpr double kForever = std::numeric_limits<double>::max();

    static std::shared_ptr<SXParticleSystem> initWithTexture(std::shared_ptr<SPTexture> texture);
    // Raises "FileNotFound" or "FileInvalid"; a texture given here wins over the file's.
    static std::shared_ptr<SXParticleSystem> initWithContentsOfFile(const std::string& path,
                                                                    std::shared_ptr<SPTexture> texture = nullptr);
    static std::shared_ptr<SXParticleSystem> particleSystemWithContentsOfFile(const std::string& path) {
        return initWithContentsOfFile(path);
    }
    explicit SXParticleSystem(std::shared_ptr<SPTexture> texture);
    ~SXParticleSystem() override;

    // The configuration with the same texture object; no particles, no burst, default scale factor.
    std::shared_ptr<SXParticleSystem> copy() const;
    void parseConfiguration(const std::string& path);

    void start() { startBurst(kForever); }
    void startBurst(double seconds);
    void stop() { burstTime_ = 0; }
    void advanceTime(double seconds) override;
    bool isComplete() const override { return false; }
    void render(SPRenderSupport& support) override;
    // An empty rectangle at the origin, whatever the particles cover.
    SPRectangle boundsInSpace(const SPDisplayObject* target) const override;

    int numParticles() const { return numParticles_; }
    double burstTime() const { return burstTime_; }
    const std::vector<SXLiveParticle>& particles() const { return particles_; }
    const std::vector<SXParticleVertex>& pointSprites() const { return pointSprites_; }
    const std::string& path() const { return path_; }

    // A negative capacity counts as 0.
    void setMaxNumParticles(int n);
    int maxNumParticles() const { return maxNumParticles_; }
    // The largest capacity a system takes; a file asking for more gets this many.
    static constexpr int kMaxParticles = 10000;
    // At least 0.01 s.
    void setLifespan(float seconds);
    float lifespan() const { return lifespan_; }
    const std::shared_ptr<SPTexture>& texture() const { return texture_; }

    // Seeds the particles' random numbers (for reproducible tests and benchmarks).
    static void setRandomSeed(std::uint32_t seed);

    int emitterType = 0;
    float emitterX = 0, emitterY = 0, emitterXVariance = 0, emitterYVariance = 0;
    float lifespanVariance = 0;
    float startSize = 32, startSizeVariance = 0, endSize = 0, endSizeVariance = 0;
    float emitAngle = 0, emitAngleVariance = 0.39269909f;
    float speed = 256, speedVariance = 64;
    float gravityX = 0, gravityY = 0;
    float radialAcceleration = 0, radialAccelerationVariance = 0;
    float tangentialAcceleration = 0, tangentialAccelerationVariance = 0;
    float maxRadius = 0, maxRadiusVariance = 0, minRadius = 0;
    float rotatePerSecond = 0, rotatePerSecondVariance = 0;
    SXParticleColor startColor{1, 1, 1, 1}, startColorVariance, endColor, endColorVariance;
    int blendFuncSource = 1, blendFuncDestination = 771;
    double duration = 0;
    float scaleFactor = 1;

private:
    SPGLTexture* magnifiedTexture(float smallestPointSize) const;
    friend struct SXParticleParser;
    void addParticleWithElapsedTime(double elapsed);
    void advanceParticle(SXLiveParticle& p, float t) const;

    std::shared_ptr<SPTexture> texture_;
    std::string path_;
    std::vector<SXLiveParticle> particles_;
    std::vector<SXParticleVertex> pointSprites_;
    int maxNumParticles_ = 0, numParticles_ = 0;
    float lifespan_ = 1.0f;
    unsigned vertexBuffer_ = 0;
    double burstTime_ = 0, frameTime_ = 0;
};
