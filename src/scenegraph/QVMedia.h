#pragma once
// The media facade: textures and images by name (aliases, then the unloadable atlases, then single
// image files), and every sound of the game: one-shot effects, looped sounds and the theme music,
// each playback wrapped in a QVSoundBundle whose volume modifiers follow the player's settings.
// Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "scenegraph/SPSound.h"

class SPImage;
class SPTexture;
class QVSoundBundle;

class QVMedia {
public:
    // The bundle's fade-in theme, restarted after each ending.
    static constexpr const char* kThemeMusic = "theme_fadein.aifc";
    static constexpr const char* kSoundEnabledKey = "settings_sound_enabled";
    static constexpr const char* kMusicEnabledKey = "settings_music_enabled";

    // The texture of that name, or none (logged).
    static std::shared_ptr<SPTexture> textureNamed(const std::string& name);
    // A new image of textureNamed(name), or none (logged).
    static std::shared_ptr<SPImage> imageWithTextureNamed(const std::string& name);
    // Empties the cache of textures loaded from single files.
    static void clearTextureCacheForTesting();

    // Once: starts the engine (ambient), registers the facade as the UI's audio class and
    // preloads every ".caf" file of the bundle.
    static void initSound();
    // Forgets the preloaded sounds and stops the engine.
    static void releaseSound();

    // A one-shot effect by file name with its extension; none when it does not exist (logged).
    static std::shared_ptr<QVSoundBundle> playSound(const std::string& fileName);
    // The same at a factor of the sound volume; the other playing bundles are left as they are.
    static std::shared_ptr<QVSoundBundle> playSoundWithVolume(const std::string& fileName, float factor);
    // An endless loop (nothing stops it); none when the sound does not exist (logged).
    static std::shared_ptr<QVSoundBundle> playLoopSound(const std::string& fileName);
    // The music at the music volume, restarted by removeSound when it ends.
    static std::shared_ptr<QVSoundBundle> playMusic(const std::string& fileName);
    // playSound, result dropped: the UI's audio-class operation.
    static void playFrameworkFriendlySound(const std::string& fileName);

    // A new, not yet played channel of that sound.
    static std::shared_ptr<SPSoundChannel> soundChannel(const std::string& fileName);
    // The preloaded sound, else one loaded from the bundle, else none (logged).
    static std::shared_ptr<SPSound> soundFromName(const std::string& fileName);
    static std::shared_ptr<QVSoundBundle> soundBundleWithSound(const std::shared_ptr<SPSound>& sound);
    static std::shared_ptr<QVSoundBundle> soundBundleWithMusic(const std::shared_ptr<SPSound>& sound);
    // A new channel of the sound, followed by the sound until it completes.
    static std::shared_ptr<SPSoundChannel> channelFromSoundBundle(const std::shared_ptr<QVSoundBundle>& bundle,
                                                                  const std::shared_ptr<SPSound>& sound);

    static void addCurrentlyPlayingSoundBundle(const std::shared_ptr<QVSoundBundle>& bundle, const std::string& name);
    static void removeCurrentlyPlayingSoundBundle(const std::shared_ptr<QVSoundBundle>& bundle);
    // Bundles playing under that name.
    static int nCurrentlyPlayingSoundsForName(const std::string& name);

    // Reads the two settings keys once per process (absent keys are stored as on).
    static void checkSoundSettings();
    static void enableSound(bool enabled);
    static void enableMusic(bool enabled);
    static void updateSoundVolume();
    static void updateMusicVolume();
    static float soundVolume();
    static float musicVolume();

    // A playback of the sound completed.
    static void removeSound(const SPSound& sound);
    // Restarts the theme music.
    static void tickMusicWaitTimer();

    // What the facade holds (for tests and the debug menu).
    static const std::map<std::string, std::shared_ptr<SPSound>>& preloadedSounds();
    static std::shared_ptr<SPSoundChannel> loopedChannel(const std::string& name);
    static bool musicRestartPending();
    // Releases sound and forgets the settings and every playback.
    static void resetForTesting();
};
