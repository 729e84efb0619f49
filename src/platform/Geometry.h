#pragma once
// Plain geometry values of the platform layer, in points unless a name says pixels.
namespace platform {

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    Size size() const { return {width, height}; }
    bool operator==(const Rect&) const = default;
};

}  // namespace platform
