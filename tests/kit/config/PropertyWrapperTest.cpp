/*
 * Checks how JSON values become geometry structures, locations, timing curves and paths on a
 * panel. Text goes through decode() to a new panel whose fields are then compared, while refusal()
 * turns a raised exception into its message so that bad input can be compared as plain text. The
 * last test sends the same kinds of value through a named configuration instead of inline JSON.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ConfigFixtures.h"
#include "kit/coding/XKValueCoding.h"

using namespace configtest;

namespace {

std::shared_ptr<ConfigTestPanel> decode(const std::string& json) {
    setUpConfigTests();
    auto panel = ConfigTestPanel::create();
    XKDecodeOptions options;
    // Selects the rules that configurations use when they are decoded, so inline JSON here is read
    // the way a configuration's body would be.
    options.useConfigurationSemantics = true;
    xkDecodeJsonInto(json, panel, options);
    return panel;
}

// Input that is wrongly accepted returns a marker text, so the comparison fails visibly instead of
// passing unnoticed. Other exception types are not caught.
std::string refusal(const std::string& json) {
    try {
        decode(json);
    } catch (const XKPropertyException& e) {
        return e.what();
    }
    return "(accepted)";
}

// NaN never equals itself, so comparing points with == could not detect this result.
bool isNan(const CGPoint& p) { return std::isnan(p.x) && std::isnan(p.y); }

// Numbers fill the fields in order and wrap around: for [1, 2, 3] the point is first {1, 2}, then
// 3 lands on x and gives {3, 2}. With too few numbers the remaining fields keep their defaults.
TEST(PropertyWrapperTest, FixedStructures) {
    auto p = decode(R"({"origin": [10, 20], "size": [30, 40], "frame": [0, 0, 320, 44], "insets": [5, 10, 5, 10], "shift": [3, -4]})");
    EXPECT_EQ(p->origin, (CGPoint{10, 20}));
    EXPECT_EQ(p->size, (CGSize{30, 40}));
    EXPECT_EQ(p->frame, (CGRect{{0, 0}, {320, 44}}));
    EXPECT_EQ(p->insets, (UIEdgeInsets{5, 10, 5, 10}));
    EXPECT_EQ(p->shift, (XKOffset{3, -4}));
    // Past the last field the numbers start over at the first.
    EXPECT_EQ(decode(R"({"origin": [1, 2, 3]})")->origin, (CGPoint{3, 2}));
    EXPECT_EQ(decode(R"({"origin": [1.5]})")->origin, (CGPoint{1.5f, 0}));
}

// The results fit a reading where a name stands for two numbers. Two numbers set anchor and
// placement alike, four add an offset, and six give all three separately. So ["top left", "bottom
// right"] reads as 0, 0, 1, 1, and the second name ends up as the offset {1, 1}, not as the
// placement.
TEST(PropertyWrapperTest, LocationsByNameAndNumbers) {
    struct Case {
        const char* json;
        CGPoint anchor, placement;
        XKOffset offset;
    } cases[] = {
        {R"("top left")", {0, 0}, {0, 0}, {0, 0}},
        {R"("top")", {0.5f, 0}, {0.5f, 0}, {0, 0}},
        {R"("top right")", {1, 0}, {1, 0}, {0, 0}},
        {R"("right")", {1, 0.5f}, {1, 0.5f}, {0, 0}},
        {R"("bottom right")", {1, 1}, {1, 1}, {0, 0}},
        {R"("bottom")", {0.5f, 1}, {0.5f, 1}, {0, 0}},
        {R"("bottom left")", {0, 1}, {0, 1}, {0, 0}},
        {R"("left")", {0, 0.5f}, {0, 0.5f}, {0, 0}},
        {R"("center")", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}},
        {R"([0.5, 0, 0.5, 1, 0, -10])", {0.5f, 0}, {0.5f, 1}, {0, -10}},
        {R"(["top left", 10, 5])", {0, 0}, {0, 0}, {10, 5}},
        {R"(["top left", "bottom right"])", {0, 0}, {0, 0}, {1, 1}},
        {R"([0.25, 0.75])", {0.25f, 0.75f}, {0.25f, 0.75f}, {0, 0}},
        {R"(["center", "top", 2, 3])", {0.5f, 0.5f}, {0.5f, 0}, {2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The location is copied out, because the panel that decode() returns is gone at the end
        // of this statement.
        auto l = decode(std::string(R"({"location": )") + c.json + "}")->location;
        EXPECT_EQ(l.anchor, c.anchor);
        EXPECT_EQ(l.placement, c.placement);
        EXPECT_EQ(l.offset, c.offset);
    }
    // Names compare exactly; an unknown one reads as not-a-number, without raising.
    auto unknown = decode(R"({"location": "Center"})")->location;
    EXPECT_TRUE(isNan(unknown.anchor) && isNan(unknown.placement));
    EXPECT_TRUE(isNan(decode(R"({"location": ["middle", 1, 2]})")->location.anchor));
}

// Three and seven numbers match none of the accepted groupings, and the message gives the count. A
// name after a number is refused with a different text.
TEST(PropertyWrapperTest, LocationRefusals) {
    EXPECT_EQ(refusal(R"({"location": [0, 0, 4]})"), "Unknown configuration given for location, element count == 3");
    EXPECT_EQ(refusal(R"({"location": [1, 2, 3, 4, 5, 6, 7]})"), "Unknown configuration given for location, element count == 7");
    EXPECT_EQ(refusal(R"({"location": [1, "top"]})"), "Unknown configuration given for location location");
}

// A number after a name scales the curve's distance from its straight end: easeIn by 0.5 gives x1
// = 0.42 * 0.5 = 0.21, and easeOut by 2 gives x2 = 1 - 0.42 * 2 = 0.16. Two bare numbers set the
// first control point and leave the second at {1, 1}. An unknown name falls back to ease, unlike a
// location, which becomes NaN.
TEST(PropertyWrapperTest, TimingCurves) {
    struct Case {
        const char* json;
        XKTimingCurvePoints points;
    } cases[] = {
        {R"("ease")", {0.25f, 0.1f, 0.25f, 1}},   {R"("linear")", {0, 0, 1, 1}},   {R"("easeIn")", {0.42f, 0, 1, 1}},
        {R"("easeOut")", {0, 0, 0.58f, 1}},       {R"("easeInOut")", {0.42f, 0, 0.58f, 1}}, {R"("jumpIn")", {1, 0, 1, 0}},
        {R"("jumpOut")", {0, 1, 0, 1}},           {R"("EaseIn")", {0.25f, 0.1f, 0.25f, 1}},  // unknown: ease
        {R"([0.1, 0.2, 0.3, 0.4])", {0.1f, 0.2f, 0.3f, 0.4f}}, {R"([0.1, 0.2])", {0.1f, 0.2f, 1, 1}},
        {R"(["easeIn", 0.5])", {0.21f, 0, 1, 1}}, {R"(["easeOut", 2])", {0, 0, 1.0f - 0.42f * 2, 1}},
        {R"(["jumpIn"])", {1, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto got = decode(std::string(R"({"curve": )") + c.json + "}")->curve.points;
        // Scaled points come from float arithmetic, so the fields are compared with a tolerance.
        EXPECT_FLOAT_EQ(got.x1, c.points.x1);
        EXPECT_FLOAT_EQ(got.y1, c.points.y1);
        EXPECT_FLOAT_EQ(got.x2, c.points.x2);
        EXPECT_FLOAT_EQ(got.y2, c.points.y2);
    }
    EXPECT_EQ(refusal(R"({"curve": [0.1, "easeIn"]})"), "Unknown configuration given for timing curve curve");
    EXPECT_EQ(refusal(R"({"curve": [1, 2, 3, 4, 5]})"), "Unknown element provided for timing curve curve");
    EXPECT_EQ(refusal(R"({"curve": ["easeIn", 1, 2]})"), "Unknown element provided for timing curve curve");
}

TEST(PropertyWrapperTest, Paths) {
    // The key "l" appears twice on purpose. The decoder must keep repeated keys in their written
    // order; going through an ordinary map would lose a line.
    auto path = decode(R"({"outline": {"m": [0, 0], "l": [10, 0], "l": [10, 10], "c": [1, 2, 3, 4, 5, 6]}})")->outline;
    ASSERT_TRUE(path);
    // Four components give five elements, since a Close is added at the end without being written
    // in the JSON.
    ASSERT_EQ(path->elements.size(), 5u);
    EXPECT_EQ(path->elements[0].op, XKPath::Op::Move);
    EXPECT_EQ(path->elements[2].op, XKPath::Op::Line);
    EXPECT_EQ(path->elements[2].v[0], 10);
    EXPECT_EQ(path->elements[2].v[1], 10);
    EXPECT_EQ(path->elements[3].op, XKPath::Op::Curve);
    // A curve fills all six number slots, so index 5 is the last valid one.
    EXPECT_EQ(path->elements[3].v[5], 6);
    EXPECT_EQ(path->elements[4].op, XKPath::Op::Close);

    EXPECT_EQ(refusal(R"({"outline": {"q": [1, 2]}})"), "Path component conversion requested for unknown CGPathRef key q");
    // More numbers than a component holds are refused, never written past the six slots.
    EXPECT_EQ(refusal(R"({"outline": {"c": [1, 2, 3, 4, 5, 6, 7, 8]}})"), "Path component c has more than six numbers");
}

TEST(PropertyWrapperTest, ConfigurationFixtureSetsEveryWrapper) {
    setUpConfigTests();
    // setConfigurationName resolves through the shared index, and these tests have no fixture to
    // install it, so it is set here and cleared at the end.
    XKConfigurationIndex::setSharedIndex(bundleIndex());
    auto p = ConfigTestPanel::create();
    p->setConfigurationName("TestShapes");
    EXPECT_EQ(p->origin, (CGPoint{10, 20}));
    EXPECT_EQ(p->insets, (UIEdgeInsets{5, 10, 5, 10}));
    EXPECT_EQ(p->location.offset, (XKOffset{10, 5}));
    EXPECT_FLOAT_EQ(p->curve.points.x1, 0.21f);
    ASSERT_TRUE(p->outline);
    EXPECT_EQ(p->outline->elements.size(), 4u);  // a closed triangle
    XKConfigurationIndex::setSharedIndex(nullptr);
}

}  // namespace
