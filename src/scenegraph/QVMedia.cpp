/*
 * Finds textures by name and plays effects, loops and music, all through static methods over one
 * process-wide state. A play call reads the settings on first use, finds or loads the sound, wraps
 * it in a bundle and records that under its file name in the playing table. Volume changes and the
 * count per name work on this table. When a sound completes, the delegate calls removeSound(),
 * which takes the bundle out and, for music, sets the timer that starts the theme.
 */
#include "scenegraph/QVMedia.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVAtlasAliasManager.h"
#include "scenegraph/QVSoundBundle.h"
#include "scenegraph/SPAudioEngine.h"
#include "scenegraph/QVUnloadableTextureAtlas.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPStage.h"

namespace {
// Textures loaded from single image files, kept for the process.
std::map<std::string, std::shared_ptr<SPTexture>>& textureCache() {
    static std::map<std::string, std::shared_ptr<SPTexture>> cache;
    return cache;
}
}  // namespace

// Tries the cache, then the loaded atlases, then a .png and last a .jpg file. Gives null when
// nothing fits, so callers must check.
std::shared_ptr<SPTexture> QVMedia::textureNamed(const std::string& requested) {
    std::string name = requested;
    const auto& aliases = QVAtlasAliasManager::sharedInstance().aliasDict();
    // An alias is followed once, not through a chain. The cache is keyed by the resolved name, so
    // an alias and its target share one texture.
    if (auto alias = aliases.find(name); alias != aliases.end()) name = alias->second;

    auto& cache = textureCache();
    if (auto hit = cache.find(name); hit != cache.end()) return hit->second;
    // Not put into the cache, which would otherwise hold on to textures of atlases that can be
    // unloaded.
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
            // A file that exists but fails to load ends the search: after a bad .png the .jpg is
            // not tried. The failure is not remembered, so the next request loads again.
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

// One instance serves all sounds. Without it finished sounds would stay in the playing table, and
// callers that limit sounds by their count would soon start none.
struct CompletionDelegate : SPSoundCompletionDelegate {
    void onSoundCompleted(SPEvent&, SPSound& sound) override { QVMedia::removeSound(sound); }
};

struct SoundState {
    // Present once sound is set up.
    std::optional<std::map<std::string, std::shared_ptr<SPSound>>> preloaded;
    // The latest loop channel for each file name.
    std::map<std::string, std::shared_ptr<SPSoundChannel>> looped;
    // Bundles by file name. A name whose last bundle goes is erased with it.
    std::map<std::string, std::vector<std::shared_ptr<QVSoundBundle>>> playing;
    // Set while the theme waits to start after music has ended.
    platform::TimerHandle musicTimer;
    std::shared_ptr<CompletionDelegate> delegate = std::make_shared<CompletionDelegate>();
    bool settingsRead = false;
    // Both are 0 until checkSoundSettings() has run, which is why each play function calls it
    // first.
    float soundVolume = 0, musicVolume = 0;
    std::set<std::string> reportedSilent;  // names already said to be silent for want of a device
};

SoundState& state() {
    static SoundState s;
    return s;
}

// Lets preloadedSounds() return a reference even when sound is not set up.
const std::map<std::string, std::shared_ptr<SPSound>>& emptySounds() {
    static const std::map<std::string, std::shared_ptr<SPSound>> none;
    return none;
}

// Loads a sound, or logs why it cannot be and gives none.
std::shared_ptr<SPSound> loadSound(const std::string& path) {
    try {
        return SPSound::initWithContentsOfFile(path);
    } catch (const SPException& e) {
        platform::logError("Could not load sound %s: %s", path.c_str(), e.what());
        return nullptr;
    }
}

void preloadEffects(std::map<std::string, std::shared_ptr<SPSound>>& preloaded) {
    namespace fs = std::filesystem;
    for (const auto& root : platform::Bundle::main().roots()) {
        std::error_code ec;
        // Uses the error code forms, which do not throw. An error while stepping ends the walk of
        // this root only, and the next root starts with a fresh code.
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec) || it->path().extension() != ".caf") continue;
            // The key is the path below the root with forward slashes, so sfx/hit.caf under a root
            // becomes "sfx/hit.caf", the form soundFromName() looks up.
            const std::string relative = fs::relative(it->path(), root, ec).generic_string();
            // When two roots hold the same relative path, the first one keeps the entry.
            if (ec || preloaded.count(relative)) continue;
            // A file that fails here is left out; soundFromName() tries it again when it is
            // played.
            if (auto sound = loadSound(relative)) {
                sound->setCompletionDelegate(state().delegate);
                preloaded[relative] = sound;
            }
        }
    }
}
}  // namespace

void QVMedia::initSound() {
    auto& s = state();
    // The presence of the map marks sound as set up, so further calls do nothing until
    // releaseSound() removes it.
    if (s.preloaded) return;
    SPAudioEngine::start(platform::fourCharCode("ambi"));
    // Done before the device check, so that a set-up without a device counts as done too.
    s.preloaded.emplace();
    QVAbstractAudio::setAudioClass(std::make_shared<MediaAudioClass>());
    // Without a device nothing could be loaded; each effect loads when first played instead.
    if (SPAudioEngine::isRunning()) preloadEffects(*s.preloaded);
}

void QVMedia::releaseSound() {
    state().preloaded.reset();
    SPAudioEngine::stop();
}

// Prefers the preloaded sound, which all plays of that file share. Any other file is loaded anew
// on each call and not added to the map.
std::shared_ptr<SPSound> QVMedia::soundFromName(const std::string& fileName) {
    auto& s = state();
    std::shared_ptr<SPSound> sound;
    if (s.preloaded) {
        if (auto it = s.preloaded->find(fileName); it != s.preloaded->end()) sound = it->second;
    }
    if (!sound) {
        if (!SPUtils::absolutePathToFile(fileName, 1)) {
            platform::logWarning("Tried to play sound that doesn't exist: %s", fileName.c_str());
            return nullptr;
        }
        // Without an output device the file is there but cannot play: said once per name, since
        // the device's own failure was logged when it was tried.
        SPAudioEngine::start();
        if (SPAudioEngine::deviceUnavailable()) {
            // insert() reports true only the first time a name goes in, which limits the warning
            // to one per name.
            if (s.reportedSilent.insert(fileName).second)
                platform::logWarning("Sound %s not played: no audio output device", fileName.c_str());
            return nullptr;
        }
        sound = loadSound(fileName);
        if (!sound) {
            platform::logWarning("Sound %s is in the bundle but could not be loaded", fileName.c_str());
            return nullptr;
        }
    }
    // Needed for sounds loaded just now; without the delegate their end would go unnoticed and
    // their bundles would stay in the table.
    sound->setCompletionDelegate(s.delegate);
    return sound;
}

// The channel goes into no bundle and not into the playing table, so it does not count for
// nCurrentlyPlayingSoundsForName().
std::shared_ptr<SPSoundChannel> QVMedia::soundChannel(const std::string& fileName) {
    auto sound = soundFromName(fileName);
    return sound ? sound->createChannel() : nullptr;
}

std::shared_ptr<QVSoundBundle> QVMedia::soundBundleWithSound(const std::shared_ptr<SPSound>& sound) {
    auto bundle = QVSoundBundle::create();
    bundle->setSound(sound);
    // The key also marks the kind of bundle: removeSound() tells music from effects by whether
    // "music" is present.
    bundle->volumeModifiers()["sound"] = state().soundVolume;
    return bundle;
}

std::shared_ptr<QVSoundBundle> QVMedia::soundBundleWithMusic(const std::shared_ptr<SPSound>& sound) {
    auto bundle = QVSoundBundle::create();
    bundle->setSound(sound);
    bundle->volumeModifiers()["music"] = state().musicVolume;
    return bundle;
}

std::shared_ptr<SPSoundChannel> QVMedia::channelFromSoundBundle(const std::shared_ptr<QVSoundBundle>&,
                                                                const std::shared_ptr<SPSound>& sound) {
    auto channel = sound->createChannel();
    if (channel) sound->followChannel(channel);
    return channel;
}

namespace {
// Gives null only when the sound or its channel cannot be had. The settings come first, as the
// volume would otherwise still be 0.
std::shared_ptr<QVSoundBundle> startEffect(const std::string& fileName, std::optional<float> factor) {
    QVMedia::checkSoundSettings();
    auto sound = QVMedia::soundFromName(fileName);
    if (!sound) return nullptr;
    auto bundle = QVMedia::soundBundleWithSound(sound);
    // Recorded before the channel exists, so each path on which nothing plays has to take the
    // bundle out again.
    QVMedia::addCurrentlyPlayingSoundBundle(bundle, fileName);
    auto channel = QVMedia::channelFromSoundBundle(bundle, sound);
    if (!channel) {
        // Nothing to play: the bundle would otherwise count as playing for ever.
        QVMedia::removeCurrentlyPlayingSoundBundle(bundle);
        return nullptr;
    }
    if (factor) {
        // The caller's factor scales the user setting: 0.5 with effects on gives 0.5, and with
        // effects off 0.
        bundle->volumeModifiers()["sound"] = *factor * QVMedia::soundVolume();
    } else {
        // Reaches the new bundle through the playing table, which is why it had to be recorded
        // first.
        QVMedia::updateSoundVolume();
    }
    bundle->updateVolume();
    channel->play();
    // A channel that stays silent must not count as playing. The bundle is still returned.
    if (sound->forgetChannelIfSilent(channel)) QVMedia::removeCurrentlyPlayingSoundBundle(bundle);
    return bundle;
}
}  // namespace

std::shared_ptr<QVSoundBundle> QVMedia::playSound(const std::string& fileName) { return startEffect(fileName, std::nullopt); }

std::shared_ptr<QVSoundBundle> QVMedia::playSoundWithVolume(const std::string& fileName, float factor) {
    return startEffect(fileName, factor);
}

void QVMedia::playFrameworkFriendlySound(const std::string& fileName) { playSound(fileName); }

std::shared_ptr<QVSoundBundle> QVMedia::playLoopSound(const std::string& fileName) {
    checkSoundSettings();
    auto sound = soundFromName(fileName);
    if (!sound) return nullptr;
    // Made before the bundle, so a failure here leaves nothing in the table to undo.
    auto channel = sound->createChannel();
    if (!channel) return nullptr;
    auto bundle = soundBundleWithSound(sound);
    bundle->loopChannels().insert(channel);
    addCurrentlyPlayingSoundBundle(bundle, fileName);
    // Set before play(), so the channel is a loop from its start.
    channel->setLoop(true);
    channel->play();
    bundle->updateVolume();
    state().looped[fileName] = channel;
    platform::logInfo("Sound loop %s: %s", fileName.c_str(), channel->isPlaying() ? "playing" : "silent");
    return bundle;
}

std::shared_ptr<QVSoundBundle> QVMedia::playMusic(const std::string& fileName) {
    auto& s = state();
    // A waiting theme restart is dropped first, or it would later start over this track. This
    // holds even if the new file cannot be found; then no music is pending.
    s.musicTimer.cancel();
    s.musicTimer = {};
    checkSoundSettings();
    auto sound = soundFromName(fileName);
    if (!sound) return nullptr;
    auto bundle = soundBundleWithMusic(sound);
    addCurrentlyPlayingSoundBundle(bundle, fileName);
    sound->play();
    bundle->updateVolume();
    const auto& channels = sound->playingChannels();
    // Used for the log line only; a silent track still returns its bundle.
    const bool playing = std::any_of(channels.begin(), channels.end(), [](const auto& c) { return c->isPlaying(); });
    platform::logInfo("Music %s: %s", fileName.c_str(), playing ? "playing" : "silent");
    return bundle;
}

void QVMedia::addCurrentlyPlayingSoundBundle(const std::shared_ptr<QVSoundBundle>& bundle, const std::string& name) {
    state().playing[name].push_back(bundle);
}

// Searches under all names, since the caller need not know the one it was recorded under. A bundle
// that is not there changes nothing.
void QVMedia::removeCurrentlyPlayingSoundBundle(const std::shared_ptr<QVSoundBundle>& bundle) {
    auto& playing = state().playing;
    for (auto it = playing.begin(); it != playing.end();) {
        std::erase(it->second, bundle);
        // erase() gives the next entry, so the iterator stays valid while names are removed.
        it = it->second.empty() ? playing.erase(it) : std::next(it);
    }
}

// Counts loops and music recorded under the name as well as effects.
int QVMedia::nCurrentlyPlayingSoundsForName(const std::string& name) {
    const auto& playing = state().playing;
    auto it = playing.find(name);
    return it == playing.end() ? 0 : static_cast<int>(it->second.size());
}

void QVMedia::checkSoundSettings() {
    auto& s = state();
    // The stored settings are read once. A later change takes effect through enableSound() and
    // enableMusic(), which do not store it themselves.
    if (s.settingsRead) return;
    s.settingsRead = true;
    auto& defaults = platform::UserDefaults::standard();
    for (const auto& [key, enable] : {std::pair{kSoundEnabledKey, &QVMedia::enableSound},
                                      std::pair{kMusicEnabledKey, &QVMedia::enableMusic}}) {
        // Tells a missing key from a stored false; a missing one is written as true, so both kinds
        // start switched on.
        if (defaults.objectForKey(key)) {
            enable(defaults.boolForKey(key));
        } else {
            defaults.setBool(key, true);
            enable(true);
        }
    }
    platform::logInfo("Sound settings: effects %s, music %s", s.soundVolume > 0 ? "on" : "off", s.musicVolume > 0 ? "on" : "off");
}

void QVMedia::enableSound(bool enabled) {
    state().soundVolume = enabled ? 1.0f : 0.0f;
    updateSoundVolume();
}

void QVMedia::enableMusic(bool enabled) {
    // Music at full setting plays at three quarters of the level of effects.
    state().musicVolume = enabled ? 0.75f : 0.0f;
    updateMusicVolume();
}

namespace {
void updateEveryBundle(float volume, const char* type) {
    // A copy: a bundle's volume change runs no callbacks, but stays safe if one ever does.
    const auto playing = state().playing;
    for (const auto& [name, bundles] : playing)
        for (const auto& bundle : bundles) bundle->setVolumeIfSoundType(volume, type);
}
}  // namespace

void QVMedia::updateSoundVolume() { updateEveryBundle(state().soundVolume, "sound"); }
void QVMedia::updateMusicVolume() { updateEveryBundle(state().musicVolume, "music"); }
float QVMedia::soundVolume() { return state().soundVolume; }
float QVMedia::musicVolume() { return state().musicVolume; }

void QVMedia::removeSound(const SPSound& sound) {
    auto& s = state();
    std::shared_ptr<QVSoundBundle> found;
    for (const auto& [name, bundles] : s.playing) {
        for (const auto& bundle : bundles)
            if (bundle->sound().get() == &sound) {
                found = bundle;
                break;
            }
        if (found) break;
    }
    if (!found) return;
    if (found->volumeModifiers().count("music")) {
        s.musicTimer.cancel();
        // Whichever track ended, the theme follows: after 30 seconds with music on, without a wait
        // at volume 0 with music off. Cancelling first keeps it to one timer.
        s.musicTimer = platform::MainLoop::main().after(s.musicVolume > 0 ? 30.0 : 0.0, [] { tickMusicWaitTimer(); });
    }
    // The local pointer keeps the bundle alive while the table lets go of it.
    removeCurrentlyPlayingSoundBundle(found);
}

void QVMedia::tickMusicWaitTimer() { playMusic(kThemeMusic); }

// The reference to the preloaded map is good only until releaseSound() or resetForTesting().
const std::map<std::string, std::shared_ptr<SPSound>>& QVMedia::preloadedSounds() {
    return state().preloaded ? *state().preloaded : emptySounds();
}

// Gives null for a name that was never looped.
std::shared_ptr<SPSoundChannel> QVMedia::loopedChannel(const std::string& name) {
    auto it = state().looped.find(name);
    return it == state().looped.end() ? nullptr : it->second;
}

bool QVMedia::musicRestartPending() { return state().musicTimer.isActive(); }

void QVMedia::resetForTesting() {
    auto& s = state();
    s.musicTimer.cancel();
    // Loops have to be stopped here, before the table that finds them is cleared.
    for (const auto& [name, channel] : s.looped) channel->stop();
    s.looped.clear();
    s.playing.clear();
    s.preloaded.reset();
    // Makes the next play read the stored settings again, which also brings the volumes back from
    // 0.
    s.settingsRead = false;
    s.soundVolume = s.musicVolume = 0;
    s.reportedSilent.clear();
    SPAudioEngine::stop();
}
