#pragma once
// The plain geometry records members are declared with: a point, a size and a rectangle of floats.
#include <vector>

struct CGPoint {
    float x = 0, y = 0;
    bool operator==(const CGPoint&) const = default;
};
struct CGSize {
    float width = 0, height = 0;
    bool operator==(const CGSize&) const = default;
};
struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;
};

// The records as runs of floats (x, y; width, height; x, y, width, height), and back from a run
// of the right length.

inline std::vector<float> xkGeometryFloats(const CGPoint& p) { return {p.x, p.y}; }
inline std::vector<float> xkGeometryFloats(const CGSize& s) { return {s.width, s.height}; }
inline std::vector<float> xkGeometryFloats(const CGRect& r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }
inline void xkGeometryFromFloats(const std::vector<float>& f, CGPoint& p) { p = {f.at(0), f.at(1)}; }
inline void xkGeometryFromFloats(const std::vector<float>& f, CGSize& s) { s = {f.at(0), f.at(1)}; }
inline void xkGeometryFromFloats(const std::vector<float>& f, CGRect& r) { r = {{f.at(0), f.at(1)}, {f.at(2), f.at(3)}}; }
