#pragma once
// A game object for stage and scene tests: the two overlay layers the stage clears, and a count
// of the game steps the stage runs. Installed as the shared game object for the fixture's life.
#include <memory>
#include <vector>

#include "game/session/QVGameCommon.h"
#include "game/shell/QVGameView.h"
#include "game/ui/QVOverlayView.h"
#include "platform/Device.h"

namespace qvtest {

class StageTestGame : public QVGameCommon {
public:
    StageTestGame() {
        overlayView_ = QVOverlayView::create({0, 0, 480, 320});
        alertOverlayView_ = QVOverlayView::create({0, 0, 480, 320});
    }
    void advanceTime(double seconds) override {
        steps.push_back(seconds);
        scenesAtStep.push_back(stage ? stage->currentScene() : nullptr);
    }
    std::vector<double> steps;
    std::vector<std::shared_ptr<QVScene>> scenesAtStep;
    QVGameView* stage = nullptr;
};

class StageFixtureBase {
protected:
    explicit StageFixtureBase(platform::Device device = platform::Device(platform::DeviceKind::Phone, 1))
        : previousDevice_(platform::Device::current()) {
        platform::Device::setCurrent(device);
        QVGameCommon::setSharedInstance(game);
    }
    ~StageFixtureBase() {
        QVGameCommon::setSharedInstance(nullptr);
        platform::Device::setCurrent(previousDevice_);
    }
    std::shared_ptr<QVGameView> makeStage(platform::InterfaceOrientation o = platform::InterfaceOrientation::LandscapeRight) {
        const auto screen = platform::Device::current().screenSize();
        auto stage = QVGameView::create(static_cast<float>(screen.width), static_cast<float>(screen.height), o);
        game->stage = stage.get();
        return stage;
    }

    std::shared_ptr<StageTestGame> game = std::make_shared<StageTestGame>();

private:
    platform::Device previousDevice_;
};

}  // namespace qvtest
