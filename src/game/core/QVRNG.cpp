#include "game/core/QVRNG.h"

PLATFORM_CLASS_IMPL(QVRNG, platform::Object)

std::shared_ptr<QVRNG> QVRNG::initWithSeed(std::int32_t seed) { return std::make_shared<QVRNG>(seed); }

void QVRNG::setSeed(std::int32_t seed) {
    // Negation in unsigned arithmetic: the most negative seed wraps to itself instead of
    // overflowing.
    if (seed < 0) seed = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(seed));
    seed_ = seed;
    state_ = seed;
}

std::int32_t QVRNG::randomInt() {
    // The product as a signed 64-bit number, its remainder taken as unsigned 64-bit: the
    // result always lies below 2^31 - 1.
    const std::int64_t product = static_cast<std::int64_t>(state_) * 16807;
    state_ = static_cast<std::int32_t>(static_cast<std::uint64_t>(product) % 2147483647ULL);
    return state_;
}

std::int32_t QVRNG::randomIntFrom(std::int32_t from, std::int32_t to) {
    if (from >= to) return from;
    // The span may exceed the 32-bit range (from = -2^31, to = 2^31 - 1).
    const std::int64_t span = static_cast<std::int64_t>(to) - from + 1;
    return static_cast<std::int32_t>(from + static_cast<std::int64_t>(randomInt()) % span);
}

float QVRNG::randomFloat() { return static_cast<float>(randomInt()) * 0x1p-31f; }

double QVRNG::randomDouble() { return static_cast<double>(randomInt()) / 2147483647.0; }

float QVRNG::randomFloatFrom(float from, float to) { return from + (to - from) * randomFloat(); }

int QVRNG::randomIndexWithWeights(const std::vector<double>& weights) {
    const float r = randomFloat();
    float sum = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        sum += static_cast<float>(weights[i]);
        if (r < sum) return static_cast<int>(i);
    }
    return -1;
}
