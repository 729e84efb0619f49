/*
 * Steps an image through parallel lists of textures, sounds and durations, where one index means
 * the same frame in each list. The total duration is kept as a running sum, so whatever adds,
 * drops or retimes a frame must change it too. Time drives the picture: advanceTime moves the
 * current time, finds the frame it falls in, and swaps the texture and starts the sound only when
 * that frame differs from the current one. setCurrentFrame works the other way, deriving the time
 * from the frame.
 */
#include "scenegraph/SPMovieClip.h"

#include <algorithm>
#include <cmath>

#include "scenegraph/SPException.h"

PLATFORM_CLASS_IMPL(SPMovieClip, SPImage)

namespace {
// The default frame duration of a clip at 0 frames per second: it effectively stands still.
constexpr double kStandStill = 2147483648.0;
}  // namespace

// The first texture both fills the base image and becomes frame 0, so the initial current frame of
// 0 matches what is shown.
SPMovieClip::SPMovieClip(std::shared_ptr<SPTexture> texture, float fps) : SPImage(texture) {
    defaultFrameDuration_ = fps == 0 ? kStandStill : 1.0 / fps;
    addFrame(std::move(texture));
}

std::shared_ptr<SPMovieClip> SPMovieClip::movieWithFrame(std::shared_ptr<SPTexture> texture, float fps) {
    return std::make_shared<SPMovieClip>(std::move(texture), fps);
}

std::shared_ptr<SPMovieClip> SPMovieClip::movieWithFrames(const std::vector<std::shared_ptr<SPTexture>>& textures,
                                                          float fps) {
    if (textures.empty()) SPException::raise("InvalidOperation", "empty texture array");
    auto clip = movieWithFrame(textures.front(), fps);
    // Starts at 1 because the constructor has already added the first texture as a frame.
    for (std::size_t i = 1; i < textures.size(); ++i) clip->addFrame(textures[i]);
    return clip;
}

// The frame count itself passes only for insertion: reading, replacing or removing there would
// run past the list.
void SPMovieClip::checkIndex(int index, bool forInsertion) const {
    if (index < 0 || index > numFrames() || (index == numFrames() && !forInsertion))
        SPException::raise("IndexOutOfBounds", "invalid frame index");
}

int SPMovieClip::addFrame(std::shared_ptr<SPTexture> texture) { return addFrame(std::move(texture), defaultFrameDuration_); }

int SPMovieClip::addFrame(std::shared_ptr<SPTexture> texture, double duration) {
    frames_.push_back(std::move(texture));
    sounds_.emplace_back();
    frameDurations_.push_back(duration);
    totalDuration_ += duration;
    return numFrames() - 1;
}

void SPMovieClip::insertFrame(std::shared_ptr<SPTexture> texture, int index) {
    checkIndex(index, true);
    frames_.insert(frames_.begin() + index, std::move(texture));
    sounds_.insert(sounds_.begin() + index, nullptr);
    frameDurations_.insert(frameDurations_.begin() + index, defaultFrameDuration_);
    totalDuration_ += defaultFrameDuration_;
}

void SPMovieClip::removeFrameAtIndex(int index) {
    checkIndex(index, false);
    totalDuration_ -= frameDurations_[index];
    frames_.erase(frames_.begin() + index);
    sounds_.erase(sounds_.begin() + index);
    frameDurations_.erase(frameDurations_.begin() + index);
}

// Changes the list only. If the frame is the one on show, the old texture stays until
// setCurrentFrame picks it or advanceTime enters it again.
void SPMovieClip::setFrame(std::shared_ptr<SPTexture> texture, int index) {
    checkIndex(index, false);
    frames_[index] = std::move(texture);
}

void SPMovieClip::setDuration(double duration, int index) {
    checkIndex(index, false);
    totalDuration_ += duration - frameDurations_[index];
    frameDurations_[index] = duration;
}

void SPMovieClip::setSound(std::shared_ptr<SPSound> sound, int index) {
    checkIndex(index, false);
    sounds_[index] = std::move(sound);
}

const std::shared_ptr<SPSound>& SPMovieClip::soundAtIndex(int index) const {
    checkIndex(index, false);
    return sounds_[index];
}

const std::shared_ptr<SPTexture>& SPMovieClip::frameAtIndex(int index) const {
    checkIndex(index, false);
    return frames_[index];
}

double SPMovieClip::durationAtIndex(int index) const {
    checkIndex(index, false);
    return frameDurations_[index];
}

void SPMovieClip::setFps(float fps) {
    const double newDuration = fps == 0 ? kStandStill : 1.0 / fps;
    // Custom durations keep their proportion to the default. Going from 10 to 20 fps gives a
    // factor of 0.5, so a frame of 0.2 s becomes 0.1 s and a current time of 0.3 s becomes 0.15 s,
    // which is the same point of the animation.
    const float factor = static_cast<float>(newDuration / defaultFrameDuration_);
    currentTime_ *= factor;
    defaultFrameDuration_ = newDuration;
    totalDuration_ = 0;
    for (double& d : frameDurations_) {
        d *= factor;
        totalDuration_ += d;
    }
}

// Unlike pause, this also rewinds to the first frame. It raises when the clip has no frames left.
void SPMovieClip::stop() {
    playing_ = false;
    setCurrentFrame(0);
}

// Puts the time at the start of the frame, the sum of the durations before it: with 0.1, 0.2 and
// 0.1 s, frame 2 starts at 0.3 s. The frame's sound is not played.
void SPMovieClip::setCurrentFrame(int frame) {
    checkIndex(frame, false);
    currentFrame_ = frame;
    currentTime_ = 0;
    for (int i = 0; i < frame; ++i) currentTime_ += frameDurations_[i];
    setTexture(frames_[frame]);
}

void SPMovieClip::advanceTime(double seconds) {
    // A carry into the next cycle is taken in this loop rather than by recursion.
    for (double t = seconds;;) {
        // The end and the start of a loop are the same moment, but the time rests at the end until
        // the next step, so that the completion test below can see it.
        if (loop_ && currentTime_ == totalDuration_) currentTime_ = 0;
        if (!playing_ || t == 0 || currentTime_ == totalDuration_) return;
        const double previous = currentTime_;
        const double remaining = totalDuration_ - previous;
        double carry = t > remaining ? t - remaining : 0;
        // A step spanning many cycles of a looping clip keeps only the part of the last one, so a
        // huge step cannot spin here.
        if (loop_ && totalDuration_ > 0 && carry > totalDuration_) carry = std::fmod(carry, totalDuration_);
        // Clamping stores the total itself, not a rounded sum, which is what lets the tests for
        // the end compare with ==.
        currentTime_ = std::min(totalDuration_, previous + t);

        double sum = 0;
        for (int i = 0; i < numFrames(); ++i) {
            sum += frameDurations_[i];
            // Equality counts as inside the frame, so the time at the very end can still fall in
            // the last frame. Frames skipped by a long step are neither shown nor heard.
            if (sum >= currentTime_) {
                if (i != currentFrame_) {
                    currentFrame_ = i;
                    setTexture(frames_[i]);
                    if (auto sound = sounds_[i]) sound->play();
                }
                break;
            }
        }
        if (previous < totalDuration_ && currentTime_ == totalDuration_ && hasEventListenerForType(kMovieCompleted))
            dispatchEvent(SPEvent::create(kMovieCompleted));
        // With a total of 0.4 s, a time of 0.3 s and a step of 1.35 s, the carry of 1.25 s is cut
        // to 0.05 s, so completion is announced once for that pass. The next pass tests the play
        // and loop flags again, so a listener that pauses the clip also stops the carry.
        t = carry;
    }
}
