/*
 * Drives the application's life cycle as a small state machine. Each transition tests the current
 * state, stores the new one and only then tells the delegate and the notification centre, so
 * callbacks already see the new state and may start transitions themselves. That is why states are
 * tested again after a nested transition. Frame pulses follow the active state.
 */
#include "platform/Application.h"

#include <mutex>

#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"

namespace platform {

PLATFORM_CLASS_IMPL(Application, Object)

namespace {
std::mutex& applicationMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<Application>& applicationSlot() {
    static std::shared_ptr<Application> app;
    return app;
}
}  // namespace

std::shared_ptr<Application> Application::create() { return std::make_shared<Application>(); }

std::shared_ptr<Application> Application::shared() {
    std::lock_guard lock(applicationMutex());
    auto& slot = applicationSlot();
    // Creation happens under the lock so that two first callers share one object; the constructor
    // must therefore not call shared() itself. After setShared(nullptr), the next call creates a
    // new application.
    if (!slot) slot = create();
    return slot;
}

void Application::setShared(std::shared_ptr<Application> app) {
    std::lock_guard lock(applicationMutex());
    applicationSlot() = std::move(app);
}

void Application::deliver(void (ApplicationDelegate::*op)(Application&), const char* notification) {
    // Keep this object alive through callbacks that may replace the shared application.
    auto self = std::static_pointer_cast<Application>(weak_from_this().lock());
    if (auto d = delegate_.lock()) ((*d).*op)(*this);
    // Posted even when there is no delegate left to tell.
    NotificationCenter::defaultCenter().post(notification, self);
}

void Application::startPulses(bool start) {
    std::erase_if(pulses_, [](const std::weak_ptr<FramePulse>& p) { return p.expired(); });
    // Walks a copy, since a pulse's start or stop may attach another pulse and so reallocate the
    // list.
    auto pulses = pulses_;
    for (auto& weak : pulses)
        if (auto p = weak.lock()) start ? p->start() : p->stop();
}

void Application::attachFramePulse(const std::shared_ptr<FramePulse>& pulse) {
    if (!pulse) return;
    pulses_.push_back(pulse);
    if (isActive()) pulse->start();
}

void Application::launch() {
    if (state_ != ApplicationState::NotLaunched) return;
    state_ = ApplicationState::Inactive;
    deliver(&ApplicationDelegate::applicationDidFinishLaunching, kDidFinishLaunchingNotification);
    // Does nothing if the launch callbacks have already terminated the application.
    becomeActive();
}

void Application::resignActive() {
    if (state_ != ApplicationState::Active) return;
    state_ = ApplicationState::Inactive;
    deliver(&ApplicationDelegate::applicationWillResignActive, kWillResignActiveNotification);
    startPulses(false);
}

void Application::becomeActive() {
    if (state_ == ApplicationState::Background) enterForeground();
    // Reached from Background only after enterForeground, whose callbacks may have moved the state
    // on. It also turns away an application that is not launched, already active or terminated.
    if (state_ != ApplicationState::Inactive) return;
    state_ = ApplicationState::Active;
    deliver(&ApplicationDelegate::applicationDidBecomeActive, kDidBecomeActiveNotification);
    // A callback may have resigned again at once.
    if (isActive()) startPulses(true);
}

void Application::enterBackground() {
    resignActive();
    // resignActive changes nothing unless the application was active, so one that is not launched
    // or is terminated stops here.
    if (state_ != ApplicationState::Inactive) return;
    state_ = ApplicationState::Background;
    deliver(&ApplicationDelegate::applicationDidEnterBackground, kDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background) return;
    state_ = ApplicationState::Inactive;
    deliver(&ApplicationDelegate::applicationWillEnterForeground, kWillEnterForegroundNotification);
}

void Application::terminate() {
    if (state_ == ApplicationState::Terminated) return;
    resignActive();
    // Set before delivery, so a transition called from the will-terminate callbacks finds no state
    // it accepts and returns.
    state_ = ApplicationState::Terminated;
    startPulses(false);
    deliver(&ApplicationDelegate::applicationWillTerminate, kWillTerminateNotification);
}

InterfaceOrientation Application::interfaceOrientation() {
    InterfaceOrientationMask mask = rootMask_;
    // Without a delegate, the root controller's mask decides alone.
    if (auto d = delegate_.lock()) mask &= d->supportedInterfaceOrientations(*this);
    return preferredInterfaceOrientation(mask);
}

}  // namespace platform
