#pragma once
// The application object: its life cycle (launch, active, inactive, background, terminate)
// delivered to a delegate and posted as notifications, the frame pulses that run only while the
// application is active, and the interface orientation it presents.
#include <memory>
#include <vector>

#include "platform/Device.h"
#include "platform/MainLoop.h"
#include "platform/Object.h"

namespace platform {

class Application;

enum class ApplicationState { NotLaunched, Inactive, Active, Background, Terminated };

struct ApplicationDelegate {
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(Application&) {}
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    // The orientations the application allows at all; the root controller narrows them.
    virtual InterfaceOrientationMask supportedInterfaceOrientations(Application&) { return kOrientationMaskAll; }
};

class Application : public Object {
    PLATFORM_CLASS(Application)
public:
    // Posted on the default notification centre with the application as sender, after the
    // delegate has heard of the change.
    static constexpr const char* kDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
    static constexpr const char* kDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
    static constexpr const char* kWillResignActiveNotification = "ApplicationWillResignActiveNotification";
    static constexpr const char* kDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
    static constexpr const char* kWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
    static constexpr const char* kWillTerminateNotification = "ApplicationWillTerminateNotification";

    static std::shared_ptr<Application> create();
    // The process's application, created on first use; tests install their own.
    static std::shared_ptr<Application> shared();
    static void setShared(std::shared_ptr<Application> app);

    // Held weakly, as the delegate usually owns what the application only tells.
    void setDelegate(const std::shared_ptr<ApplicationDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }

    ApplicationState state() const { return state_; }
    bool isActive() const { return state_ == ApplicationState::Active; }

    // Transitions. Each one passes through the states between, so that the delegate hears a
    // consistent sequence (a background application resigned first; a terminated one hears
    // nothing more); a transition to the state the application is in does nothing.
    void launch();
    void resignActive();
    void becomeActive();
    void enterBackground();
    void enterForeground();
    void terminate();

    // The pulse runs while the application is active: started now when it is, stopped on
    // resign-active and started again on become-active. Held weakly.
    void attachFramePulse(const std::shared_ptr<FramePulse>& pulse);

    // Set by the root controller; the interface takes the preferred orientation of what both
    // the delegate and the controller accept.
    void setRootSupportedInterfaceOrientations(InterfaceOrientationMask mask) { rootMask_ = mask; }
    InterfaceOrientation interfaceOrientation();

private:
    void deliver(void (ApplicationDelegate::*op)(Application&), const char* notification);
    void startPulses(bool start);

    std::weak_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::NotLaunched;
    std::vector<std::weak_ptr<FramePulse>> pulses_;
    InterfaceOrientationMask rootMask_ = kOrientationMaskAll;
};

}  // namespace platform
