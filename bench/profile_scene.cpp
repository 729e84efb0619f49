// The performance scene run by the whole client: a development server, a log-in, the test armed in
// the user defaults as the debug menu arms it, then one pass of its 24 steps (101 s) headless on
// the tablet in real time. Each step is reported as a benchmark of its own, with the step's figures
// as counters: frame rate (average, minimum, maximum), the frame's advance, render and present
// times at p50 and p99 in ms, draw calls per frame (median, maximum) and resident memory at its end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ClientRun.h"
#include "game/devtools/QVProfileScene.h"
#include "game/shell/QVGame.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/gl/GLContext.h"
#include "platform/Window.h"
#include "support/DevServerProcess.h"
#include "support/TempDir.h"

namespace {

// A pass takes 101 s after the log-in; a run that has not finished by then is stuck.
constexpr double kGiveUpSeconds = 600;

std::vector<QVTestScene::StepFigures> g_figures;
std::string g_error, g_renderer, g_report;

void runOnePass() {
    qvtest::DevServerProcess server;
    if (!server.running()) {
        g_error = "the development server did not start: " + server.error();
        return;
    }
    qvtest::TempDir temp;
    ::setenv("QV_STATE_DIR", (temp / "state").c_str(), 1);
    ::setenv("SKIP_SERVER_SELECTOR", "YES", 1);
    ::setenv("SKIP_LOGIN_POPUPS", "YES", 1);

    // Armed in the client's own user defaults before it starts, as the debug menu's button does.
    const std::string dataDir = (temp / "data").string();
    platform::Paths::setDataDir(dataDir);
    platform::Paths::ensureDir(platform::Paths::dataDir());
    platform::UserDefaults::resetStandard();
    QVProfileScene::startPerformanceTestOnNextStartup();
    platform::UserDefaults::resetStandard();

    const std::vector<std::string> args = {"bench_profile_scene", "--headless", "--device", "tablet", "--scale", "1",
                                           "--server", server.baseUrl(), "--data-dir", dataDir};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const auto started = std::chrono::steady_clock::now();
    QVClientRunHooks hooks;
    hooks.frame = [&](platform::Window& window, long) {
        if (g_renderer.empty()) g_renderer = window.context().rendererString() + " (" + window.context().versionString() + ")";
        const auto game = QVGame::sharedInstance();
        const auto scene = game ? std::dynamic_pointer_cast<QVTestScene>(game->currentScene()) : nullptr;
        if (scene && scene->finished()) {
            g_figures = scene->figures();
            g_report = scene->log();
            return true;
        }
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() > kGiveUpSeconds) {
            g_error = scene ? "the performance scene did not finish in time" : "the performance scene never started";
            return true;
        }
        return false;
    };
    const int rc = qvRunClient(static_cast<int>(args.size()), argv.data(), hooks);
    if (rc != 0 && g_error.empty()) g_error = "the client ended with status " + std::to_string(rc);
}

void step(benchmark::State& state, std::size_t index) {
    const QVTestScene::StepFigures& f = g_figures[index];
    // The figures come from the client's pass; the loop itself measures nothing.
    for (auto _ : state) benchmark::DoNotOptimize(f.frames);
    state.counters["frames"] = static_cast<double>(f.frames);
    state.counters["fps_avg"] = f.averageFPS;
    state.counters["fps_min"] = f.minFPS;
    state.counters["fps_max"] = f.maxFPS;
    state.counters["advance_p50_ms"] = f.advanceP50;
    state.counters["advance_p99_ms"] = f.advanceP99;
    state.counters["render_p50_ms"] = f.renderP50;
    state.counters["render_p99_ms"] = f.renderP99;
    state.counters["present_p50_ms"] = f.presentP50;
    state.counters["present_p99_ms"] = f.presentP99;
    state.counters["draws_median"] = f.drawCallsMedian;
    state.counters["draws_max"] = f.drawCallsMax;
    state.counters["resident_MB"] = f.residentMB;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    runOnePass();
    if (!g_error.empty() || g_figures.empty()) {
        std::fprintf(stderr, "profile_scene: %s\n", g_error.empty() ? "no figures" : g_error.c_str());
        return 1;
    }
    // The scene's own report, as the client logs it.
    std::fprintf(stderr, "%s\n", g_report.c_str());
    benchmark::AddCustomContext("gl_renderer", g_renderer);
    for (std::size_t i = 0; i < g_figures.size(); ++i) {
        std::string name = g_figures[i].name;
        for (char& c : name)
            if (c == ' ') c = '_';
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%02zu_", i);
        benchmark::RegisterBenchmark(("ProfileScene/" + std::string(prefix) + name).c_str(), step, i)->Iterations(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
