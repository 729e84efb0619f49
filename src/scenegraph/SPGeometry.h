/*
 * Gives the scene graph its small geometry types and number helpers. Point methods return a new
 * value and leave the original alone, while rectangle setters and matrix operations change the
 * object itself. The origin, empty and identity tests compare exactly; isEquivalent allows for
 * rounding.
 */
#pragma once
// Points, rectangles (top-left origin, y down) and 2-D affine matrices. Plain values: they live on
// the stack, so bounds, hit tests and touches allocate nothing.
#include <cstdint>
#include <string>

struct SPPoint {
    float x = 0, y = 0;

    SPPoint() = default;
    SPPoint(float x_, float y_) : x(x_), y(y_) {}
    static SPPoint pointWithPolarLength(float length, float angle);

    float length() const;
    float lengthSquared() const { return x * x + y * y; }
    float angle() const;
    // The same exact test by which normalize() rejects a point.
    bool isOrigin() const { return x == 0 && y == 0; }

    SPPoint invert() const { return {-x, -y}; }
    SPPoint addPoint(const SPPoint& p) const { return {x + p.x, y + p.y}; }
    SPPoint subtractPoint(const SPPoint& p) const { return {x - p.x, y - p.y}; }
    SPPoint scaleBy(float s) const { return {x * s, y * s}; }
    SPPoint rotateBy(float angle) const;
    float dot(const SPPoint& p) const { return x * p.x + y * p.y; }
    // Raises "InvalidOperation" for the origin.
    SPPoint normalize() const;
    bool isEquivalent(const SPPoint& p) const;
    std::string description() const;

    static float distanceFromPoint(const SPPoint& a, const SPPoint& b);
    static SPPoint interpolateFromPoint(const SPPoint& from, const SPPoint& to, float ratio);
    static float angleBetweenPoint(const SPPoint& a, const SPPoint& b);
};

struct SPRectangle {
    float x = 0, y = 0, width = 0, height = 0;

    SPRectangle() = default;
    SPRectangle(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}

    // Edges inclusive.
    bool containsX(float px, float py) const { return px >= x && py >= y && px <= x + width && py <= y + height; }
    bool containsPoint(const SPPoint& p) const { return containsX(p.x, p.y); }
    bool containsRectangle(const SPRectangle& r) const;
    // Rectangles that only share an edge do not intersect.
    bool intersectsRectangle(const SPRectangle& r) const;
    // (0, 0, 0, 0) when they do not overlap.
    SPRectangle intersectionWithRectangle(const SPRectangle& r) const;
    SPRectangle uniteWithRectangle(const SPRectangle& r) const;

    void setEmpty() { x = y = width = height = 0; }
    // One zero side is enough; a negative size does not count as empty.
    bool isEmpty() const { return width == 0 || height == 0; }

    float top() const { return y; }
    // Moves the rectangle and keeps its height: with y 10 and height 20, setTop(15) puts the
    // bottom at 35.
    void setTop(float v) { y = v; }
    float left() const { return x; }
    void setLeft(float v) { x = v; }
    float bottom() const { return y + height; }
    // Keeps the top and changes the height: with y 10, setBottom(25) gives a height of 15, and a
    // value less than y gives a negative one.
    void setBottom(float v) { height = v - y; }
    float right() const { return x + width; }
    void setRight(float v) { width = v - x; }
    SPPoint topLeft() const { return {x, y}; }
    void setTopLeft(const SPPoint& p) { x = p.x, y = p.y; }
    SPPoint bottomRight() const { return {right(), bottom()}; }
    // The size is measured from the current origin, so when changing both corners set the top left
    // first.
    void setBottomRight(const SPPoint& p) { setRight(p.x), setBottom(p.y); }
    SPPoint size() const { return {width, height}; }
    void setSize(const SPPoint& p) { width = p.x, height = p.y; }

    bool isEquivalent(const SPRectangle& r) const;
    std::string description() const;
};

// Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty).
struct SPMatrix {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    SPMatrix() = default;
    SPMatrix(float a_, float b_, float c_, float d_, float tx_, float ty_) : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}

    // Replaces all six fields, not just a.
    void setA(float a_, float b_, float c_, float d_, float tx_, float ty_) { *this = SPMatrix(a_, b_, c_, d_, tx_, ty_); }
    void identity() { *this = SPMatrix(); }
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    // Zero for a matrix that has no inverse; invert() divides by this value.
    float determinant() const { return a * d - b * c; }

    // This transformation followed by m.
    void concatMatrix(const SPMatrix& m);
    // Acts after the scale already there: a matrix that scales by 2 and is then moved by 10 maps x
    // to 2x + 10.
    void translateXBy(float dx, float dy) { tx += dx, ty += dy; }
    void scaleXBy(float sx, float sy);
    void scaleBy(float s) { scaleXBy(s, s); }
    void rotateBy(float angle);
    // A singular matrix gives infinities or NaN.
    void invert();
    SPPoint transformPoint(const SPPoint& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Takes x and y by value, so the outputs may overwrite the caller's own variables.
    void transformXY(float x, float y, float* outX, float* outY) const {
        *outX = a * x + c * y + tx;
        *outY = b * x + d * y + ty;
    }
    bool isEquivalent(const SPMatrix& m) const;
    std::string description() const;
};

// Number helpers.
namespace SPUtils {
int nextPowerOfTwo(int n);
// In [0, 1].
float randomFloat();
// Truncates toward zero: 0 and 10 give 0 to 9, and 10 only when randomFloat() returns exactly 1.
int randomIntBetweenMin(int min, int max);
}  // namespace SPUtils
