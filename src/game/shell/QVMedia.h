#pragma once
// The media facade as the shell uses it: the sound switches, looped sounds, music and one-shot
// effects. No audio engine runs yet: the facade keeps the switches and the last requests and logs
// what would play, so callers and tests see one place for sound.
#include <string>
#include <vector>

class QVMedia {
public:
    // Starts the audio engine and registers the facade as the sound player of the utilities.
    static void initSound();
    static void enableMusic(bool enabled);
    static void enableSound(bool enabled);
    static bool musicEnabled();
    static bool soundEnabled();
    static void playLoopSound(const std::string& fileName);
    static void playMusic(const std::string& fileName);
    // One sound effect by file name with its extension.
    static void playFrameworkFriendlySound(const std::string& fileName);
    // What was asked to play, oldest first (the last 64).
    static std::vector<std::string> recentSounds();
    static void resetForTesting();
};
