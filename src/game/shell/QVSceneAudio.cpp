/*
 * Keeps the installed scene audio in a function-local static, built on first use and empty until
 * setShared.
 */
#include "game/shell/QVSceneAudio.h"

namespace {
std::shared_ptr<QVSceneAudio>& sharedAudio() {
    static std::shared_ptr<QVSceneAudio> audio;
    return audio;
}
}  // namespace

std::shared_ptr<QVSceneAudio> QVSceneAudio::shared() { return sharedAudio(); }
void QVSceneAudio::setShared(std::shared_ptr<QVSceneAudio> audio) { sharedAudio() = std::move(audio); }
