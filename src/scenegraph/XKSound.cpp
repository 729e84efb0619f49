/*
 * Holds one audio player for a named sound and passes the playback calls and settings on to it.
 * Setting the name replaces the player; while there is none, calls do nothing and the getters
 * return 0.
 */
#include "scenegraph/XKSound.h"

#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "scenegraph/SPAudioEngine.h"

PLATFORM_CLASS_IMPL(XKSound, platform::Object)

XKSound::~XKSound() {
    if (player_) player_->stop();
}

void XKSound::setName(const std::string& name) {
    // Setting the current name again neither restarts the sound nor retries a load that failed.
    if (name == name_) return;
    name_ = name;
    if (player_) player_->stop();
    player_.reset();
    // Errors are ignored: without a player the sound stays silent.
    if (auto path = platform::Bundle::main().pathForResource(name, "mp3")) {
        SPAudioEngine::start();
        player_ = platform::AudioPlayer::createWithContentsOfFile(path->string());
    }
}

void XKSound::play() {
    if (player_) player_->play();
}
void XKSound::pause() {
    if (player_) player_->pause();
}
void XKSound::stop() {
    if (player_) player_->stop();
}
void XKSound::prepareToPlay() {
    if (player_) player_->prepareToPlay();
}
void XKSound::playAtTime(double seconds) {
    // The player takes a time on its own device clock, so the delay is added to that clock's
    // reading: at 12.0, a delay of 0.5 gives 12.5.
    if (player_) player_->playAtTime(player_->deviceCurrentTime() + seconds);
}
float XKSound::volume() const { return player_ ? player_->volume() : 0; }
void XKSound::setVolume(float volume) {
    if (player_) player_->setVolume(volume);
}
float XKSound::rate() const { return player_ ? player_->rate() : 0; }
void XKSound::setRate(float rate) {
    if (player_) player_->setRate(rate);
}
float XKSound::pan() const { return player_ ? player_->pan() : 0; }
void XKSound::setPan(float pan) {
    if (player_) player_->setPan(pan);
}
