#pragma once
// Suspends the game object's periodic player and map synchronisation for as long as it lives;
// nested guards add up.
#include "game/session/QVGameCommon.h"

class QVSyncDisabler {
public:
    QVSyncDisabler() {
        if (auto game = QVGameCommon::sharedInstance()) {
            game->playerSyncDisablePush();
            game->mapSyncDisablePush();
            game_ = game;
        }
    }
    ~QVSyncDisabler() {
        // Pops on the game it pushed on, so a game replaced meanwhile is left alone.
        if (auto game = game_.lock()) {
            game->playerSyncDisablePop();
            game->mapSyncDisablePop();
        }
    }
    QVSyncDisabler(const QVSyncDisabler&) = delete;
    QVSyncDisabler& operator=(const QVSyncDisabler&) = delete;

private:
    std::weak_ptr<QVGameCommon> game_;
};
