#pragma once
// A pair of hex coordinates.
#include <cstdint>

struct QVHexPair {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const QVHexPair&) const = default;
};
