/*
 * Builds, keys and archives a bookmark for one map hex. The pair hexX/hexY is what gets stored and
 * keyed; userHexX/userHexY are derived from it and are neither archived nor declared as
 * properties. The factories and initWithCoder derive them on the spot, while code that sets hexX
 * or hexY directly must call fillFields before showing the bookmark.
 */
#include "game/records/QVBookmark.h"

#include <cstdio>
#include <limits>

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

using platform::Value;

namespace {
void describeQVBookmark(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVBookmark, hexX);
    XK_PROPERTY(i, QVBookmark, hexY);
    XK_PROPERTY(i, QVBookmark, name);
}

// Friendly x is x + y/2 (truncating); a sum beyond 32 bits stops at the edge instead of wrapping.
std::int32_t friendlyX(std::int32_t x, std::int32_t y) {
    // Division truncates toward zero, so (3,5) gives 3 + 2 = 5 and (3,-5) gives 3 - 2 = 1. The
    // 64-bit sum cannot overflow before the limits are tested.
    const std::int64_t sum = static_cast<std::int64_t>(x) + y / 2;
    if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

// A whole number that fits 32 bits, else none.
bool coordinate(const Value& v, std::int32_t& out) {
    if (auto i = v.as<std::int64_t>()) {
        if (*i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max()) return false;
        out = static_cast<std::int32_t>(*i);
        return true;
    }
    return false;
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVBookmark, platform::Object, describeQVBookmark)

std::shared_ptr<QVBookmark> QVBookmark::initWithHexX(std::int32_t hexX, std::int32_t hexY, std::string name) {
    // The town mark is not archived, so a bookmark decoded into a new object reads as no town.
    auto b = savedWithHexX(hexX, hexY, std::move(name));
    b->isTown_ = true;
    return b;
}

std::shared_ptr<QVBookmark> QVBookmark::savedWithHexX(std::int32_t hexX, std::int32_t hexY, std::string name) {
    auto b = create();
    b->hexX = hexX;
    b->hexY = hexY;
    b->name = std::move(name);
    b->userHexX = friendlyX(hexX, hexY);
    b->userHexY = hexY;
    return b;
}

std::string QVBookmark::keyFor(std::int32_t hexX, std::int32_t hexY) { return std::to_string(hexX) + "_" + std::to_string(hexY); }

std::string QVBookmark::defaultDisplayString() const { return "(" + std::to_string(userHexX) + "," + std::to_string(userHexY) + ")"; }

std::string QVBookmark::description() const {
    return "{\nname: " + name + "\nhexX: " + std::to_string(userHexX) + "\nhexY:" + std::to_string(userHexY) + "\n}";
}

void QVBookmark::fillFields() {
    userHexX = friendlyX(hexX, hexY);
    userHexY = hexY;
    // Must follow the two lines above, since the default text reads the friendly pair: hex (3,5)
    // is named "(5,5)".
    if (name.empty()) name = defaultDisplayString();
}

void QVBookmark::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInt("hexX", hexX);
    coder.encodeInt("hexY", hexY);
    // An empty name is written as null, which initWithCoder accepts and turns back into empty
    // text.
    coder.encodeObject("name", name.empty() ? Value() : Value(name));
}

void QVBookmark::initWithCoder(const platform::KeyedUnarchiver& coder) {
    // Coordinates that are no 32-bit whole numbers make the entry unusable: marked so, and skipped
    // by whoever reads the archive.
    std::int32_t x = 0, y = 0;
    // A bad hexX stops the test before hexY is read, leaving both at 0.
    valid_ = coordinate(coder.decodeObject("hexX"), x) && coordinate(coder.decodeObject("hexY"), y);
    hexX = x;
    hexY = y;
    const Value n = coder.decodeObject("name");
    if (!n.isNull() && !n.isString()) valid_ = false;
    name = n.isString() ? n.string() : std::string();
    userHexX = friendlyX(hexX, hexY);
    userHexY = hexY;
}
