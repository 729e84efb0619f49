#pragma once
// A scene that runs a list of named, timed steps one after the other on the main loop's clock and
// writes a text report of each step's memory and frame rates; the whole report goes to the console
// after the last step. Subclasses fill the steps in populateSteps.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/session/QVScene.h"
#include "platform/MainLoop.h"

class QVMsgPreRenderEvent;

class QVTestScene : public QVScene {
    PLATFORM_CLASS(QVTestScene)
public:
    // What one report entry measured, kept beside the text for programs that read the figures.
    struct StepFigures {
        std::string name;
        std::int64_t frames = 0;
        double seconds = 0;
        double averageFPS = 0, minFPS = 0, maxFPS = 0;
        // The frame's own time in milliseconds, at the median and the 99th percentile.
        double advanceP50 = 0, advanceP99 = 0, renderP50 = 0, renderP99 = 0, presentP50 = 0, presentP99 = 0;
        int drawCallsMedian = 0, drawCallsMax = 0;
        double usedMB = 0, freeMB = 0;  // the memory sample of the entry
        double residentMB = 0;          // resident size at the entry's end
    };

    ~QVTestScene() override;
    void initWithWidth(float width, float height, const platform::Value& parameters) override;

    void addStepNamed(const std::string& name, float seconds, std::function<void()> block);
    virtual void populateSteps() {}
    void nextStep();
    void printStats(const std::string& name);
    void onPreRender(QVMsgPreRenderEvent& event);

    float width() const { return width_; }
    float height() const { return height_; }
    const std::string& log() const { return log_; }
    const std::vector<std::string>& stepNames() const { return stepNames_; }
    const std::vector<float>& stepTimes() const { return stepTimes_; }
    std::size_t currentStep() const { return currentStep_; }
    // Every entry written so far, "Launch scene" first.
    const std::vector<StepFigures>& figures() const { return figures_; }
    // The last step has ended and the report has gone to the console.
    bool finished() const { return finished_; }

    // The seconds a frame's own work took (advance, render, present) and its draw calls; by
    // default the last frame of the view that shows this scene.
    struct FrameCost {
        double advanceSeconds = 0, renderSeconds = 0, presentSeconds = 0;
        int drawCalls = 0;
    };
    static std::function<bool(const QVTestScene&, FrameCost&)>& frameCostSource();

    // The seconds since the process started, and whether the load time was reported (tests).
    static double secondsSinceProcessStart();
    static void resetLoadTimeReportedForTesting();

protected:
    float width_ = 0, height_ = 0;
    std::string log_;
    std::vector<std::function<void()>> profileSteps_;
    std::vector<std::string> stepNames_;
    std::vector<float> stepTimes_;
    std::size_t currentStep_ = 0;

    std::int64_t frameCountThisStep_ = 0;
    double timeElapsedDuringThisStep_ = 0;
    std::int64_t frameCountThisSecond_ = 0;
    double secondFPSTimer_ = 0;
    // 0 until the first entry has been written; -1 then means "none yet".
    double minFPS_ = 0, maxFPS_ = 0;

private:
    std::vector<double> advanceSeconds_, renderSeconds_, presentSeconds_;
    std::vector<int> drawCalls_;
    std::vector<StepFigures> figures_;
    platform::TimerHandle stepTimer_;
    bool finished_ = false;
};
