/*
 * Turns short JSON values into structures, paths, locations and timing curves while a decoder
 * reports their parts. The base wrapper counts nesting in depth_ and passes each open and close to
 * a hook; numbers and names gather in the wrapper's own fields, and when the outermost container
 * closes, complete() hands the result to the setter. A location or curve given as a bare name
 * opens no container, so setStringValue finishes it directly. Input that a wrapper refuses is
 * thrown as XKPropertyException.
 */
#include "kit/config/XKPropertyWrappers.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {
struct NamedPoint {
    const char* name;
    float x, y;
};
constexpr NamedPoint kLocations[] = {
    {"top left", 0, 0},    {"top", 0.5f, 0},  {"top right", 1, 0},     {"right", 1, 0.5f},    {"bottom right", 1, 1},
    {"bottom", 0.5f, 1},   {"bottom left", 0, 1}, {"left", 0, 0.5f},   {"center", 0.5f, 0.5f},
};
struct NamedCurve {
    const char* name;
    XKTimingCurvePoints points;
};
constexpr NamedCurve kCurves[] = {
    {"ease", {0.25f, 0.1f, 0.25f, 1.0f}},  {"linear", {0, 0, 1, 1}},       {"easeIn", {0.42f, 0, 1, 1}},
    {"easeOut", {0, 0, 0.58f, 1}},         {"easeInOut", {0.42f, 0, 0.58f, 1}}, {"jumpIn", {1, 0, 1, 0}},
    {"jumpOut", {0, 1, 0, 1}},
};

[[noreturn]] void raise(const char* format, std::string_view arg) {
    char buf[512];
    // The view need not end in a null character, which %s relies on, hence the std::string copy.
    // Messages longer than the buffer are cut off.
    std::snprintf(buf, sizeof buf, format, std::string(arg).c_str());
    throw XKPropertyException(buf);
}
}  // namespace

CGPoint xkLocationPointNamed(std::string_view name) {
    for (const auto& l : kLocations)
        if (name == l.name) return {l.x, l.y};
    // NaN compares unequal even to itself, so a caller has to detect an unknown name with
    // std::isnan, not with ==.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {nan, nan};
}

std::optional<XKTimingCurvePoints> xkTimingCurveNamed(std::string_view name) {
    for (const auto& c : kCurves)
        if (name == c.name) return c.points;
    return std::nullopt;
}

// --- base ----------------------------------------------------------------------------------------

void XKCTypePropertyWrapper::didOpenObjectForKey(XKDecoder&, const XKPropertyKey& key) { openedObject(key, ++depth_); }
void XKCTypePropertyWrapper::willCloseObjectForKey(XKDecoder&, const XKPropertyKey& key) {
    // The hook gets the depth of the container being closed, before the decrement. For {"m": [0,
    // 0]} the array closes at depth 2 and the object at depth 1; only then does depth_ reach 0 and
    // complete() run.
    closedObject(key, depth_);
    if (--depth_ == 0) complete();
}
void XKCTypePropertyWrapper::didOpenArrayForKey(XKDecoder&, const XKPropertyKey& key) { openedArray(key, ++depth_); }
void XKCTypePropertyWrapper::willCloseArrayForKey(XKDecoder&, const XKPropertyKey& key) {
    closedArray(key, depth_);
    if (--depth_ == 0) complete();
}
void XKCTypePropertyWrapper::didParseStringValue(XKDecoder&, std::string_view s, const XKPropertyKey& key) { parsedString(s, key); }
// Text is refused by default; wrappers that accept names override this.
void XKCTypePropertyWrapper::parsedString(std::string_view, const XKPropertyKey& key) {
    raise("Unexpected text in the value of %s", key.hasName() ? key.name : std::string_view("(root)"));
}
void XKCTypePropertyWrapper::didParseBooleanValue(XKDecoder&, bool, const XKPropertyKey& key) {
    raise("Unexpected boolean in the value of %s", key.hasName() ? key.name : std::string_view("(root)"));
}

void XKStructPropertyWrapper::didParseNumberValue(XKDecoder&, double v, const XKPropertyKey&) {
    fields()[elementCounter_] = static_cast<float>(v);
    // Wrapping keeps the index inside the structure: for a point, [1, 2, 3] ends as x = 3, y = 2.
    if (++elementCounter_ >= fieldCount()) elementCounter_ = 0;
}

// --- paths ---------------------------------------------------------------------------------------

void XKCGPathPropertyWrapper::openedObject(const XKPropertyKey&, int depth) {
    if (depth == 1) path_ = std::make_shared<XKPath>();
}
void XKCGPathPropertyWrapper::closedObject(const XKPropertyKey&, int depth) {
    // Runs before complete(), so the path handed to the setter already ends with its close
    // element.
    if (depth == 1 && path_) path_->closeSubpath();
}
void XKCGPathPropertyWrapper::openedArray(const XKPropertyKey&, int) {
    elementCounter_ = 0;
    // Numbers left out of a component count as zero: "l": [5] adds a line to (5, 0).
    for (float& e : elements_) e = 0;
}
void XKCGPathPropertyWrapper::didParseNumberValue(XKDecoder&, double v, const XKPropertyKey& key) {
    // A component holds at most six numbers; more would describe nothing the path can take.
    if (elementCounter_ >= 6) raise("Path component %s has more than six numbers", key.name);
    elements_[elementCounter_++] = static_cast<float>(v);
}
void XKCGPathPropertyWrapper::closedArray(const XKPropertyKey& key, int depth) {
    // Depth 2 is an array directly inside the path object. A value that is just an array closes at
    // depth 1 and has no path_, so the setter is not called for it.
    if (depth != 2 || !path_) return;
    const float* e = elements_;
    switch (key.name.empty() ? '\0' : key.name.front()) {
        case 'm': path_->moveTo(e[0], e[1]); break;
        case 'l': path_->addLineTo(e[0], e[1]); break;
        case 'c': path_->addCurveTo(e[0], e[1], e[2], e[3], e[4], e[5]); break;
        default: raise("Path component conversion requested for unknown CGPathRef key %s", key.name);
    }
}
void XKCGPathPropertyWrapper::complete() {
    if (!path_) return;
    XKPathRef done = std::move(path_);
    path_.reset();
    if (setter_) setter_(done);
}

// --- locations -----------------------------------------------------------------------------------

void XKGraphicLocationPropertyWrapper::clearValues() {
    location_ = {};
    for (float& n : numbers_) n = 0;
    elementCounter_ = 0;
    hasArrayWrapper_ = false;
}

void XKGraphicLocationPropertyWrapper::setStringValue(std::string_view name) {
    CGPoint p = xkLocationPointNamed(name);
    // The named point serves as both anchor and placement: "bottom right" gives (1, 1) for each,
    // with a zero offset.
    location_ = {p, p, {}};
    if (setter_) setter_(location_);
    clearValues();
}

void XKGraphicLocationPropertyWrapper::openedArray(const XKPropertyKey&, int) {
    clearValues();
    // Set after clearValues, which resets this flag; parsedString needs it to tell a name inside
    // an array from a bare one.
    hasArrayWrapper_ = true;
}

void XKGraphicLocationPropertyWrapper::didParseNumberValue(XKDecoder&, double v, const XKPropertyKey&) {
    if (elementCounter_ < 6) numbers_[elementCounter_] = static_cast<float>(v);
    ++elementCounter_;  // counted past six so the close refuses the value
}

void XKGraphicLocationPropertyWrapper::parsedString(std::string_view s, const XKPropertyKey& key) {
    if (!hasArrayWrapper_) {
        setStringValue(s);
        return;
    }
    // A name fills two numbers and may stand only where the anchor or the placement begins. ["top
    // left", "center", 4, 8] collects 0, 0, 0.5, 0.5, 4, 8.
    if (elementCounter_ != 0 && elementCounter_ != 2) raise("Unknown configuration given for location %s", key.name);
    CGPoint p = xkLocationPointNamed(s);
    numbers_[elementCounter_] = p.x;
    numbers_[elementCounter_ + 1] = p.y;
    elementCounter_ += 2;
}

void XKGraphicLocationPropertyWrapper::complete() {
    const float* n = numbers_;
    // With four numbers the first pair is both anchor and placement and the second is the offset:
    // ["center", 0, 10] places (0.5, 0.5) on (0.5, 0.5), moved by (0, 10). An empty array counts 0
    // and is refused.
    switch (elementCounter_) {
        case 6: location_ = {{n[0], n[1]}, {n[2], n[3]}, {n[4], n[5]}}; break;
        case 4: location_ = {{n[0], n[1]}, {n[0], n[1]}, {n[2], n[3]}}; break;
        case 2: location_ = {{n[0], n[1]}, {n[0], n[1]}, {}}; break;
        default: {
            char buf[128];
            // Formatted before clearValues, which sets the counter back to zero.
            std::snprintf(buf, sizeof buf, "Unknown configuration given for location, element count == %u", elementCounter_);
            clearValues();
            throw XKPropertyException(buf);
        }
    }
    if (setter_) setter_(location_);
    clearValues();
}

// --- timing curves -------------------------------------------------------------------------------

void XKCAMediaTimingFunctionPropertyWrapper::clearValues() {
    points_ = {0, 0, 1, 1};
    elementCounter_ = 0;
    hasArrayWrapper_ = false;
    hasNamedCurve_ = false;
}

void XKCAMediaTimingFunctionPropertyWrapper::setStringValue(std::string_view name) {
    // Unknown names fall back to "ease". The fallback is evaluated even when the name is found, so
    // kCurves must keep that entry.
    points_ = xkTimingCurveNamed(name).value_or(*xkTimingCurveNamed("ease"));
    hasNamedCurve_ = true;
    complete();
}

void XKCAMediaTimingFunctionPropertyWrapper::openedArray(const XKPropertyKey&, int) {
    clearValues();
    hasArrayWrapper_ = true;
}

void XKCAMediaTimingFunctionPropertyWrapper::parsedString(std::string_view s, const XKPropertyKey& key) {
    if (!hasArrayWrapper_) {
        setStringValue(s);
        return;
    }
    // A name has to be the first element, and only one is taken.
    if (elementCounter_ != 0 || hasNamedCurve_) raise("Unknown configuration given for timing curve %s", key.name);
    points_ = xkTimingCurveNamed(s).value_or(*xkTimingCurveNamed("ease"));
    hasNamedCurve_ = true;
}

void XKCAMediaTimingFunctionPropertyWrapper::didParseNumberValue(XKDecoder&, double v, const XKPropertyKey& key) {
    const float f = static_cast<float>(v);
    if (hasNamedCurve_) {
        // One scale after a name; a second number has no meaning for a named curve.
        if (elementCounter_ >= 1) raise("Unknown element provided for timing curve %s", key.name);
        // Scales the horizontal reach of both handles from their end points: easeInOut with 0.5
        // turns x1 from 0.42 to 0.21 and x2 from 0.58 to 0.79. A scale of 1 changes nothing.
        points_.x1 *= f;
        points_.x2 = 1.0f - (1.0f - points_.x2) * f;
    } else {
        // Filled in control-point order; numbers left out keep the values from clearValues, so
        // [0.3] gives (0.3, 0, 1, 1).
        float* p[] = {&points_.x1, &points_.y1, &points_.x2, &points_.y2};
        if (elementCounter_ >= 4) raise("Unknown element provided for timing curve %s", key.name);
        *p[elementCounter_] = f;
    }
    ++elementCounter_;
}

void XKCAMediaTimingFunctionPropertyWrapper::complete() {
    // Built before clearValues puts the points back to the linear curve.
    auto fn = XKTimingFunction::functionWithControlPoints(points_.x1, points_.y1, points_.x2, points_.y2);
    clearValues();
    if (setter_) setter_(fn);
}
