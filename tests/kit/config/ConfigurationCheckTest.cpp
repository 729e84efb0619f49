// The build's check of configuration sources: members given a kind of value they cannot take are
// named with their file, configuration and key, for every way a configuration gets its class.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kit/XKFaultGuard.h"
#include "kit/coding/XKDecoder.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/config/XKConfigurationCheck.h"
#include "kit/ui/XKView.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Recoverable.h"

namespace {

std::vector<std::string> faultsOf(const std::string& json) {
    XKConfigurationCheck check;
    check.addFile("Screens.json", json);
    return check.faults();
}

TEST(ConfigurationCheck, NamesEachMemberGivenAKindOfValueItCannotTake) {
    xkRegisterUIKitClasses();
    struct Case {
        const char* json;
        std::vector<std::string> faults;
    };
    const Case cases[] = {
        // A configuration named like its class; "$" variants share the class.
        {R"({"XKView": {"location": 5, "alpha": 0.5, "size": [10, 20]}})",
         {"Screens.json: configuration XKView, key location: a number where a XKGraphicLocation goes"}},
        {R"({"XKView$wide": {"frame": true, "center": null}})",
         {"Screens.json: configuration XKView$wide, key frame: a boolean where a CGRect goes",
          "Screens.json: configuration XKView$wide, key center: null where a CGPoint goes"}},
        // A class named in the key, or inherited from the parent (declared before or after).
        {R"({"Panel#XKView": {"size": 3}})", {"Screens.json: configuration Panel, key size: a number where a CGSize goes"}},
        {R"({"Child:Base": {"alpha": {"a": 1}}, "Base#XKView": {}})",
         {"Screens.json: configuration Child, key alpha: an object where a number goes"}},
        // Nested views follow their own class.
        {R"({"XKView": {"subviews": [{"_explicitType": "XKView", "location": [0, 0, 1, 1]}, {"_explicitType": "XKView", "sizing": 1}]}})",
         {"Screens.json: configuration XKView, key subviews[1].sizing: a number where a XKGraphicLocation goes"}},
        // What the members take, names of no class and unknown keys are left alone.
        {R"({"XKView": {"location": "center", "alpha": "0.5", "hidden": 1, "madeUp": 5, "size": {"width": 2, "height": 3}}})", {}},
        {R"({"SomeImage": {"location": 5}, "Loop:Loop": {"location": 5}})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(faultsOf(c.json), c.faults);
    }
    EXPECT_THROW(faultsOf(R"({"XKView": {"location": )"), XKCodingException);
}

// At run time a screen opened with a badly typed member, from a tap, a timer or a reply, costs that
// step and a log line, as a frame does; the kit's guard leaves other exceptions alone.
TEST(ConfigurationCheck, TheKitsGuardLogsAWrongTypeMetOutsideAFrameAndGoesOn) {
    xkRegisterUIKitClasses();
    xkInstallFaultGuard();
    std::vector<std::string> lines;
    platform::setLogSink([&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    platform::MainLoop loop(std::make_shared<platform::ManualClock>());
    bool after = false;
    loop.post([] {
        XKDecodeOptions configuration;
        configuration.useConfigurationSemantics = true;
        xkDecodeJsonInto(R"({"location": 5})", XKView::create(), configuration);
    });
    loop.post([&] { after = true; });
    EXPECT_NO_THROW(loop.runUntilIdle());
    loop.post([] { throw std::logic_error("a bug"); });
    EXPECT_THROW(loop.runUntilIdle(), std::logic_error);
    platform::setLogSink(nullptr);
    platform::setStepGuard(nullptr);

    EXPECT_TRUE(after);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("main loop: XKPropertyException: Bad type conversion from number"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("location"), std::string::npos) << lines[0];
}

// At run time a class a configuration names that nothing registered is said, once, with its file;
// server data, which names classes the client may not mirror, is left quiet.
TEST(ConfigurationCheck, AnUnknownClassInAConfigurationIsLoggedOnce) {
    xkRegisterUIKitClasses();
    std::vector<std::string> lines;
    platform::setLogSink([&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    XKDecodeOptions configuration;
    configuration.useConfigurationSemantics = true;
    configuration.filename = "Menus.json";
    for (const char* json : {R"({"a": {"_explicitType": "QVNoSuchView", "tag": 1}, "b#QVNoSuchView": {}})",
                             R"({"c": {"subviews": [{"_explicitType": "QVNoSuchButton"}]}})"})
        xkDecodeJsonValue(json, nullptr, configuration);
    xkDecodeJsonValue(R"({"d": {"_explicitType": "QVServerOnlyRecord"}})", nullptr, XKDecodeOptions{});
    platform::setLogSink(nullptr);

    int noSuchView = 0, noSuchButton = 0;
    for (const auto& line : lines) {
        noSuchView += line.find("Configuration names the unknown class QVNoSuchView (Menus.json)") != std::string::npos;
        noSuchButton += line.find("unknown class QVNoSuchButton") != std::string::npos;
        EXPECT_EQ(line.find("QVServerOnlyRecord"), std::string::npos) << line;
    }
    EXPECT_EQ(noSuchView, 1);
    EXPECT_EQ(noSuchButton, 1);
}

}  // namespace
