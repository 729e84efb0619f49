#pragma once
// The media facade: textures and images by name (aliases, then the unloadable atlases, then single
// image files), and the sound switches, looped sounds, music and one-shot effects. No audio engine
// runs yet: the facade keeps the switches and the last requests and logs what would play, so
// callers and tests see one place for sound.
#include <memory>
#include <string>
#include <vector>

class SPImage;
class SPTexture;

class QVMedia {
public:
    // The texture of that name, or none (logged).
    static std::shared_ptr<SPTexture> textureNamed(const std::string& name);
    // A new image of textureNamed(name), or none (logged).
    static std::shared_ptr<SPImage> imageWithTextureNamed(const std::string& name);
    // Empties the cache of textures loaded from single files.
    static void clearTextureCacheForTesting();

    // Registers the facade as the UI's audio class (QVAbstractAudio).
    static void initSound();
    static void enableMusic(bool enabled);
    static void enableSound(bool enabled);
    static bool musicEnabled();
    static bool soundEnabled();
    static void playLoopSound(const std::string& fileName);
    static void playMusic(const std::string& fileName);
    // One sound effect by file name with its extension.
    static void playFrameworkFriendlySound(const std::string& fileName);
    // One sound effect at a factor of the sound volume.
    static void playSoundWithVolume(const std::string& fileName, float factor);
    // Playbacks of that name still running; none run without an audio engine.
    static int nCurrentlyPlayingSoundsForName(const std::string& fileName);
    // What was asked to play, oldest first (the last 64).
    static std::vector<std::string> recentSounds();
    static void resetForTesting();
};
