#pragma once
// Flip-book animations from the bundle's "sprite_animations.json": each a list of frame textures
// shown over a fixed duration, each frame at its own offset, with optional event names per frame.
// An animation is parsed once and shared; an animated sprite plays one, driven by its owner or
// advancing itself on every game frame.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenegraph/SPQuad.h"

class QVMsgPreRenderEvent;

class QVAnimation {
public:
    // The parsed file, read on first use; none while it is missing or invalid (tried again next time).
    static const nlohmann::json* animationData();
    // The cached animation of that name, or a new one; none when the file has no such animation.
    static std::shared_ptr<QVAnimation> animationWithName(const std::string& name);
    // Forgets the file and the cache.
    static void resetForTesting();

    QVAnimation(const nlohmann::json& data, std::string name);

    const std::string& name() const { return name_; }
    const std::vector<std::string>& frames() const { return frames_; }
    const std::vector<std::shared_ptr<SPTexture>>& textures() const { return textures_; }
    const std::vector<float>& positionsX() const { return positionsX_; }
    const std::vector<float>& positionsY() const { return positionsY_; }
    int numFrames() const { return static_cast<int>(textures_.size()); }
    double duration() const { return duration_; }
    double fps() const { return fps_; }
    bool looped() const { return looped_; }
    // Entry i belongs to the i-th texture; only string entries are events.
    const nlohmann::json& events() const { return events_; }

private:
    std::string name_;
    std::vector<std::string> frames_;
    std::vector<std::shared_ptr<SPTexture>> textures_;
    std::vector<float> positionsX_, positionsY_;
    double duration_ = 0, fps_ = 1.0;
    bool looped_ = true;
    nlohmann::json events_;
};

class QVAnimatedSprite : public SPImage {
    PLATFORM_CLASS(QVAnimatedSprite)
public:
    // A sprite of the named animation when it has a texture; else a still sprite of the texture of
    // that name; else none.
    static std::shared_ptr<QVAnimatedSprite> animatedSpriteWithAnimation(const std::string& name, bool autoAnimate = true);
    static bool isAnimated(const std::string& name);
    // With autoAnimate the sprite advances on every "qvMsgPreRender" for as long as it lives.
    static std::shared_ptr<QVAnimatedSprite> initWithAnimation(std::shared_ptr<QVAnimation> animation, bool autoAnimate);
    explicit QVAnimatedSprite(std::shared_ptr<SPTexture> texture) : SPImage(std::move(texture)) {}

    // The event names reached in this step: "animation_ended" first, then the entered frame's event.
    std::vector<std::string> advanceTime(double seconds);
    // Logs "Couldn't load animation: <name>" and keeps playing when there is no such animation.
    void setAnimation(const std::string& name);
    std::string currentAnimationName() const { return animation_ ? animation_->name() : std::string(); }
    const std::shared_ptr<QVAnimation>& animation() const { return animation_; }
    bool isAutoAnimating() const { return isAutoAnimating_; }
    int currentFrame() const { return currentFrame_; }
    double currentTime() const { return currentTime_; }
    void onPreRender(QVMsgPreRenderEvent& event);

private:
    std::vector<std::string> chooseFrame();

    std::shared_ptr<QVAnimation> animation_;
    bool isAutoAnimating_ = false;
    int currentFrame_ = -1;
    double currentTime_ = 0;
};
