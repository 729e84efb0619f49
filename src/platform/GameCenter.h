#pragma once
// The game-centre service. Linux has none: the local player stays unauthenticated and every
// sign-in reports "not available", unless a test puts in a signed-in player. Banners are written
// to the log. Main thread only; handlers are called on the main loop, never inside the call.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Error.h"
#include "platform/Object.h"

namespace platform {

struct GameCenterLocalPlayer {
    std::string playerID;
    std::string alias;
    bool authenticated = false;
};

class GameCenter {
public:
    static constexpr const char* kErrorDomain = "GameCenterErrorDomain";
    static constexpr int kErrorNotAvailable = 3;

    // The sign-in screen (null: none to show) and the error of the attempt.
    using AuthenticateHandler = std::function<void(std::shared_ptr<Object> signInViewController, std::optional<Error> error)>;
    using CompletionHandler = std::function<void(std::optional<Error> error)>;

    static GameCenter& shared();

    const GameCenterLocalPlayer& localPlayer() const { return player_; }
    // What a sign-in would give (tests); the default player is not authenticated.
    void setLocalPlayer(GameCenterLocalPlayer player) { player_ = std::move(player); }

    // The newer form: the handler runs once per sign-in attempt.
    void setAuthenticateHandler(AuthenticateHandler handler);
    // The older form.
    void authenticateWithCompletionHandler(CompletionHandler handler);

    // A banner over the game: written to the log here.
    void showNotificationBanner(const std::string& title, const std::string& message);
    const std::vector<std::pair<std::string, std::string>>& shownBanners() const { return banners_; }

    // Back to the unauthenticated player and no banners (tests).
    void reset();

private:
    std::optional<Error> attemptError() const;

    GameCenterLocalPlayer player_;
    std::vector<std::pair<std::string, std::string>> banners_;
};

}  // namespace platform
