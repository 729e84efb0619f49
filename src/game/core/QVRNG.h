#pragma once
// The game's seeded Park-Miller (minimal standard) generator. Its sequences are part of the
// game's look (map decoration is drawn from per-brush seeds), so they must be the same on every
// device for every seed: the arithmetic is done in fixed-width unsigned and 64-bit integers.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ClassInfo.h"
#include "platform/Object.h"

class QVRNG : public platform::Object {
    PLATFORM_CLASS(QVRNG)
public:
    static std::shared_ptr<QVRNG> create() { return initWithSeed(1); }
    static std::shared_ptr<QVRNG> initWithSeed(std::int32_t seed);
    explicit QVRNG(std::int32_t seed = 1) { setSeed(seed); }

    // A negative seed counts as its absolute value (the most negative one stays as it is).
    void setSeed(std::int32_t seed);
    std::int32_t getSeed() const { return seed_; }

    // The next state, in 0 ... 2147483646.
    std::int32_t randomInt();
    // from ... to, both included; `from` itself, without drawing, when from >= to.
    std::int32_t randomIntFrom(std::int32_t from, std::int32_t to);
    // randomInt as a float times 2^-31: in 0 ... 1, and exactly 1 for states from 2147483584 on.
    float randomFloat();
    // randomInt / 2147483647: in 0 ... 1, never 1.
    double randomDouble();
    float randomFloatFrom(float from, float to);
    // Index of the first weight whose running sum exceeds one randomFloat draw; -1 when the
    // weights run out first (they are meant to sum to 1). Always draws once.
    int randomIndexWithWeights(const std::vector<double>& weights);

private:
    std::int32_t seed_ = 1;
    std::int32_t state_ = 1;
};
