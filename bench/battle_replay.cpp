// The battle replay of the development server's report 42 (twenty stacks, ten unit types a side)
// on a 1024 x 768 headless surface, one frame every 1/30 s from the first turn to the end, render
// included. Counters: median, 95th percentile and worst frame, and draw calls per frame. The
// atlases load while the battlefield is built, before the measured frames.
#include <benchmark/benchmark.h>
#include <GLES/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchSources.h"
#include "HeadlessStage.h"
#include "game/battle/QVBattle.h"
#include "game/battle/QVBattleSimInput.h"
#include "game/battle/QVBattleView.h"
#include "game/core/QVShellEvents.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/map/QVCamera.h"
#include "game/model/QVBattleReport.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr double kFrame = 1.0 / 30;

std::string readText(const char* relative) { return qvBenchSourceText(relative).value_or(std::string()); }

// Report 42 with the fixture game data's rows and the log-in reply's battle properties.
std::shared_ptr<QVBattle> report42(std::string& error) {
    const auto reports = nlohmann::json::parse(readText("tools/devserver/fixtures/commands/battles.battle.get_battle_reports.json"), nullptr, false);
    const auto load = nlohmann::json::parse(readText("tools/devserver/fixtures/commands/start.game.load.json"), nullptr, false);
    const auto rows = nlohmann::json::parse(readText("tools/battlesim/fixtures/unit_rows.json"), nullptr, false);
    nlohmann::json input = {{"unit_rows", rows}, {"local_player_id", "1001"}, {"tutorial_complete", true}};
    if (reports.is_object())
        for (const auto& r : reports["battle_reports"])
            if (r["id"] == 42) input["report"] = r;
    input["shared_game_properties"] = load.is_object() ? load["shared_game_properties"] : nlohmann::json::object();
    input["shared_game_properties"].erase("_explicitType");
    auto in = QVBattleSimInput::read(input.dump(), &error);
    if (!in) return nullptr;
    // The replay's own tuning from the same reply.
    const auto& p = load["shared_game_properties"];
    in->properties->battleAnimTurnTime = p.value("battle_anim_turn_time", 1.0);
    in->properties->postBattleTime = p.value("post_battle_time", 2.0);
    // The unit views find their art by the rows' cache keys.
    std::vector<std::shared_ptr<XKStaticObject>> statics;
    const char* keys[] = {"rifleman", "sniper", "tank", "scout_car", "grenadier", "machine_gunner", "mortar_team", "armoured_car", "artillery", "rocket_truck"};
    for (int id = 1; id <= 10; ++id) {
        auto row = QVUnitStaticObject::create();
        row->objectID = id;
        row->baseCacheKey = keys[id - 1];
        statics.push_back(row);
    }
    XKStaticObject::setAllObjects(QVUnitStaticObject::staticClassInfo(), statics);
    auto battle = in->makeBattle();
    battle->run();
    return battle;
}

void BM_BattleReplay(benchmark::State& state) {
    auto headless = qvbench::makeHeadlessStage(state, kWidth, kHeight);
    if (!headless) return;
    std::string error;
    auto battle = report42(error);
    if (!battle) {
        state.SkipWithError(("report 42: " + error).c_str());
        return;
    }
    auto camera = QVCamera::initWithScreenWidth(kWidth, kHeight);
    camera->activate();
    SPView& view = *headless->view;
    std::vector<double> frames;
    double draws = 0;
    int turnsShown = 0;
    for (auto _ : state) {
        auto battleView = QVBattleView::initWithWidth(kWidth, kHeight, QVBattleView::kHorizontal);
        headless->stage->addChild(battleView);
        battleView->startBattleWithRunBattle(battle->report(), battle);
        // The intro is not measured: the field is built and its atlases loaded there.
        while (battleView->state() == QVBattleView::kIntro) {
            QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPrePreRenderEvent::initWithSeconds(kFrame));
            view.renderStage();
        }
        while (battleView->state() != QVBattleView::kDone) {
            const double t0 = qvbench::seconds();
            QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPrePreRenderEvent::initWithSeconds(kFrame));
            QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(kFrame));
            view.renderStage();
            glFinish();
            frames.push_back(qvbench::seconds() - t0);
            draws += view.lastFrameStats().drawCalls;
        }
        turnsShown = battleView->currentTurn();
        battleView->removeFromParent();
    }
    if (frames.empty()) return;
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))]; };
    state.counters["frames"] = static_cast<double>(frames.size()) / static_cast<double>(state.iterations());
    state.counters["turns"] = turnsShown - 1;
    state.counters["p50_ms"] = at(0.5) * 1e3;
    state.counters["p95_ms"] = at(0.95) * 1e3;
    state.counters["max_ms"] = sorted.back() * 1e3;
    state.counters["within_33ms"] = static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double f) { return f <= 1.0 / 30; })) /
                                    static_cast<double>(frames.size());
    state.counters["draw_calls"] = draws / static_cast<double>(frames.size());
    XKStaticObject::setAllObjects(QVUnitStaticObject::staticClassInfo(), {});
    QVCamera::setActiveCamera(nullptr);
}

}  // namespace

BENCHMARK(BM_BattleReplay)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
