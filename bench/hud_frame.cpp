// One frame of the world-map HUD with nothing changed: the frame event runs the HUD chain's
// per-frame update (labels, arrows, column, countdowns) and the radar's, then the view tree lays
// out. The HUD is the bundle's own configuration on a 960 x 640 window. Counter: the labels drawn
// again after the measured frames (it must stay 0: an unchanged HUD rasterises nothing).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchSources.h"
#include "game/core/QVUtilsCommon.h"
#include "game/hud/QVHUD.h"
#include "game/hud/QVHUDClasses.h"
#include "game/hud/QVHUDPanels.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVWorld.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/gl/GLContext.h"
#include "platform/ui/Window.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {

constexpr int kWidth = 960, kHeight = 640;

// A label that counts its rasterisations.
class CountingLabel : public XKLabel {
    PLATFORM_CLASS(CountingLabel)
public:
    static std::shared_ptr<CountingLabel> create() { return make<CountingLabel>(); }
    using XKLabel::XKLabel;
    void drawRect(platform::ui::BitmapContext& context, const platform::Rect& rect) override {
        ++draws;
        XKLabel::drawRect(context, rect);
    }
    static inline long draws = 0;
};
PLATFORM_CLASS_IMPL(CountingLabel, XKLabel)

class BenchPlayer : public QVPlayerCommon {
public:
    static std::shared_ptr<BenchPlayer> create() {
        auto p = std::shared_ptr<BenchPlayer>(new BenchPlayer());
        for (int t : {1, 2, 5, 6}) {
            p->baseResourceAmounts_[t] = 1000.0f * t;
            p->resourceCap_[t] = 100000;
        }
        p->baseResourceTime_ = clientNow();
        return p;
    }
};

std::string hudConfigurations(const std::string& bundled) {
    std::string text = bundled;
    // Every label of the HUD counts its rasterisations.
    for (std::size_t at = 0; (at = text.find("\"XKLabel\"", at)) != std::string::npos;) text.replace(at, 9, "\"CountingLabel\"");
    return text;
}

void hudFrame(benchmark::State& state) {
    qvRegisterHUDClasses();
    platform::ClassRegistry::shared().registerClass(CountingLabel::staticClassInfo());
    const auto bundled = qvBenchSourceText("bundle/UIConfigurations/HUD.json");
    if (!bundled) {
        state.SkipWithError("bundle/UIConfigurations/HUD.json missing");
        return;
    }
    auto index = XKConfigurationIndex::createEmpty();
    index->loadConfigurationsFromData(hudConfigurations(*bundled));
    XKConfigurationIndex::setSharedIndex(index);
    auto player = BenchPlayer::create();
    QVPlayerCommon::setLocalPlayerCommon(player);
    auto world = QVWorld::create();
    world->radius = 300;
    player->setWorldCommon(world);
    QVUtilsCommon::Hooks hooks;
    hooks.gold = [] { return 250; };
    QVUtilsCommon::setHooks(hooks);

    auto window = platform::ui::Window::create({kWidth, kHeight}, 1);
    auto hud = QVHUDViewController::create();
    hud->view()->setFrame({0, 0, kWidth, kHeight});
    window->addSubview(hud->view());
    hud->bookmarksMenuOpened();  // the radar follows the camera every frame
    auto& bus = QVBroadcaster::sharedInstance();
    const auto event = QVMsgPreRenderEvent::initWithSeconds(1.0 / 30);
    bus.dispatchEvent(event);
    window->layoutIfNeeded();
    auto context = platform::gl::GLContext::createHeadless(kWidth, kHeight);
    if (context) {
        context->makeCurrent();
        window->draw(*context);  // the first frame rasterises every label
    }
    const long before = CountingLabel::draws;
    for (auto _ : state) {
        bus.dispatchEvent(event);
        window->layoutIfNeeded();
    }
    if (context) window->draw(*context);
    state.counters["label_redraws"] = static_cast<double>(CountingLabel::draws - before);
    if (!context) state.counters["label_redraws"] = -1;  // nothing could be drawn here

    QVUtilsCommon::setHooks({});
    QVPlayerCommon::setLocalPlayerCommon({});
    XKConfigurationIndex::setSharedIndex(nullptr);
}
BENCHMARK(hudFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
