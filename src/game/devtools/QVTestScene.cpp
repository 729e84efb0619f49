/*
 * Runs a chain of timed steps and measures the frames drawn during each. Setup writes a launch
 * entry, lets the subclass add its steps and starts the first; from then on a timer calls
 * nextStep, which reports the step that ended and starts the following one. Meanwhile onPreRender
 * gathers frame times and cost samples into counters that printStats turns into one report entry
 * and then clears. Steps must therefore be added before nextStep runs out of them, and an entry
 * covers just what came in since the previous one.
 */
#include "game/devtools/QVTestScene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "game/core/QVGitEmbed.h"
#include "game/core/QVUtilsCommon.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/SPStage.h"
#include "scenegraph/SPView.h"

PLATFORM_CLASS_IMPL(QVTestScene, QVScene)

namespace {

// Taken while the program's statics are set up, so the first report entry tells how long the
// launch took up to the scene.
const std::chrono::steady_clock::time_point g_processStart = std::chrono::steady_clock::now();
// Shared by all test scenes of the process, so the load time is written once, in the first entry
// of the first scene.
bool g_loadTimeReported = false;

// The attribute makes the compiler check the arguments against the format string, as it does for
// printf.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    if (n < 0) return {};
    // vsnprintf returns the length the whole text would have had, not what fitted: for a
    // 600-character result n is 600, and the string is cut to the 511 characters in the buffer.
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// The nearest-rank percentile of the values (0 when there are none).
template <class T>
T percentile(std::vector<T> values, double p) {
    if (values.empty()) return T{};
    std::sort(values.begin(), values.end());
    // For 10 values, p = 50 gives rank 5 and so index 4, and p = 99 gives ceil(9.9) = 10, the
    // largest. The clamp keeps p = 0 from reaching below the first value. Sorting works on the
    // by-value copy, so the caller's samples keep their order.
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace

double QVTestScene::secondsSinceProcessStart() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_processStart).count();
}

void QVTestScene::resetLoadTimeReportedForTesting() { g_loadTimeReported = false; }

// Returns a reference to the one process-wide source, so assigning to it replaces where every test
// scene gets its frame costs.
std::function<bool(const QVTestScene&, QVTestScene::FrameCost&)>& QVTestScene::frameCostSource() {
    static std::function<bool(const QVTestScene&, FrameCost&)> source = [](const QVTestScene& scene, FrameCost& cost) {
        // The scene graph's calls do not change the scene; they just are not marked const.
        auto* stage = const_cast<QVTestScene&>(scene).stage();
        SPView* view = stage ? stage->nativeView() : nullptr;
        // Without a stage or view there is nothing to measure; false tells onPreRender to record
        // no sample rather than zeros.
        if (!view) return false;
        const auto& s = view->lastFrameStats();
        cost = {s.advanceSeconds, s.renderSeconds, s.presentSeconds, s.drawCalls};
        return true;
    };
    return source;
}

QVTestScene::~QVTestScene() { stepTimer_.cancel(); }

void QVTestScene::initWithWidth(float width, float height, const platform::Value& parameters) {
    QVScene::initWithWidth(width, height, parameters);
    width_ = width;
    height_ = height;
    log_ = format("\n\nProfiling build %s\n", QVGitEmbed::latestGitCommitSHA().value_or("").c_str());
    // Comes before the steps are set up, so the launch gets an entry of its own and the first step
    // starts from cleared counters.
    printStats("Launch scene");
    profileSteps_.clear();
    stepNames_.clear();
    stepTimes_.clear();
    minFPS_ = -1;
    maxFPS_ = -1;
    populateSteps();
    nextStep();
    QVBroadcaster::sharedInstance().addEventListener(&QVTestScene::onPreRender, sharedAs<QVTestScene>(), QVMsgPreRenderEvent::kType);
}

// The three lists run in parallel: index i holds the block, name and duration of the same step, so
// they must grow together.
void QVTestScene::addStepNamed(const std::string& name, float seconds, std::function<void()> block) {
    profileSteps_.push_back(std::move(block));
    stepNames_.push_back(name);
    stepTimes_.push_back(seconds);
}

// While a step runs, currentStep_ is already one past it. With two steps, the first call reports
// nothing and starts step 0, the second reports stepNames_[0] and starts step 1, and the third
// reports stepNames_[1] and logs the whole text.
void QVTestScene::nextStep() {
    if (currentStep_ > 0 && currentStep_ <= stepNames_.size()) printStats(stepNames_[currentStep_ - 1]);
    if (currentStep_ < profileSteps_.size()) {
        const std::size_t step = currentStep_;
        ++currentStep_;
        if (profileSteps_[step]) profileSteps_[step]();
        std::weak_ptr<QVTestScene> weak = sharedAs<QVTestScene>();
        // The wait begins after the block has returned, so a slow block does not shorten its step.
        // The weak pointer keeps a waiting timer from holding the scene alive.
        stepTimer_ = platform::MainLoop::main().after(stepTimes_[step], [weak] {
            if (auto self = weak.lock()) self->nextStep();
        });
    } else if (!finished_) {
        finished_ = true;
        platform::logLine(platform::LogLevel::Info, "\n" + log_ + "\n");
    }
}

void QVTestScene::onPreRender(QVMsgPreRenderEvent& event) {
    const double seconds = event.seconds();
    timeElapsedDuringThisStep_ += seconds;
    secondFPSTimer_ += seconds;
    ++frameCountThisStep_;
    ++frameCountThisSecond_;
    // Divides by the time really gathered, not by one second: 30 frames in 1.2 s count as 25 fps.
    // A step that never gathers more than a second has no such window, and its minimum and maximum
    // stay at -1.
    if (secondFPSTimer_ > 1.0) {
        const double fps = static_cast<double>(frameCountThisSecond_) / secondFPSTimer_;
        if (minFPS_ == -1 || fps < minFPS_) minFPS_ = fps;
        if (maxFPS_ == -1 || fps > maxFPS_) maxFPS_ = fps;
        secondFPSTimer_ = 0;
        frameCountThisSecond_ = 0;
    }
    // What the view measured of the frame before this one: this frame is still being made.
    FrameCost cost;
    // An empty source or a false answer adds nothing, so there can be fewer cost samples than
    // frames.
    if (const auto& source = frameCostSource(); source && source(*this, cost)) {
        advanceSeconds_.push_back(cost.advanceSeconds);
        renderSeconds_.push_back(cost.renderSeconds);
        presentSeconds_.push_back(cost.presentSeconds);
        drawCalls_.push_back(cost.drawCalls);
    }
}

void QVTestScene::printStats(const std::string& name) {
    StepFigures f;
    f.name = name;
    f.frames = frameCountThisStep_;
    f.seconds = timeElapsedDuringThisStep_;
    if (!g_loadTimeReported) {
        g_loadTimeReported = true;
        log_ += format("\n\nLoad time: %.2f seconds\n\n", secondsSinceProcessStart());
    }
    const auto memory = QVUtilsCommon::checkMemoryUsage();
    f.usedMB = static_cast<double>(memory.used) / 1000000.0;
    f.freeMB = static_cast<double>(memory.free) / 1000000.0;
    log_ += format("%s:\n\t\t\tMEMORY USED %7.1f , FREE %7.1f MB\n", name.c_str(), f.usedMB, f.freeMB);
    // An entry without any frame time (the launch's) has no rate: it reads 0, not "nan".
    f.averageFPS = timeElapsedDuringThisStep_ > 0 ? static_cast<double>(frameCountThisStep_) / timeElapsedDuringThisStep_ : 0;
    f.minFPS = minFPS_;
    f.maxFPS = maxFPS_;
    log_ += format("\t\t\tFPS: %.0f (average)   %.0f (min)   %.0f (max)\n", f.averageFPS, f.minFPS, f.maxFPS);
    constexpr double ms = 1000.0;
    f.advanceP50 = percentile(advanceSeconds_, 50) * ms;
    f.advanceP99 = percentile(advanceSeconds_, 99) * ms;
    f.renderP50 = percentile(renderSeconds_, 50) * ms;
    f.renderP99 = percentile(renderSeconds_, 99) * ms;
    f.presentP50 = percentile(presentSeconds_, 50) * ms;
    f.presentP99 = percentile(presentSeconds_, 99) * ms;
    f.drawCallsMedian = percentile(drawCalls_, 50);
    f.drawCallsMax = drawCalls_.empty() ? 0 : *std::max_element(drawCalls_.begin(), drawCalls_.end());
    f.residentMB = static_cast<double>(QVUtilsCommon::usedMemory()) / 1000000.0;
    log_ += format("\t\t\tFRAME ms (p50 / p99): advance %.2f / %.2f   render %.2f / %.2f   present %.2f / %.2f\n", f.advanceP50,
                   f.advanceP99, f.renderP50, f.renderP99, f.presentP50, f.presentP99);
    log_ += format("\t\t\tDRAW CALLS: %d (median)   %d (max)   RESIDENT %7.1f MB\n", f.drawCallsMedian, f.drawCallsMax, f.residentMB);
    figures_.push_back(std::move(f));

    // Everything is cleared here, the unfinished second included, so that frames of one step
    // cannot count towards the next.
    frameCountThisStep_ = 0;
    timeElapsedDuringThisStep_ = 0;
    frameCountThisSecond_ = 0;
    secondFPSTimer_ = 0;
    minFPS_ = -1;
    maxFPS_ = -1;
    advanceSeconds_.clear();
    renderSeconds_.clear();
    presentSeconds_.clear();
    drawCalls_.clear();
}
