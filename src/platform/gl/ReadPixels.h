#pragma once
// Reading back what a GL context drew.
#include <cstdint>
#include <vector>

namespace platform::gl {

// w x h pixels of the bound framebuffer as tightly packed RGBA rows, top row first.
std::vector<std::uint8_t> readPixelsTopDown(int w, int h);
// The same into `into`, which keeps its memory when it already has the size: a caller reading many
// frames of one size touches no fresh pages.
void readPixelsTopDown(int w, int h, std::vector<std::uint8_t>& into);

}  // namespace platform::gl
