#pragma once
// The scene of a battle replay: one battle view over the report given as "report" (the
// horizontal layout unless "isometric" is given); it announces the replay's start and end.
#include <memory>

#include "game/battle/QVBattleView.h"
#include "game/session/QVScene.h"

class QVBattleScene : public QVScene, public QVBattleViewDelegate {
    PLATFORM_CLASS(QVBattleScene)
public:
    static constexpr const char* kBeginsEvent = "BATTLE_ANIMATION_BEGINS";
    static constexpr const char* kDoneEvent = "BATTLE_ANIMATION_DONE";

    void initWithWidth(float width, float height, const platform::Value& parameters) override;
    void battleSimulationDone() override;

    const std::shared_ptr<QVBattleView>& battleView() const { return battleView_; }

private:
    std::shared_ptr<QVBattleView> battleView_;
};
