#pragma once
// Registered classes the configuration tests apply configurations to and call commands on.
#include <memory>
#include <string>
#include <vector>

#include "kit/config/XKCommandCenter.h"
#include "kit/config/XKConfiguration.h"
#include "kit/config/XKImplicitActions.h"
#include "kit/config/XKPropertyWrappers.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace configtest {

// What the test objects did, in order.
std::vector<std::string>& events();

class ConfigTestPanel : public platform::Object, public XKConfigurableClass<ConfigTestPanel>, public XKImplicitActionHost {
    PLATFORM_CLASS(ConfigTestPanel)
public:
    static std::shared_ptr<ConfigTestPanel> create() { return std::make_shared<ConfigTestPanel>(); }

    std::string title;
    int level = 0;
    std::vector<std::string> tags;
    std::shared_ptr<ConfigTestPanel> child;
    std::shared_ptr<ConfigTestPanel> second;
    CGPoint origin;
    CGSize size;
    CGRect frame;
    UIEdgeInsets insets;
    XKOffset shift;
    XKGraphicLocation location;
    XKTimingFunction curve;
    XKPathRef outline;

    std::vector<const XKConfiguration*> awakened;  // not owned: a cached configuration owns its panel
    int plainAwakes = 0;
    // Every panel's wake calls in order: the panel and whether it was the plain call.
    static std::vector<std::pair<const ConfigTestPanel*, bool>>& wakes() {
        static std::vector<std::pair<const ConfigTestPanel*, bool>> list;
        return list;
    }
    bool runImplicit = true;
    platform::Dictionary lastParams;

    void awakeFromConfiguration(const XKConfigurationPtr& c) override {
        awakened.push_back(c.get());
        wakes().push_back({this, false});
    }
    void awakeFromConfiguration() override {
        ++plainAwakes;
        wakes().push_back({this, true});
    }
    bool shouldRunImplicitActions() const override { return runImplicit; }

    void show() {
        performImplicitOperation("show", [this] { events().push_back("show " + title); });
    }
    void hide() { events().push_back("hide " + title); }
    void configure(const std::vector<platform::Value>& args) {
        if (!args.empty() && args[0].isDictionary()) lastParams = args[0].dictionary();
        events().push_back("configure " + title);
    }
};

// A dialog class "show" may create.
class ConfigTestDialog : public platform::Object {
    PLATFORM_CLASS(ConfigTestDialog)
public:
    static std::shared_ptr<ConfigTestDialog> create() { return std::make_shared<ConfigTestDialog>(); }
    std::string name = "dialog";
    void show() { events().push_back("dialog show"); }
    void close() { events().push_back("dialog close " + name); }
};

// Registered and answering "show", but not a dialog: data must not create it.
class ConfigTestGadget : public platform::Object {
    PLATFORM_CLASS(ConfigTestGadget)
public:
    static std::shared_ptr<ConfigTestGadget> create() { return std::make_shared<ConfigTestGadget>(); }
    void show() { events().push_back("gadget show"); }
};

// An implicit action that finishes when the test says so.
class XKTestAction : public platform::Object, public XKImplicitAction {
    PLATFORM_CLASS(XKTestAction)
public:
    static std::shared_ptr<XKTestAction> create() { return std::make_shared<XKTestAction>(); }
    std::string label;
    bool pending_ = false;
    int starts = 0;
    void performActionWithTarget(const platform::ObjectPtr&) override {
        ++starts;
        events().push_back("start " + label);
    }
    bool pending() const override { return pending_; }
    void setPending(bool p) override { pending_ = p; }
    void finish();
};

// Registers the classes and the action type once.
void setUpConfigTests();

// An index read from the build's encrypted bundle folder.
std::shared_ptr<XKConfigurationIndex> bundleIndex();

}  // namespace configtest
