/*
 * Does the arithmetic for points, rectangles and matrices, plus a power-of-two helper and random
 * numbers. Angles are in radians, and with y pointing down a positive one turns clockwise on
 * screen. Concatenating, scaling and rotating change a matrix in place and act after the
 * transformation it already holds.
 */
#include "scenegraph/SPGeometry.h"

#include <cmath>
#include <cstdio>
#include <random>

#include "scenegraph/SPException.h"

namespace {
// Absolute, whatever the magnitude: 1 and 1.00005 match, but near 100000, where floats lie about
// 0.008 apart, only equal values do.
constexpr float kEpsilon = 0.0001f;
bool close(float a, float b) { return std::fabs(a - b) < kEpsilon; }
// All six values are passed each time; snprintf ignores those the format does not use and cuts the
// text at 255 characters.
std::string format(const char* fmt, double a, double b, double c = 0, double d = 0, double e = 0, double f = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d, e, f);
    return buf;
}
}  // namespace

SPPoint SPPoint::pointWithPolarLength(float length, float angle) {
    return {length * std::cos(angle), length * std::sin(angle)};
}

float SPPoint::length() const { return std::sqrt(x * x + y * y); }
float SPPoint::angle() const { return std::atan2(y, x); }

SPPoint SPPoint::rotateBy(float angle) const {
    const float cs = std::cos(angle), sn = std::sin(angle);
    return {cs * x - sn * y, sn * x + cs * y};
}

SPPoint SPPoint::normalize() const {
    if (x == 0 && y == 0) SPException::raise("InvalidOperation", "Cannot normalize point in the origin");
    const float k = 1.0f / length();
    return {x * k, y * k};
}

bool SPPoint::isEquivalent(const SPPoint& p) const { return close(x, p.x) && close(y, p.y); }
std::string SPPoint::description() const { return format("(x=%f, y=%f)", x, y); }

float SPPoint::distanceFromPoint(const SPPoint& a, const SPPoint& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The ratio is not clamped: from (0, 0) to (10, 20), 0.25 gives (2.5, 5) and 1.5 runs on to (15,
// 30).
SPPoint SPPoint::interpolateFromPoint(const SPPoint& from, const SPPoint& to, float ratio) {
    return {ratio * to.x + (1 - ratio) * from.x, ratio * to.y + (1 - ratio) * from.y};
}

float SPPoint::angleBetweenPoint(const SPPoint& a, const SPPoint& b) {
    const float cs = a.dot(b) / (a.length() * b.length());
    // Rounding can lift the cosine of parallel vectors just above 1, where acos would give NaN.
    return cs >= 1.0f ? 0.0f : std::acos(cs);
}

bool SPRectangle::containsRectangle(const SPRectangle& r) const {
    return r.x >= x && r.x + r.width <= x + width && r.y >= y && r.y + r.height <= y + height;
}

bool SPRectangle::intersectsRectangle(const SPRectangle& r) const {
    const float rx = r.x, ry = r.y, rw = r.width, rh = r.height;
    // Each bracket asks whether both ends of r lie on the same outer side, so a negative width or
    // height works too.
    const bool outside = (rx <= x && rx + rw <= x) || (rx >= x + width && rx + rw >= x + width) ||
                         (ry <= y && ry + rh <= y) || (ry >= y + height && ry + rh >= y + height);
    return !outside;
}

SPRectangle SPRectangle::intersectionWithRectangle(const SPRectangle& r) const {
    const float l = std::max(x, r.x), rt = std::min(x + width, r.x + r.width);
    const float t = std::max(y, r.y), b = std::min(y + height, r.y + r.height);
    // A shared edge passes this test: (0, 0, 10, 10) and (10, 0, 5, 5) give (10, 0, 0, 5), which
    // isEmpty() reports as empty.
    if (l > rt || t > b) return {};
    return {l, t, rt - l, b - t};
}

// An empty rectangle still counts as a place: (0, 0, 0, 0) united with (5, 5, 10, 10) gives (0, 0,
// 15, 15).
SPRectangle SPRectangle::uniteWithRectangle(const SPRectangle& r) const {
    const float l = std::min(x, r.x), rt = std::max(x + width, r.x + r.width);
    const float t = std::min(y, r.y), b = std::max(y + height, r.y + r.height);
    return {l, t, rt - l, b - t};
}

bool SPRectangle::isEquivalent(const SPRectangle& r) const {
    return close(x, r.x) && close(y, r.y) && close(width, r.width) && close(height, r.height);
}

std::string SPRectangle::description() const {
    return format("(x: %f, y: %f, width: %f, height: %f)", x, y, width, height);
}

void SPMatrix::concatMatrix(const SPMatrix& m) {
    // The copy is needed because the new fields are computed from old ones that are overwritten on
    // the way.
    const SPMatrix o = *this;
    a = m.a * o.a + m.c * o.b;
    b = m.b * o.a + m.d * o.b;
    c = m.a * o.c + m.c * o.d;
    d = m.b * o.c + m.d * o.d;
    tx = m.a * o.tx + m.c * o.ty + m.tx;
    ty = m.b * o.tx + m.d * o.ty + m.ty;
}

// The translation scales as well, since scaling comes last: a tx of 10 scaled by 2 becomes 20.
void SPMatrix::scaleXBy(float sx, float sy) {
    a *= sx, c *= sx, tx *= sx;
    b *= sy, d *= sy, ty *= sy;
}

void SPMatrix::rotateBy(float angle) {
    const float cs = std::cos(angle), sn = std::sin(angle);
    const SPMatrix o = *this;
    a = cs * o.a - sn * o.b;
    b = sn * o.a + cs * o.b;
    c = cs * o.c - sn * o.d;
    d = cs * o.d + sn * o.c;
    tx = cs * o.tx - sn * o.ty;
    ty = sn * o.tx + cs * o.ty;
}

void SPMatrix::invert() {
    const SPMatrix o = *this;
    const float det = o.determinant();
    a = o.d / det;
    b = -o.b / det;
    c = -o.c / det;
    d = o.a / det;
    // Undoes the move in the inverted scale: for a = d = 2 and tx = 10, det is 4 and tx becomes
    // -20 / 4 = -5, so 2x + 10 maps back to x.
    tx = (o.c * o.ty - o.d * o.tx) / det;
    ty = (o.b * o.tx - o.a * o.ty) / det;
}

bool SPMatrix::isEquivalent(const SPMatrix& m) const {
    return close(a, m.a) && close(b, m.b) && close(c, m.c) && close(d, m.d) && close(tx, m.tx) && close(ty, m.ty);
}

std::string SPMatrix::description() const {
    return format("(a=%f, b=%f, c=%f, d=%f, tx=%f, ty=%f)", a, b, c, d, tx, ty);
}

namespace SPUtils {

// Doubles from 1, so 100 gives 128, 128 stays, and 1 or less gives 1. n must not exceed 2^30, the
// largest power of two in a 32-bit int.
int nextPowerOfTwo(int n) {
    int result = 1;
    while (result < n) result <<= 1;
    return result;
}

float randomFloat() {
    static std::mt19937 engine{std::random_device{}()};
    const std::uint32_t r = engine();
    // The largest draws round up to 2^32 when converted to float, which is why exactly 1 can come
    // out.
    return static_cast<float>(r) * (1.0f / 4294967296.0f);
}

int randomIntBetweenMin(int min, int max) {
    return static_cast<int>(static_cast<float>(min) + randomFloat() * static_cast<float>(max - min));
}

}  // namespace SPUtils
