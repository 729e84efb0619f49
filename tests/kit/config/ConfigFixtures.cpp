/*
 * Makes the test classes reachable by name, so that configuration data and command text can set
 * their properties and call their methods. Each describe function fills in a ClassInfo, the
 * PLATFORM_CLASS_IMPL_WITH lines tie it to its class, and setUpConfigTests enters the classes in
 * the shared registry. Tests call setUpConfigTests first and then read from events() what the
 * objects did.
 */
#include "ConfigFixtures.h"

#include <mutex>

#include "kit/coding/XKClassDescriptor.h"
#include "platform/NotificationCenter.h"
#include "support/TestPaths.h"

namespace configtest {

// One list for the whole process, built at first use. It is returned by reference so that tests
// can clear it.
std::vector<std::string>& events() {
    static std::vector<std::string> e;
    return e;
}

// Pending is cleared before the notification goes out, so an observer that asks finds the action
// done. shared_from_this needs an object held by a shared_ptr, as create() gives.
void XKTestAction::finish() {
    pending_ = false;
    events().push_back("finish " + label);
    platform::NotificationCenter::defaultCenter().post(kXKImplicitActionDidFinishNotification, shared_from_this());
}

namespace {
// Members not listed here, such as lastParams and runImplicit, have no property name; tests set or
// read them directly.
void describePanel(platform::ClassInfo& i) {
    XK_PROPERTY(i, ConfigTestPanel, title);
    XK_PROPERTY(i, ConfigTestPanel, level);
    XK_PROPERTY(i, ConfigTestPanel, tags);
    XK_PROPERTY(i, ConfigTestPanel, child);
    XK_PROPERTY(i, ConfigTestPanel, second);
    i.addProperty(xk::wrappedProperty("origin", &ConfigTestPanel::origin));
    i.addProperty(xk::wrappedProperty("size", &ConfigTestPanel::size));
    i.addProperty(xk::wrappedProperty("frame", &ConfigTestPanel::frame));
    i.addProperty(xk::wrappedProperty("insets", &ConfigTestPanel::insets));
    i.addProperty(xk::wrappedProperty("shift", &ConfigTestPanel::shift));
    i.addProperty(xk::wrappedProperty("location", &ConfigTestPanel::location));
    i.addProperty(xk::wrappedProperty("curve", &ConfigTestPanel::curve));
    i.addProperty(xk::wrappedProperty("outline", &ConfigTestPanel::outline));
    i.addMethod("show", platform::bindMethod(&ConfigTestPanel::show));
    i.addMethod("hide", platform::bindMethod(&ConfigTestPanel::hide));
    i.addMethod("configure:", platform::bindMethod(&ConfigTestPanel::configure));
}
void describeDialog(platform::ClassInfo& i) {
    XK_PROPERTY(i, ConfigTestDialog, name);
    i.addMethod("show", platform::bindMethod(&ConfigTestDialog::show));
    i.addMethod("close", platform::bindMethod(&ConfigTestDialog::close));
}
// The gadget does have a show method, so a refusal to show it comes from its not being a dialog
// class.
void describeGadget(platform::ClassInfo& i) { i.addMethod("show", platform::bindMethod(&ConfigTestGadget::show)); }
void describeAction(platform::ClassInfo& i) { XK_PROPERTY(i, XKTestAction, label); }
}  // namespace

PLATFORM_CLASS_IMPL_WITH(ConfigTestPanel, platform::Object, describePanel)
PLATFORM_CLASS_IMPL_WITH(ConfigTestDialog, platform::Object, describeDialog)
PLATFORM_CLASS_IMPL_WITH(ConfigTestGadget, platform::Object, describeGadget)
PLATFORM_CLASS_IMPL_WITH(XKTestAction, platform::Object, describeAction)

void setUpConfigTests() {
    // The registries are global and each test calls this again, so registration runs once while
    // the events are cleared at every call.
    static std::once_flag once;
    std::call_once(once, [] {
        xkimplicit::registerActionType("TestAction");
        xkRegisterConfigurationClasses();
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(ConfigTestPanel::staticClassInfo());
        r.registerClass(ConfigTestDialog::staticClassInfo());
        r.registerClass(ConfigTestGadget::staticClassInfo());
        r.registerClass(XKTestAction::staticClassInfo());
        // The only class here that is made a dialog class, which is what lets show create it.
        XKCommandCenter::registerDialogClass(ConfigTestDialog::staticClassInfo());
    });
    events().clear();
}

std::shared_ptr<XKConfigurationIndex> bundleIndex() {
    return XKConfigurationIndex::createWithEncryptedIndexFile(std::filesystem::path(qvtest::binaryDir()) / "bundle" /
                                                              XKConfigurationIndex::kFolder / "ConfigIndex.jsonc");
}

}  // namespace configtest
