#pragma once
// Software decoding of PVRTC 2 and 4 bits per pixel (the GL here has no PVRTC), to straight RGBA
// rows, top row first.
#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<std::uint8_t> pvrtcDecode(const std::uint8_t* data, std::size_t size, int width, int height, bool twoBpp);
