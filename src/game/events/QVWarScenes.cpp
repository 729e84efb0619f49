#include "game/events/QVWarScenes.h"

#include "game/events/QVWorldDominationScene.h"
#include "game/session/QVGameCommon.h"
#include "kit/ui/XKDialog.h"

namespace {
void dismissAllDialogs() { XKDialogManager::sharedDialogManager()->dismissAllDialogs(); }
}  // namespace

void qvShowWorldDominationScene() {
    dismissAllDialogs();
    if (const auto game = QVGameCommon::sharedInstance()) game->switchScene(QVSceneClass::of<QVWorldDominationScene>());
}

void qvShowGameScene() {
    dismissAllDialogs();
    const auto game = QVGameCommon::sharedInstance();
    const QVSceneClass map = QVWorldDominationScene::gameSceneClass();
    if (game && map) game->switchScene(map);
}

bool qvInWorldDominationScene() {
    const auto game = QVGameCommon::sharedInstance();
    return game && qvSceneIs<QVWorldDominationScene>(game->currentScene());
}
