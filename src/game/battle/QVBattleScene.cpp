/*
 * Turns the scene parameters into a running battle view, passes it the report and, as its
 * delegate, broadcasts the end of the replay.
 */
#include "game/battle/QVBattleScene.h"

#include "game/model/QVBattleReport.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVEvent.h"

PLATFORM_CLASS_IMPL(QVBattleScene, QVScene)

void QVBattleScene::initWithWidth(float width, float height, const platform::Value& parameters) {
    QVScene::initWithWidth(width, height, parameters);
    // Sent before the view exists, so a listener that asks for battleView() here gets null.
    QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create(kBeginsEvent));
    // Only the key's presence counts: "isometric" set to false still selects the isometric layout.
    const std::int32_t orientation = parameters.find("isometric") ? QVBattleView::kIsometric : QVBattleView::kHorizontal;
    battleView_ = QVBattleView::initWithWidth(width, height, orientation);
    battleView_->setDelegate(sharedAs<QVBattleScene>());
    addChild(battleView_);
    std::shared_ptr<QVBattleReport> report;
    if (const platform::Value* r = parameters.find("report"); r && r->isObject())
        report = std::dynamic_pointer_cast<QVBattleReport>(r->object());
    battleView_->startBattleWithBattleReport(std::move(report));
}

void QVBattleScene::battleSimulationDone() { QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create(kDoneEvent)); }
