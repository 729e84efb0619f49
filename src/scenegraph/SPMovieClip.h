#pragma once
// An image stepping through a list of textures at a frame rate, each frame with its own duration
// and, optionally, a sound played when the clip reaches it.
#include <memory>
#include <vector>

#include "scenegraph/SPQuad.h"
#include "scenegraph/SPSound.h"
#include "scenegraph/SPTween.h"

class SPMovieClip : public SPImage, public SPAnimatable {
    PLATFORM_CLASS(SPMovieClip)
public:
    static constexpr const char* kMovieCompleted = "movieCompleted";

    static std::shared_ptr<SPMovieClip> movieWithFrame(std::shared_ptr<SPTexture> texture, float fps);
    // Raises "InvalidOperation" ("empty texture array") for no textures.
    static std::shared_ptr<SPMovieClip> movieWithFrames(const std::vector<std::shared_ptr<SPTexture>>& textures, float fps);
    static std::shared_ptr<SPMovieClip> initWithTexture(std::shared_ptr<SPTexture> texture) { return movieWithFrame(std::move(texture), 10); }
    SPMovieClip(std::shared_ptr<SPTexture> texture, float fps);

    // Indexed operations raise "IndexOutOfBounds" ("invalid frame index") outside the frames;
    // insertion also takes the index one past the last frame.
    int addFrame(std::shared_ptr<SPTexture> texture);
    int addFrame(std::shared_ptr<SPTexture> texture, double duration);
    void insertFrame(std::shared_ptr<SPTexture> texture, int index);
    void removeFrameAtIndex(int index);
    void setFrame(std::shared_ptr<SPTexture> texture, int index);
    void setDuration(double duration, int index);
    // None clears the frame's sound.
    void setSound(std::shared_ptr<SPSound> sound, int index);
    // The frame's sound, or none.
    const std::shared_ptr<SPSound>& soundAtIndex(int index) const;
    const std::shared_ptr<SPTexture>& frameAtIndex(int index) const;
    double durationAtIndex(int index) const;
    int numFrames() const { return static_cast<int>(frames_.size()); }

    float fps() const { return static_cast<float>(1.0 / defaultFrameDuration_); }
    // Rescales every frame's duration and the current time by the change of the default duration.
    void setFps(float fps);
    void play() { playing_ = true; }
    void pause() { playing_ = false; }
    void stop();
    int currentFrame() const { return currentFrame_; }
    void setCurrentFrame(int frame);
    bool loop() const { return loop_; }
    void setLoop(bool loop) { loop_ = loop; }
    bool isPlaying() const { return playing_ && (loop_ || currentTime_ < totalDuration_); }
    double duration() const { return totalDuration_; }
    double currentTime() const { return currentTime_; }

    void advanceTime(double seconds) override;
    // A juggler never drops a movie clip on its own.
    bool isComplete() const override { return false; }
    const platform::Object* animationTarget() const override { return this; }

private:
    void checkIndex(int index, bool forInsertion) const;

    std::vector<std::shared_ptr<SPTexture>> frames_;
    std::vector<std::shared_ptr<SPSound>> sounds_;
    std::vector<double> frameDurations_;
    double defaultFrameDuration_ = 0, totalDuration_ = 0, currentTime_ = 0;
    int currentFrame_ = 0;
    bool loop_ = true, playing_ = true;
};
