/*
 * Provides the arithmetic, hex geometry and seeded random draws that generation is built from. The
 * wrapping and non-trapping operations at the top carry the helpers below them, and floor division
 * in turn carries the point-to-hex lookups. Hex coordinates are skewed: each step in y also moves
 * half a hex in x. Only the generator class keeps state between calls; the hashes and one-shot
 * draws depend on their arguments alone.
 */
#pragma once
// Hex coordinates and the generator's arithmetic. The server generates the same world from the
// same seeds, so every operation here is fixed to the bit: 32-bit integer arithmetic wraps (done
// in unsigned arithmetic), single precision stays single, and the order of operations matters.
#include <cmath>
#include <cstdint>
#include <limits>

// --- 32-bit wrapping arithmetic ----------------------------------------------------------------
inline int32_t qv_wrap_add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t qv_wrap_sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t qv_wrap_mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int32_t qv_wrap_neg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
// INT32_MIN has no positive counterpart and comes back unchanged, still negative.
inline int32_t qv_wrap_abs(int32_t a) { return a < 0 ? qv_wrap_neg(a) : a; }

// Truncating division and remainder that never trap: a divisor of 0 gives a quotient of 0 and a
// remainder of a, and INT32_MIN / -1 wraps to INT32_MIN (remainder 0).
inline int32_t qv_div(int32_t a, int32_t b) {
    if (b == 0) return 0;
    if (b == -1) return qv_wrap_neg(a);
    return a / b;
}
inline int32_t qv_mod(int32_t a, int32_t b) {
    if (b == 0) return a;
    if (b == -1) return 0;
    return a % b;
}

// Float or double to a signed 32-bit integer, truncating toward zero, saturating at the limits,
// NaN giving 0.
template <class F>
inline int32_t qv_to_int32(F v) {
    if (!(v == v)) return 0;
    // As a float this limit rounds up to 2^31, so a float that passes both checks is in range for
    // the cast.
    if (v >= static_cast<F>(2147483647.0)) return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<F>(-2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// --- integer helpers ---------------------------------------------------------------------------
inline int32_t qv_positive_mod(int32_t a, int32_t b) {
    int32_t r = qv_mod(a, b);
    return r < 0 ? qv_wrap_add(r, b) : r;
}
// Rounds toward negative infinity where plain division truncates: -7 by 2 gives -3 with a
// remainder and differing signs, so -4.
inline int32_t qv_floor_div(int32_t a, int32_t b) {
    int32_t q = qv_div(a, b);
    if (qv_mod(a, b) != 0 && (a > 0) != (b > 0)) return qv_wrap_sub(q, 1);
    return q;
}
// Rounds toward positive infinity: 7 by 2 gives 3, raised to 4, while -7 by 2 stays at the
// truncated -3.
inline int32_t qv_ceil_div(int32_t a, int32_t b) {
    int32_t q = qv_div(a, b);
    if (qv_mod(a, b) != 0 && (a > 0) == (b > 0)) return qv_wrap_add(q, 1);
    return q;
}
int32_t qv_gcd(int32_t a, int32_t b);
inline int32_t qv_positive_or_zero(int32_t a) { return a > 0 ? a : 0; }
// Packs a pair into one key, 3 and 2 giving 20003. Keys stay distinct only while sx keeps within a
// span of 10000 values: 0, 1 and 10000, 0 both give 10000.
inline int32_t qv_segment_key(int32_t sx, int32_t sy) { return qv_wrap_add(sx, qv_wrap_mul(sy, 10000)); }
// Both corners belong to their rectangle, so two that share just an edge or a corner overlap. Each
// rectangle needs its minimum corner first.
inline bool qv_rects_overlap(int32_t ax0, int32_t ay0, int32_t ax1, int32_t ay1, int32_t bx0, int32_t by0, int32_t bx1,
                             int32_t by1) {
    return ax0 <= bx1 && ay0 <= by1 && ax1 >= bx0 && ay1 >= by0;
}
inline char qv_resource_type_char(int32_t type) {
    switch (type) {
        case 1: return 'i';
        case 2: return 'o';
        case 3: return 't';
        case 4: return 'u';
        default: return '0';
    }
}

// --- coordinate hash ---------------------------------------------------------------------------
// Split in two so a loop drawing for many seeds at one hex mixes the coordinates once.
inline uint32_t qv_hash_coords_base(int32_t x, int32_t y) {
    // Moves negatives into the upper range, -1 becoming 2147483646. The signed sum can't overflow
    // because x is below zero.
    if (x < 0) x += 2147483647;
    if (y < 0) y += 2147483647;
    uint32_t ux = static_cast<uint32_t>(x);
    // Unsigned, so overflow wraps as defined. Hex 1, 2 gives 1049600 * 2 + 1 = 2099201.
    return ((ux << 20) | 1024u) * static_cast<uint32_t>(y) + ux;
}
inline int32_t qv_hash_coords_seeded(uint32_t base, int32_t seed) {
    // The seed enters by exclusive or, and the sign is dropped before the offset. The base 2099201
    // with seed 0 gives 2119201.
    int32_t s = static_cast<int32_t>(base ^ static_cast<uint32_t>(seed));
    if (s < 0) s = qv_wrap_neg(s);
    return qv_wrap_add(s, 20000);
}
inline int32_t qv_hash_coords(int32_t x, int32_t y, int32_t seed) {
    return qv_hash_coords_seeded(qv_hash_coords_base(x, y), seed);
}

// --- distances ---------------------------------------------------------------------------------
inline int32_t qv_hex_distance_n(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    uint32_t dx = static_cast<uint32_t>(x2) - static_cast<uint32_t>(x1);
    uint32_t dy = static_cast<uint32_t>(y2) - static_cast<uint32_t>(y1);
    return static_cast<int32_t>(dy * dy + (dy + dx) * dx);
}
inline float qv_hex_distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return std::sqrt(static_cast<float>(qv_hex_distance_n(x1, y1, x2, y2)));
}
inline float qv_hex_distance_squared(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return static_cast<float>(qv_hex_distance_n(x1, y1, x2, y2));
}
int32_t qv_hex_step_distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
inline float qv_point_distance(float x1, float y1, float x2, float y2) {
    float ddx = x2 - x1;
    float ddy = y2 - y1;
    float xx = ddx * ddx;
    float yy = ddy * ddy;
    return std::sqrt(xx + yy);
}
inline float qv_vector_length(float x, float y) {
    float xx = x * x;
    float yy = y * y;
    return std::sqrt(xx + yy);
}

// --- conversions -------------------------------------------------------------------------------
struct QVPointF {
    float x = 0;
    float y = 0;
    bool operator==(const QVPointF&) const = default;
};
struct QVHexCoord {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const QVHexCoord&) const = default;
};

inline QVPointF qv_hex_to_world_point(int32_t x, int32_t y) {
    float half = static_cast<float>(y) * 0.5f;
    return {static_cast<float>(x) + half, static_cast<float>(static_cast<double>(y) * 0.8660254037844386)};
}
QVPointF qv_hex_to_world_pixels(int32_t x, int32_t y);
QVPointF qv_world_point_to_pixels(float px, float py);
QVPointF qv_world_pixels_to_point(float px, float py);
QVPointF qv_hex_corner_to_world_pixels(int32_t x, int32_t y);
inline float qv_hex_width_px() { return 100.0f; }
inline float qv_hex_side_length_px() { return 57.735027f; }
// Undoes most of the skew so columns run straight down: 3, 5 becomes 5, 5. Both directions must
// truncate y / 2 alike, or the round trip would shift negative odd rows.
inline QVHexCoord qv_hex_to_friendly(int32_t x, int32_t y) { return {qv_wrap_add(x, y / 2), y}; }
inline QVHexCoord qv_friendly_to_hex(int32_t fx, int32_t fy) { return {qv_wrap_sub(fx, fy / 2), fy}; }
int32_t qv_world_y_to_hex_row(float py);
int32_t qv_world_x_to_hex_column(float px, int32_t row);
QVHexCoord qv_world_point_to_hex(float px, float py);
QVHexCoord qv_world_point_to_hex_double(double px, double py);
QVHexCoord qv_world_point_to_friendly(float px, float py);

// --- Park-Miller generator ---------------------------------------------------------------------
inline int32_t qv_random_step(int32_t s) {
    if (s >= 0) {
        // 2^31 is 1 modulo 2^31 - 1, so the product's high and low parts add up to the remainder;
        // far cheaper than a 64-bit division in the generator's hottest loops.
        const uint64_t p = static_cast<uint64_t>(s) * 16807u;
        const uint64_t r = (p & 0x7fffffffu) + (p >> 31);
        // The high part is at most 16806, so a single subtraction is enough to bring the sum into
        // range.
        return static_cast<int32_t>(r >= 2147483647u ? r - 2147483647u : r);
    }
    // Only a seed of INT32_MIN stays negative after the absolute value; its product wraps.
    uint64_t p = static_cast<uint64_t>(static_cast<int64_t>(s) * 16807);
    return static_cast<int32_t>(p % 2147483647u);
}

// A sequence of draws from one seed; a seed and its negative give the same sequence. Each draw
// replaces the state, so adding, dropping or reordering calls changes every later result.
class QVRandom {
public:
    explicit QVRandom(int32_t s) : seed(qv_wrap_abs(s)), state(qv_wrap_abs(s)) {}

    int32_t next() {
        state = qv_random_step(state);
        return state;
    }
    // Both ends are included: with seed 1 the first draw from 1 to 6 is 1 + 16807 % 6 = 2.
    int32_t nextInt(int32_t a, int32_t b) {
        // An empty or single-value range uses up no draw, so the state stays put.
        if (a >= b) return a;
        state = qv_random_step(state);
        int32_t span = qv_wrap_add(qv_wrap_sub(b, a), 1);
        return qv_wrap_add(a, qv_mod(state, span));
    }
    float nextFloat() {
        state = qv_random_step(state);
        // The topmost states round up to 2^31 as floats, so exactly 1 can come out; the double
        // version stays below 1.
        return static_cast<float>(state) * 0x1p-31f;
    }
    double nextDouble() {
        state = qv_random_step(state);
        return static_cast<double>(state) / 2147483647.0;
    }
    // Walks the running total until it passes the draw: weights 0.25 and 0.75 with a draw of 0.4
    // give index 1. Weights should add up to 1; a draw at or above their total gives -1. One draw
    // is spent even when count is 0.
    int32_t nextWeightedIndex(const float* weights, int32_t count) {
        state = qv_random_step(state);
        float r = static_cast<float>(state) * 0x1p-31f;
        float sum = 0.0f;
        for (int32_t i = 0; i < count; ++i) {
            sum = sum + weights[i];
            if (r < sum) return i;
        }
        return -1;
    }

    int32_t seed;
    int32_t state;
};

// --- one-shot seeded draws ---------------------------------------------------------------------
inline int32_t qv_seeded_random_state(int32_t seed) { return qv_random_step(qv_random_step(qv_wrap_abs(seed))); }
inline int32_t qv_seeded_random_int(int32_t a, int32_t b, int32_t seed) {
    if (a >= b) return a;
    uint32_t s2 = static_cast<uint32_t>(qv_seeded_random_state(seed));
    uint32_t span = static_cast<uint32_t>(b) - static_cast<uint32_t>(a) + 1u;
    // A range covering all 2^32 values wraps the span to 0, and the state is then used without the
    // remainder.
    uint32_t r = span == 0 ? s2 : s2 % span;
    return static_cast<int32_t>(static_cast<uint32_t>(a) + r);
}
inline float qv_seeded_random_unit_float(int32_t seed) {
    return static_cast<float>(static_cast<uint32_t>(qv_seeded_random_state(seed))) * 0x1p-31f;
}
// Scales the unit draw onto a to b: from 2 to 4, a draw of 0.5 gives 3. The ends may come in
// either order.
inline float qv_seeded_random_float(float a, float b, int32_t seed) {
    float r = qv_seeded_random_unit_float(seed);
    float span = b - a;
    float scaled = span * r;
    return scaled + a;
}
