/*
 * Simulates and draws a particle emitter whose settings can be set directly, copied or read from
 * an XML file with expat. advanceTime ages the live particles, removes the dead, emits new ones
 * while a burst runs and fills the vertex array; render then adds scaled sizes and colours and
 * draws them as GL point sprites in one call. Live particles occupy the first numParticles_ slots
 * of particles_, and pointSprites_ has the same length and order. startBurst sets the burst time
 * that emission depends on.
 */
#include "scenegraph/SXParticleSystem.h"

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>

#include "platform/Encodings.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPRenderSupport.h"
#include "scenegraph/SPStage.h"
#include "scenegraph/SPTexture.h"
#include "scenegraph/SPXmlAttributes.h"

PLATFORM_CLASS_IMPL(SXParticleSystem, SPDisplayObject)

namespace {
// Shared by all systems, so setRandomSeed affects every one of them, and the order in which
// particles are created decides which numbers each gets.
std::mt19937& generator() {
    static std::mt19937 engine(std::random_device{}());
    return engine;
}

// A uniform random number from -1 to 1.
float r() { return static_cast<float>(generator()()) * 2.3283064e-10f * 2.0f - 1.0f; }

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

std::uint8_t colorByte(float v) {
    // The limits are tested before the cast, since a float outside the byte's range has no defined
    // conversion. The fraction is cut, so 0.5 gives 127.
    if (v < 0) return 0;
    if (v > 1) return 255;
    return static_cast<std::uint8_t>(v * 255.0f);
}

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
}  // namespace

void SXParticleSystem::setRandomSeed(std::uint32_t seed) { generator().seed(seed); }

SXParticleSystem::SXParticleSystem(std::shared_ptr<SPTexture> texture) : texture_(std::move(texture)) {
    startSize = texture_ ? texture_->width() : 32.0f;
    scaleFactor = SPStage::contentScaleFactor();
    setMaxNumParticles(32);
}

SXParticleSystem::~SXParticleSystem() {
    // Only a system that has drawn owns a buffer; deleting it needs the GL context it was made in.
    if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
}

std::shared_ptr<SXParticleSystem> SXParticleSystem::initWithTexture(std::shared_ptr<SPTexture> texture) {
    return std::make_shared<SXParticleSystem>(std::move(texture));
}

std::shared_ptr<SXParticleSystem> SXParticleSystem::initWithContentsOfFile(const std::string& path,
                                                                          std::shared_ptr<SPTexture> texture) {
    auto system = initWithTexture(std::move(texture));
    system->parseConfiguration(path);
    return system;
}

// Copies settings, not state: live particles, a running burst and the GL buffer stay behind, and
// scaleFactor is taken anew by the constructor. The texture is shared. A setting added to the
// class needs a line here as well.
std::shared_ptr<SXParticleSystem> SXParticleSystem::copy() const {
    auto c = initWithTexture(texture_);
    c->setMaxNumParticles(maxNumParticles_);
    c->emitterType = emitterType;
    c->emitterX = emitterX, c->emitterXVariance = emitterXVariance;
    c->emitterY = emitterY, c->emitterYVariance = emitterYVariance;
    c->lifespan_ = lifespan_, c->lifespanVariance = lifespanVariance;
    c->startSize = startSize, c->startSizeVariance = startSizeVariance;
    c->endSize = endSize, c->endSizeVariance = endSizeVariance;
    c->emitAngle = emitAngle, c->emitAngleVariance = emitAngleVariance;
    c->speed = speed, c->speedVariance = speedVariance;
    c->gravityX = gravityX, c->gravityY = gravityY;
    c->radialAcceleration = radialAcceleration, c->radialAccelerationVariance = radialAccelerationVariance;
    c->tangentialAcceleration = tangentialAcceleration;
    c->tangentialAccelerationVariance = tangentialAccelerationVariance;
    c->maxRadius = maxRadius, c->maxRadiusVariance = maxRadiusVariance, c->minRadius = minRadius;
    c->rotatePerSecond = rotatePerSecond, c->rotatePerSecondVariance = rotatePerSecondVariance;
    c->startColor = startColor, c->startColorVariance = startColorVariance;
    c->endColor = endColor, c->endColorVariance = endColorVariance;
    c->blendFuncSource = blendFuncSource, c->blendFuncDestination = blendFuncDestination;
    c->duration = duration;
    return c;
}

void SXParticleSystem::setMaxNumParticles(int n) {
    n = std::clamp(n, 0, kMaxParticles);
    maxNumParticles_ = n;
    // The live count is cut before the arrays shrink, so it does not exceed their length;
    // particles beyond n vanish without a kComplete event.
    numParticles_ = std::min(numParticles_, n);
    particles_.resize(static_cast<std::size_t>(n));
    pointSprites_.resize(static_cast<std::size_t>(n));
}

// The floor keeps the emission interval lifespan_ / maxNumParticles_ above 0; at 0 the emission
// loop in advanceTime would never end.
void SXParticleSystem::setLifespan(float seconds) { lifespan_ = std::max(0.01f, seconds); }

void SXParticleSystem::startBurst(double seconds) { burstTime_ = std::fabs(seconds); }

// Only the system's origin, as an empty rectangle: the particles' extent is not included.
SPRectangle SXParticleSystem::boundsInSpace(const SPDisplayObject* target) const {
    const SPMatrix m = transformationMatrixToSpace(target);
    float x, y;
    m.transformXY(0, 0, &x, &y);
    return SPRectangle(x, y, 0, 0);
}

// ---- configuration

struct SXParticleParser {
    SXParticleSystem* system;
    std::string directory;
    // Set by start() when a handler throws, and rethrown by parseConfiguration once the parser is
    // freed.
    std::exception_ptr error;
    XML_Parser parser;

    static const char* attribute(const XML_Char** attrs, const char* name) { return SPXml::attribute(attrs, name); }
    static float number(const XML_Char** attrs, const char* name) { return SPXml::number(attrs, name); }
    static SXParticleColor color(const XML_Char** attrs) {
        return {number(attrs, "red"), number(attrs, "green"), number(attrs, "blue"), number(attrs, "alpha")};
    }

    void loadTexture(const XML_Char** attrs) {
        auto& s = *system;
        if (s.texture_) return;
        if (const char* data = attribute(attrs, "data")) {
            // Inline data is base64 text around a gzip stream around an encoded image. If it does
            // not inflate or decode, the empty texture stands in and parsing goes on.
            const auto packed = platform::dataWithBase64EncodedString(data);
            const auto bytes = platform::gzipInflate(packed);
            std::optional<platform::Image> image;
            if (bytes && !bytes->empty()) image = platform::Image::decode(*bytes);
            if (image) {
                s.texture_ = SPTexture::textureWithContentsOfImage(*image);
            } else {
                platform::logError("Particle file %s: the inline texture does not decode", s.path_.c_str());
                s.texture_ = SPTexture::emptyTexture();
            }
        } else {
            const char* name = attribute(attrs, "name");
            s.texture_ = SPTexture::textureWithContentsOfFile(directory + (name ? name : ""));
        }
    }

    void element(std::string name, const XML_Char** attrs) {
        // Element names match in any letter case; attribute names do not. The unsigned char
        // parameter matters because std::tolower is undefined for most negative values.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        auto& s = *system;
        const float value = number(attrs, "value");
        // Settings are written straight into the system, so those read before an error stay.
        // Unknown elements are ignored. Angles are converted to radians: 90 becomes about 1.5708.
        if (name == "texture") loadTexture(attrs);
        else if (name == "sourcepositionvariance") s.emitterXVariance = number(attrs, "x"), s.emitterYVariance = number(attrs, "y");
        else if (name == "gravity") s.gravityX = number(attrs, "x"), s.gravityY = number(attrs, "y");
        else if (name == "emittertype") s.emitterType = static_cast<int>(value);
        else if (name == "maxparticles") s.setMaxNumParticles(capacity(value));
        else if (name == "particlelifespan") s.setLifespan(time(value, "particleLifespan"));
        else if (name == "particlelifespanvariance") s.lifespanVariance = time(value, "particleLifespanVariance");
        else if (name == "startparticlesize") s.startSize = value;
        else if (name == "startparticlesizevariance") s.startSizeVariance = value;
        else if (name == "finishparticlesize") s.endSize = value;
        else if (name == "finishparticlesizevariance") s.endSizeVariance = value;
        else if (name == "angle") s.emitAngle = value * kDegreesToRadians;
        else if (name == "anglevariance") s.emitAngleVariance = value * kDegreesToRadians;
        else if (name == "speed") s.speed = value;
        else if (name == "speedvariance") s.speedVariance = value;
        else if (name == "radialacceleration") s.radialAcceleration = value;
        else if (name == "radialaccelvariance") s.radialAccelerationVariance = value;
        else if (name == "tangentialacceleration") s.tangentialAcceleration = value;
        else if (name == "tangentialaccelvariance") s.tangentialAccelerationVariance = value;
        else if (name == "maxradius") s.maxRadius = value;
        else if (name == "maxradiusvariance") s.maxRadiusVariance = value;
        else if (name == "minradius") s.minRadius = value;
        else if (name == "rotatepersecond") s.rotatePerSecond = value * kDegreesToRadians;
        else if (name == "rotatepersecondvariance") s.rotatePerSecondVariance = value * kDegreesToRadians;
        else if (name == "startcolor") s.startColor = color(attrs);
        else if (name == "startcolorvariance") s.startColorVariance = color(attrs);
        else if (name == "finishcolor") s.endColor = color(attrs);
        else if (name == "finishcolorvariance") s.endColorVariance = color(attrs);
        else if (name == "blendfuncsource") s.blendFuncSource = static_cast<int>(value);
        else if (name == "blendfuncdestination") s.blendFuncDestination = static_cast<int>(value);
        else if (name == "duration") {
            // Parsed again as a double, because value has only float precision. strtod accepts
            // "inf" and "nan", hence the check.
            const char* v = attribute(attrs, "value");
            s.duration = v ? std::strtod(v, nullptr) : 0.0;
            if (!std::isfinite(s.duration)) notAFiniteTime("duration");
        }
    }

    // A capacity of the file, saturated into [0, kMaxParticles]: every slot is allocated up front,
    // so a larger one would ask for gigabytes.
    int capacity(float value) const {
        if (!(value > 0)) return 0;  // also not-a-number
        if (value > static_cast<float>(SXParticleSystem::kMaxParticles)) {
            platform::logWarning("Particle file %s asks for %g particles; it gets %d", system->path_.c_str(),
                                 static_cast<double>(value), SXParticleSystem::kMaxParticles);
            return SXParticleSystem::kMaxParticles;
        }
        return static_cast<int>(value);
    }
    // A time of the file: one that never ends would keep a particle (or the emitter) alive for ever.
    float time(float value, const char* what) const {
        if (!std::isfinite(value)) notAFiniteTime(what);
        return value;
    }
    [[noreturn]] void notAFiniteTime(const char* what) const {
        SPException::raise("FileInvalid", "emitter configuration " + system->path_ + ": " + what + " is not a finite time");
    }

    static void start(void* data, const XML_Char* name, const XML_Char** attrs) {
        auto* self = static_cast<SXParticleParser*>(data);
        try {
            self->element(name, attrs);
        } catch (...) {
            // Exceptions must not cross the parser's C frames: stop it and raise afterwards.
            self->error = std::current_exception();
            XML_StopParser(self->parser, XML_FALSE);
        }
    }
};

void SXParticleSystem::parseConfiguration(const std::string& path) {
    if (path.empty()) return;
    auto resolved = SPUtils::absolutePathToFile(path, SPStage::contentScaleFactor());
    if (!resolved) SPException::raise("FileNotFound", "file not found: " + path);
    // Set before parsing, because the parser's messages name it.
    path_ = *resolved;
    std::ifstream in(path_, std::ios::binary);
    // Reading through the buffer iterators does not mark the stream as failed at the end of the
    // file, so the !in below catches a file that did not open.
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    XML_Parser parser = XML_ParserCreate(nullptr);
    SXParticleParser state{this, {}, nullptr, parser};
    // For a/b/fire.xml the directory is a/b/; without a slash it stays empty and texture names are
    // used as they are.
    const auto slash = path_.find_last_of('/');
    if (slash != std::string::npos) state.directory = path_.substr(0, slash + 1);
    XML_SetUserData(parser, &state);
    XML_SetStartElementHandler(parser, SXParticleParser::start);
    const XML_Status status = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    const int code = static_cast<int>(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    // Goes first: a handler's exception also makes status an error, and the general message would
    // hide its cause.
    if (state.error) std::rethrow_exception(state.error);
    if (status != XML_STATUS_OK || !in)
        SPException::raise("FileInvalid", "could not parse emitter configuration " + path + ". Error code: " +
                                              std::to_string(code) + ", domain: XMLParserErrorDomain");
}

// ---- simulation

void SXParticleSystem::addParticleWithElapsedTime(double elapsed) {
    if (numParticles_ >= maxNumParticles_) return;
    const float life = lifespan_ + lifespanVariance * r();
    // A large variance can leave no life at all: 1 + 2 * -0.75 is -0.5. Such a particle is skipped
    // before it takes a slot, and the rates below can divide by life.
    if (life <= 0) return;
    // The slot may hold a dead particle's values, so the fields that advanceParticle reads are all
    // set below. The order of the r() calls fixes the result for a given seed.
    SXLiveParticle& p = particles_[static_cast<std::size_t>(numParticles_++)];
    p.timeToLive = life;
    p.x = emitterX + emitterXVariance * r();
    p.y = emitterY + emitterYVariance * r();
    // The emitter's position without the variance: radial and tangential acceleration act around
    // this point, even after the emitter moves.
    p.startX = emitterX;
    p.startY = emitterY;
    const float angle = emitAngle + emitAngleVariance * r();
    const float v = speed + speedVariance * r();
    p.velocityX = v * std::cos(angle);
    p.velocityY = v * std::sin(angle);
    p.emitRadius = maxRadius + maxRadiusVariance * r();
    // Uses maxRadius without its variance: 100 over a life of 2 shrinks the radius by 50 a second.
    p.emitRadiusDelta = maxRadius / life;
    p.emitRotation = emitAngle + emitAngleVariance * r();
    p.emitRotationDelta = rotatePerSecond + rotatePerSecondVariance * r();
    p.radialAcceleration = radialAcceleration + radialAccelerationVariance * r();
    p.tangentialAcceleration = tangentialAcceleration + tangentialAccelerationVariance * r();
    const float start = std::max(0.1f, startSize + startSizeVariance * r());
    const float end = std::max(0.1f, endSize + endSizeVariance * r());
    p.size = start;
    p.sizeDelta = (end - start) / life;
    auto vary = [](const SXParticleColor& c, const SXParticleColor& var) {
        SXParticleColor out;
        out.red = clamp01(c.red + var.red * r());
        out.green = clamp01(c.green + var.green * r());
        out.blue = clamp01(c.blue + var.blue * r());
        out.alpha = clamp01(c.alpha + var.alpha * r());
        return out;
    };
    const SXParticleColor sc = vary(startColor, startColorVariance);
    const SXParticleColor ec = vary(endColor, endColorVariance);
    p.color = sc;
    p.colorDelta = {(ec.red - sc.red) / life, (ec.green - sc.green) / life, (ec.blue - sc.blue) / life,
                    (ec.alpha - sc.alpha) / life};
    // Moves the particle on by the time since it was due, so several born in one frame are spread
    // along their paths.
    advanceParticle(p, static_cast<float>(elapsed));
}

void SXParticleSystem::advanceParticle(SXLiveParticle& p, float t) const {
    // No step goes beyond the end of life, so size and colour stop at their end values.
    t = std::min(t, p.timeToLive);
    p.timeToLive -= t;
    // Type 1 circles the emitter at a changing radius and follows its current position; other
    // types fly freely under gravity and acceleration.
    if (emitterType == 1) {
        p.emitRotation += p.emitRotationDelta * t;
        p.emitRadius -= p.emitRadiusDelta * t;
        p.x = emitterX - std::cos(p.emitRotation) * p.emitRadius;
        p.y = emitterY - std::sin(p.emitRotation) * p.emitRadius;
        // Marks the particle dead; the next advanceTime removes it.
        if (p.emitRadius < minRadius) p.timeToLive = 0;
    } else {
        const float dx = p.x - p.startX, dy = p.y - p.startY;
        // The floor avoids a division by 0 for a particle still at its start. For dx = 3, dy = 4
        // the outward direction is (0.6, 0.8) and the tangential one (-0.8, 0.6).
        const float d = std::max(0.01f, std::sqrt(dx * dx + dy * dy));
        const float rx = dx / d, ry = dy / d;
        p.velocityX += t * (rx * p.radialAcceleration + gravityX - ry * p.tangentialAcceleration);
        p.velocityY += t * (ry * p.radialAcceleration + gravityY + rx * p.tangentialAcceleration);
        p.x += p.velocityX * t;
        p.y += p.velocityY * t;
    }
    p.size += p.sizeDelta * t;
    p.color.red += p.colorDelta.red * t;
    p.color.green += p.colorDelta.green * t;
    p.color.blue += p.colorDelta.blue * t;
    p.color.alpha += p.colorDelta.alpha * t;
}

void SXParticleSystem::advanceTime(double seconds) {
    const float t = static_cast<float>(seconds);
    for (int i = 0; i < numParticles_;) {
        SXLiveParticle& p = particles_[static_cast<std::size_t>(i)];
        if (p.timeToLive > t) {
            advanceParticle(p, t);
            ++i;
            continue;
        }
        // The last live particle fills the gap and i stays, so that one is examined next. With
        // three live and the first dead, slot 2 moves to slot 0 and the count becomes 2.
        if (i != numParticles_ - 1) p = particles_[static_cast<std::size_t>(numParticles_ - 1)];
        --numParticles_;
        // Sent whenever the live count falls to 0 here, also during a burst, in which case new
        // particles may follow in this same call.
        if (numParticles_ == 0) dispatchEvent(SPEvent::create(kComplete));
    }
    // At capacity 0 the emission interval is infinite: nothing is emitted and the accumulator is
    // left alone, so raising the capacity later resumes emission.
    if (burstTime_ > 0 && maxNumParticles_ > 0) {
        // Spreads the capacity over one lifespan: 2 seconds and 100 particles give 0.02. With
        // frameTime_ at 0 and a frame of 0.05, particles are born with 0.05, 0.03 and 0.01
        // elapsed, and the remaining -0.01 delays the next one.
        const double interval = lifespan_ / maxNumParticles_;
        frameTime_ += seconds;
        while (frameTime_ > 0) {
            addParticleWithElapsedTime(frameTime_);
            frameTime_ -= interval;
        }
    }
    // Counted down after emission, so a burst shorter than the frame still emits. kForever is left
    // as it is.
    if (burstTime_ > 0 && burstTime_ != kForever) burstTime_ = std::max(0.0, burstTime_ - seconds);
    for (int i = 0; i < numParticles_; ++i) {
        const SXLiveParticle& p = particles_[static_cast<std::size_t>(i)];
        SXParticleVertex& v = pointSprites_[static_cast<std::size_t>(i)];
        v.x = p.x;
        v.y = p.y;
        // Unscaled for now; render writes the scaled size and the colour.
        v.size = std::max(0.0f, p.size);
    }
}

// ---- drawing

// The GL texture behind the particles' texture when every point, at `smallestPointSize` pixels
// (clamped as the GL clamps point sizes), covers at least the texture's pixels and the texture has
// mipmap levels; else nothing.
SPGLTexture* SXParticleSystem::magnifiedTexture(float smallestPointSize) const {
    SPTexture* t = texture_.get();
    while (auto* sub = dynamic_cast<SPSubTexture*>(t)) t = sub->baseTexture().get();
    auto* gl = dynamic_cast<SPGLTexture*>(t);
    if (!gl || !gl->hasMipmaps()) return nullptr;
    // Asked once, on first use, when a GL context must be current; the limit is then kept for the
    // whole run.
    static const float largestPointSize = [] {
        GLfloat range[2] = {1, 1};
        glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
        return range[1];
    }();
    // With a limit of 64, a smallest point of 100 is drawn at 64: enough for a 64 x 64 texture,
    // too small for one 128 wide.
    const float drawn = std::min(smallestPointSize, largestPointSize);
    return drawn >= gl->pixelWidth() && drawn >= gl->pixelHeight() ? gl : nullptr;
}

void SXParticleSystem::render(SPRenderSupport& support) {
    if (numParticles_ == 0) return;
    support.bindTexture(texture_.get());

    // Point sizes follow the horizontal scale of the chain; the opacity is the system's own.
    float scale = scaleFactor;
    // The GL does not apply the modelview matrix to point sizes, so the scales are multiplied
    // here: 2 from scaleFactor, 0.5 own and 3 from the parent give 3.
    for (const SPDisplayObject* o = this; o; o = o->parent()) scale *= std::fabs(o->scaleX());
    float alpha = this->alpha();
    // An alpha of 0.4 under a parent's 0.5 becomes 0.8. A parent at 0 is skipped to avoid dividing
    // by 0, and the clamp catches quotients above 1.
    if (parent() && parent()->alpha() > 0) alpha /= parent()->alpha();
    alpha = clamp01(alpha);
    float smallest = std::numeric_limits<float>::infinity();
    for (int i = 0; i < numParticles_; ++i) {
        const SXLiveParticle& p = particles_[static_cast<std::size_t>(i)];
        SXParticleVertex& v = pointSprites_[static_cast<std::size_t>(i)];
        v.size = scale * p.size;
        smallest = std::min(smallest, v.size);
        const auto a = static_cast<std::uint32_t>(alpha * clamp01(p.color.alpha) * 255.0f);
        // Packed so that a little-endian machine stores the bytes as red, green, blue, alpha, the
        // order glColorPointer reads; opaque red is 0xFF0000FF.
        v.color = std::uint32_t(colorByte(p.color.red)) | (std::uint32_t(colorByte(p.color.green)) << 8) |
                  (std::uint32_t(colorByte(p.color.blue)) << 16) | (a << 24);
    }

    if (!vertexBuffer_) glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // Uploads the whole capacity, though only the first numParticles_ entries are drawn.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(pointSprites_.size() * sizeof(SXParticleVertex)),
                 pointSprites_.data(), GL_DYNAMIC_DRAW);
    glEnable(GL_POINT_SPRITE_OES);
    glTexEnvi(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, GL_TRUE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_POINT_SIZE_ARRAY_OES);
    glBlendFunc(static_cast<GLenum>(blendFuncSource), static_cast<GLenum>(blendFuncDestination));
    // With a buffer bound these are byte offsets, not addresses: position at 0, size at 8, colour
    // at 12. They must match the layout of SXParticleVertex.
    glVertexPointer(2, GL_FLOAT, sizeof(SXParticleVertex), reinterpret_cast<const void*>(0));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SXParticleVertex), reinterpret_cast<const void*>(12));
    glPointSizePointerOES(GL_FLOAT, sizeof(SXParticleVertex), reinterpret_cast<const void*>(8));
    // Points drawn at least as large as the texture only magnify it: the GL samples no mipmap level
    // for them, so the texture is sampled without levels for this draw (same pixels; a software GL
    // then skips choosing a level for every pixel, about a fifth of the draw).
    SPGLTexture* sampled = magnifiedTexture(smallest);
    if (sampled) sampled->sampleMipmaps(false);
    glDrawArrays(GL_POINTS, 0, numParticles_);
    if (sampled) sampled->sampleMipmaps(true);
    glDisableClientState(GL_POINT_SIZE_ARRAY_OES);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glTexEnvi(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, GL_FALSE);
    glDisable(GL_POINT_SPRITE_OES);
    // While a buffer is bound, later vertex pointers to client memory would be read as offsets
    // into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    support.countDrawCalls();
    // The blend function and binding changed behind the support: unbinding makes it set both anew.
    support.bindTexture(nullptr);
}
