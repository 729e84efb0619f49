/*
 * Gates each request to play against a music or a sound switch, logs it and keeps it in a short
 * history that recentSounds returns. Utilities reach it through the player set in initSound,
 * scenes through the MediaSceneAudio adapter. Switches and history share one mutex.
 */
#include "game/shell/QVMedia.h"

#include <deque>
#include <mutex>

#include "game/shell/QVSceneAudio.h"
#include "game/shell/QVUtilsCommon.h"
#include "platform/Log.h"

namespace {
std::mutex gMutex;
bool gMusic = true, gSound = true;
std::deque<std::string> gRecent;

// Takes gMutex itself, and std::mutex is not recursive, so callers must not hold it. The play
// methods respect this: their switch check has released the lock before they get here.
void record(const std::string& what) {
    std::lock_guard lock(gMutex);
    gRecent.push_back(what);
    // The 65th request pushes out the first.
    if (gRecent.size() > 64) gRecent.pop_front();
}
}  // namespace

namespace {
// The scenes' sounds reach the facade through their small audio interface.
struct MediaSceneAudio : QVSceneAudio {
    void playLoopSound(const std::string& fileName) override { QVMedia::playLoopSound(fileName); }
    void playMusic(const std::string& fileName) override { QVMedia::playMusic(fileName); }
};
}  // namespace

void QVMedia::initSound() {
    QVUtilsCommon::setSoundPlayer([](const std::string& name) { playFrameworkFriendlySound(name); });
    // A second initSound finds the adapter installed and keeps it; an empty slot or another
    // implementation is replaced.
    if (!std::dynamic_pointer_cast<MediaSceneAudio>(QVSceneAudio::shared())) QVSceneAudio::setShared(std::make_shared<MediaSceneAudio>());
}

void QVMedia::enableMusic(bool enabled) {
    std::lock_guard lock(gMutex);
    gMusic = enabled;
}

void QVMedia::enableSound(bool enabled) {
    std::lock_guard lock(gMutex);
    gSound = enabled;
}

bool QVMedia::musicEnabled() {
    std::lock_guard lock(gMutex);
    return gMusic;
}

bool QVMedia::soundEnabled() {
    std::lock_guard lock(gMutex);
    return gSound;
}

void QVMedia::playLoopSound(const std::string& fileName) {
    if (!soundEnabled()) return;
    platform::logInfo("sound: loop %s", fileName.c_str());
    record("loop:" + fileName);
}

void QVMedia::playMusic(const std::string& fileName) {
    // Music has its own switch: enableSound(false) leaves it on.
    if (!musicEnabled()) return;
    platform::logInfo("sound: music %s", fileName.c_str());
    record("music:" + fileName);
}

void QVMedia::playFrameworkFriendlySound(const std::string& fileName) {
    if (!soundEnabled()) return;
    platform::logInfo("sound: %s", fileName.c_str());
    record(fileName);
}

std::vector<std::string> QVMedia::recentSounds() {
    std::lock_guard lock(gMutex);
    return {gRecent.begin(), gRecent.end()};
}

void QVMedia::resetForTesting() {
    std::lock_guard lock(gMutex);
    gMusic = gSound = true;
    gRecent.clear();
}
