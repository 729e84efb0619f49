/*
 * Answers sign-in attempts from one stored player: both handler forms take the result of
 * attemptError() and post it to the main loop, and an empty handler is ignored. Banners are logged
 * and also kept in a list until reset() empties it.
 */
#include "platform/GameCenter.h"

#include "platform/Log.h"
#include "platform/MainLoop.h"

namespace platform {

GameCenter& GameCenter::shared() {
    static GameCenter center;
    return center;
}

std::optional<Error> GameCenter::attemptError() const {
    if (player_.authenticated) return std::nullopt;
    return Error::withDescription(kErrorDomain, kErrorNotAvailable, "The requested operation is not available on this platform.");
}

void GameCenter::setAuthenticateHandler(AuthenticateHandler handler) {
    if (!handler) return;
    // Worked out before posting, so a later setLocalPlayer() does not change this attempt's
    // answer.
    auto error = attemptError();
    MainLoop::main().post([handler = std::move(handler), error] { handler(nullptr, error); });
}

void GameCenter::authenticateWithCompletionHandler(CompletionHandler handler) {
    if (!handler) return;
    auto error = attemptError();
    MainLoop::main().post([handler = std::move(handler), error] { handler(error); });
}

void GameCenter::showNotificationBanner(const std::string& title, const std::string& message) {
    logInfo("banner: %s: %s", title.c_str(), message.c_str());
    banners_.emplace_back(title, message);
}

void GameCenter::reset() {
    player_ = {};
    banners_.clear();
}

}  // namespace platform
