#include "scenegraph/QVMedia.h"

#include <deque>
#include <map>
#include <mutex>

#include "platform/Log.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVAtlasAliasManager.h"
#include "scenegraph/QVUnloadableTextureAtlas.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPStage.h"

namespace {
std::mutex gMutex;
bool gMusic = true, gSound = true;
std::deque<std::string> gRecent;

void record(const std::string& what) {
    std::lock_guard lock(gMutex);
    gRecent.push_back(what);
    if (gRecent.size() > 64) gRecent.pop_front();
}
}  // namespace

namespace {
// Textures loaded from single image files, kept for the process.
std::map<std::string, std::shared_ptr<SPTexture>>& textureCache() {
    static std::map<std::string, std::shared_ptr<SPTexture>> cache;
    return cache;
}
}  // namespace

std::shared_ptr<SPTexture> QVMedia::textureNamed(const std::string& requested) {
    std::string name = requested;
    const auto& aliases = QVAtlasAliasManager::sharedInstance().aliasDict();
    if (auto alias = aliases.find(name); alias != aliases.end()) name = alias->second;

    auto& cache = textureCache();
    if (auto hit = cache.find(name); hit != cache.end()) return hit->second;
    if (auto texture = QVUnloadableTextureAtlas::atlasTexture(name)) return texture;
    for (const char* extension : {".png", ".jpg"}) {
        const std::string file = name + extension;
        if (!SPUtils::absolutePathToFile(file, SPStage::contentScaleFactor())) continue;
        try {
            auto texture = SPTexture::textureWithContentsOfFile(file);
            cache[name] = texture;
            return texture;
        } catch (const SPException& e) {
            platform::logError("Could not load texture %s: %s", file.c_str(), e.what());
            return nullptr;
        }
    }
    platform::logWarning("Can't find texture: %s", name.c_str());
    return nullptr;
}

std::shared_ptr<SPImage> QVMedia::imageWithTextureNamed(const std::string& name) {
    auto texture = textureNamed(name);
    if (!texture) {
        platform::logWarning("Error: Can't find image named %s", name.c_str());
        return nullptr;
    }
    return SPImage::create(std::move(texture));
}

void QVMedia::clearTextureCacheForTesting() { textureCache().clear(); }

namespace {
// The facade as the UI's audio class.
struct MediaAudioClass : QVAbstractAudioClassProtocol {
    void playFrameworkFriendlySound(const std::string& fileName) override { QVMedia::playFrameworkFriendlySound(fileName); }
};
}  // namespace

void QVMedia::initSound() {
    if (!std::dynamic_pointer_cast<MediaAudioClass>(QVAbstractAudio::audioClass()))
        QVAbstractAudio::setAudioClass(std::make_shared<MediaAudioClass>());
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
    if (!musicEnabled()) return;
    platform::logInfo("sound: music %s", fileName.c_str());
    record("music:" + fileName);
}

void QVMedia::playFrameworkFriendlySound(const std::string& fileName) {
    if (!soundEnabled()) return;
    platform::logInfo("sound: %s", fileName.c_str());
    record(fileName);
}

void QVMedia::playSoundWithVolume(const std::string& fileName, float factor) {
    if (!soundEnabled()) return;
    platform::logInfo("sound: %s at %.3f", fileName.c_str(), static_cast<double>(factor));
    record(fileName + "@" + std::to_string(factor));
}

int QVMedia::nCurrentlyPlayingSoundsForName(const std::string&) { return 0; }

std::vector<std::string> QVMedia::recentSounds() {
    std::lock_guard lock(gMutex);
    return {gRecent.begin(), gRecent.end()};
}

void QVMedia::resetForTesting() {
    std::lock_guard lock(gMutex);
    gMusic = gSound = true;
    gRecent.clear();
}
