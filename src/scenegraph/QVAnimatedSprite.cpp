/*
 * Builds animations from the bundle's JSON and plays them by turning elapsed time into a frame
 * index. The parsed file and the finished animations sit in one process-wide store, and sprites
 * with the same animation name share one QVAnimation, while time and current frame belong to the
 * sprite. Time enters through advanceTime, called by an owner or by the pre-render event, and
 * chooseFrame then wraps or holds the time, swaps texture and corners, and returns the event names
 * reached. Nothing here takes a lock.
 */
#include "scenegraph/QVAnimatedSprite.h"

#include <cmath>
#include <map>
#include <optional>

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/SPTexture.h"

PLATFORM_CLASS_IMPL(QVAnimatedSprite, SPImage)

namespace {
// A finished, non-looping animation rests this far before its end, on its last frame.
constexpr double kEndHold = 0.0001;

struct AnimationStore {
    std::optional<nlohmann::json> data;
    std::map<std::string, std::shared_ptr<QVAnimation>> cache;
};

AnimationStore& store() {
    static AnimationStore instance;
    return instance;
}

// Lets lookups chain without checks: a null pointer, a non-object or a missing key all give the
// same static JSON null, which then fails the caller's type test. The reference otherwise points
// into the object passed in, so it lives only as long as that object.
const nlohmann::json& member(const nlohmann::json* object, const char* key) {
    static const nlohmann::json none;
    if (!object || !object->is_object()) return none;
    auto it = object->find(key);
    return it == object->end() ? none : *it;
}
}  // namespace

const nlohmann::json* QVAnimation::animationData() {
    auto& s = store();
    if (!s.data) {
        auto text = platform::Bundle::main().contentsOfResource("sprite_animations.json");
        if (!text) return nullptr;
        // With exceptions turned off, a syntax error gives a discarded value, which is not an
        // object and so takes the same path as a wrong root type.
        auto json = nlohmann::json::parse(*text, nullptr, false);
        if (!json.is_object()) {
            platform::logWarning("sprite_animations.json is not a JSON object");
            return nullptr;
        }
        // Stored only on success; the empty optional is what makes a later call read the file
        // again.
        s.data = std::move(json);
    }
    return &*s.data;
}

// Invalidates pointers and references obtained from animationData. Sprites keep their animations,
// which they share ownership of.
void QVAnimation::resetForTesting() { store() = AnimationStore(); }

std::shared_ptr<QVAnimation> QVAnimation::animationWithName(const std::string& name) {
    auto& cache = store().cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const auto& animations = member(animationData(), "animations");
    const auto& data = member(&animations, name.c_str());
    // A failed lookup is not cached, so asking for an unknown name searches the JSON again.
    if (!data.is_object()) return nullptr;
    auto animation = std::make_shared<QVAnimation>(data, name);
    cache[name] = animation;
    return animation;
}

QVAnimation::QVAnimation(const nlohmann::json& data, std::string name) : name_(std::move(name)) {
    const auto& duration = member(&data, "duration");
    duration_ = duration.is_number() ? duration.get<double>() : 0.0;
    const auto& looped = member(&data, "looped");
    // Without a boolean here the animation loops; without a numeric duration it gets 0 and stays
    // on its first frame.
    looped_ = looped.is_boolean() ? looped.get<bool>() : true;
    const auto& offsets = member(animationData(), "frame_offsets");
    const auto& frames = member(&data, "frames");
    if (frames.is_array()) {
        for (const auto& frame : frames) {
            if (!frame.is_string()) {
                platform::logWarning("Animation \"%s\": a frame name is not a string; skipped", name_.c_str());
                continue;
            }
            frames_.push_back(frame.get<std::string>());
        }
    }
    for (const auto& frame : frames_) {
        auto texture = QVMedia::textureNamed(frame);
        if (!texture) {
            platform::logWarning("Couldn't load texture \"%s\" for animation \"%s\"", frame.c_str(), name_.c_str());
            // Skipping before any push keeps textures and both position lists the same length, so
            // one frame index serves all three. frames_ still holds the skipped name and can be
            // longer.
            continue;
        }
        textures_.push_back(std::move(texture));
        const auto& offset = member(&offsets, frame.c_str());
        const bool valid = offset.is_array() && offset.size() == 2 && offset[0].is_number() && offset[1].is_number();
        positionsX_.push_back(valid ? offset[0].get<float>() : 0.0f);
        positionsY_.push_back(valid ? offset[1].get<float>() : 0.0f);
    }
    events_ = member(&data, "events");
    // Counts loaded textures, not listed names: 8 textures over 0.5 seconds give 16. Otherwise the
    // default of 1 stays.
    if (!textures_.empty() && duration_ > 0) fps_ = textures_.size() / duration_;
}

std::shared_ptr<QVAnimatedSprite> QVAnimatedSprite::animatedSpriteWithAnimation(const std::string& name, bool autoAnimate) {
    auto animation = QVAnimation::animationWithName(name);
    if (animation && animation->numFrames() > 0) return initWithAnimation(std::move(animation), autoAnimate);
    auto texture = QVMedia::textureNamed(name);
    if (!texture) return nullptr;
    return std::make_shared<QVAnimatedSprite>(std::move(texture));
}

// Loads and caches the animation as a side effect. It is true even for an animation without
// textures, for which animatedSpriteWithAnimation falls back to a still sprite.
bool QVAnimatedSprite::isAnimated(const std::string& name) { return QVAnimation::animationWithName(name) != nullptr; }

std::shared_ptr<QVAnimatedSprite> QVAnimatedSprite::initWithAnimation(std::shared_ptr<QVAnimation> animation,
                                                                      bool autoAnimate) {
    auto texture = animation && animation->numFrames() > 0 ? animation->textures().front() : SPTexture::emptyTexture();
    auto sprite = std::make_shared<QVAnimatedSprite>(std::move(texture));
    sprite->animation_ = std::move(animation);
    sprite->isAutoAnimating_ = autoAnimate;
    // The broadcaster holds the sprite weakly, so registration needs the shared pointer made above
    // and does not keep the sprite alive.
    if (autoAnimate)
        QVBroadcaster::sharedInstance().addEventListener(&QVAnimatedSprite::onPreRender, sprite, QVMsgPreRenderEvent::kType);
    // Puts the first frame's texture and offset in place before any time has passed.
    sprite->chooseFrame();
    return sprite;
}

// The event names are dropped here; code that needs them must call advanceTime itself, and doing
// so on an auto-animating sprite adds to the time it already receives.
void QVAnimatedSprite::onPreRender(QVMsgPreRenderEvent& event) { advanceTime(event.seconds()); }

std::vector<std::string> QVAnimatedSprite::advanceTime(double seconds) {
    if (!animation_) return {};
    currentTime_ += seconds;
    return chooseFrame();
}

// Expects animation_ to be set. With a duration of 2 and 4 textures, time 2.5 gives p = 1.25 and f
// = 0.25: a looping animation goes back to time 0.5 and shows frame 1, while one that does not
// loop is held at 1.9999, where f * 4 is 3.9998, so frame 3.
std::vector<std::string> QVAnimatedSprite::chooseFrame() {
    std::vector<std::string> events;
    const double d = animation_->duration();
    const int n = animation_->numFrames();
    int frame = 0;
    if (d != 0) {
        const double p = currentTime_ / d;
        double f = p - std::floor(p);
        if (p >= 1) {
            if (animation_->looped()) {
                currentTime_ = f * d;
            } else {
                currentTime_ = d - kEndHold;
                events.emplace_back("animation_ended");
                const double held = (d - kEndHold) / d;
                f = held - std::floor(held);
            }
        }
        if (n >= 1) frame = std::min(n - 1, std::max(0, static_cast<int>(std::floor(f * n))));
    }
    // Texture, corners and the frame's event change only on entering a frame. A long step that
    // jumps over frames reports just the one it lands on.
    if (frame != currentFrame_) {
        currentFrame_ = frame;
        const auto& list = animation_->events();
        if (list.is_array() && static_cast<std::size_t>(frame) < list.size() && list[frame].is_string())
            events.push_back(list[frame].get<std::string>());
        // Without textures the index is still 0, so this guards the list accesses below.
        if (frame < n) {
            const auto& texture = animation_->textures()[frame];
            setTexture(texture);
            const auto& rect = texture->frame();
            const float w = rect ? rect->width : texture->width();
            const float h = rect ? rect->height : texture->height();
            const float ox = animation_->positionsX()[frame], oy = animation_->positionsY()[frame];
            // Four x, y corner pairs, shifted by the frame's offset: a 10 by 20 frame at (3, 5)
            // gives 3,5, 13,5, 3,25, 13,25.
            vertexCoords_ = {ox, oy, ox + w, oy, ox, oy + h, ox + w, oy + h};
        }
    }
    return events;
}

void QVAnimatedSprite::setAnimation(const std::string& name) {
    auto animation = QVAnimation::animationWithName(name);
    if (!animation) {
        platform::logWarning("Couldn't load animation: %s", name.c_str());
        return;
    }
    animation_ = std::move(animation);
    // No real frame has index -1, so the next advanceTime applies the new animation's texture even
    // if its index equals the old one. Until then the old picture stays.
    currentFrame_ = -1;
    currentTime_ = 0;
}
