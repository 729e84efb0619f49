#pragma once
// Reading back what a GL context drew.
#include <cstdint>
#include <vector>

namespace platform::gl {

// w x h pixels of the bound framebuffer as tightly packed RGBA rows, top row first.
std::vector<std::uint8_t> readPixelsTopDown(int w, int h);

}  // namespace platform::gl
