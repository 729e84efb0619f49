/*
 * Converts between hex coordinates, world points and pixels, and holds the looping or branching
 * integer helpers. World points measure one hex as 1 wide and rows 0.866 apart; pixels are 100 per
 * unit across and 50 per unit down. Point lookups first pick a row band and a half-column, then
 * correct for the slanted edges.
 */
#include "mapdata/QVHexMath.h"

// Euclid's algorithm: 12 and 18 become 12 and 6, then 0 and 6. Two zeros give 0.
int32_t qv_gcd(int32_t a, int32_t b) {
    while (a != 0 && b != 0) {
        const int32_t oldA = a, oldB = b;
        if (a >= b) {
            a = qv_mod(a, b);
        } else {
            b = qv_mod(b, a);
        }
        // With a negative operand a step can leave both values as they were, and the loop would
        // never end; such pairs have no divisor worth reducing by.
        if (a == oldA && b == oldB) return 1;
    }
    // One of the two is 0 here, so the sum is the other.
    return qv_wrap_add(a, b);
}

int32_t qv_hex_step_distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t dx = qv_wrap_sub(x2, x1);
    int32_t dy = qv_wrap_sub(y2, y1);
    int32_t ax = qv_wrap_abs(dx);
    int32_t ay = qv_wrap_abs(dy);
    // A step may change x and y by one in opposite directions, so such differences share steps: 3
    // and -2 take 3 steps, while 3 and 2 take 5.
    if ((dx < 0 && 0 < dy) || (dy < 0 && 0 < dx)) return ax > ay ? ax : ay;
    return qv_wrap_add(ax, ay);
}

QVPointF qv_hex_to_world_pixels(int32_t x, int32_t y) {
    float wx = static_cast<float>(x) + static_cast<float>(y) * 0.5f;
    float wy = static_cast<float>(static_cast<double>(y) * 0.8660254037844386);
    return {wx * 100.0f, wy / 0.02f};
}

QVPointF qv_world_point_to_pixels(float px, float py) { return {px * 100.0f, py / 0.02f}; }

QVPointF qv_world_pixels_to_point(float px, float py) { return {px / 100.0f, py * 0.02f}; }

// The corner of the hex's bounding box, half a hex left and 0.577 up from its centre: hex 0,0
// gives about -50, -28.87.
QVPointF qv_hex_corner_to_world_pixels(int32_t x, int32_t y) {
    float wx = static_cast<float>(x) + static_cast<float>(y) * 0.5f;
    wx = wx + (-0.5f);
    double wy = static_cast<double>(y) * 0.8660254037844386 + (-0.5773502691896258);
    return {wx * 100.0f, static_cast<float>(wy / static_cast<double>(0.02f))};
}

int32_t qv_world_y_to_hex_row(float py) {
    float yy = static_cast<float>((static_cast<double>(py) + 0.5773502691896258) / 0.8660254037844386);
    return qv_to_int32(std::floor(yy));
}

// Counts half-columns, then removes the row's shift. Flooring matters left of zero: px -0.7 in row
// 0 gives -1, halved to column -1.
int32_t qv_world_x_to_hex_column(float px, int32_t row) {
    float a = px + 0.5f;
    return qv_floor_div(qv_wrap_sub(qv_to_int32(std::floor(a + a)), row), 2);
}

QVHexCoord qv_world_point_to_hex(float px, float py) {
    float a = px + 0.5f;
    float c = std::floor(a + a);
    float yy = static_cast<float>((static_cast<double>(py) + 0.5773502691896258) / 0.8660254037844386);
    int32_t row = qv_to_int32(std::floor(yy));
    int32_t hx = qv_floor_div(qv_wrap_sub(qv_to_int32(c), row), 2);
    float frac = yy - static_cast<float>(row);
    // The first third of a band is shared with the row before. There t runs 0 to 1 down the slant
    // and u runs 0 to 1 across the hex, with the tip at 0.5. Point 0.4, -0.5 has t about 0.27 and
    // u 0.9, so it falls to hex 1, -1.
    if (frac < 0.333f) {
        float t = frac / 0.333f;
        float u = a - (static_cast<float>(hx) + static_cast<float>(row) * 0.5f);
        if (u > 0.5f) {
            float w = u + (-0.5f);
            if (w + w > t) return {qv_wrap_add(hx, 1), qv_wrap_sub(row, 1)};
        } else {
            if ((u + u) + t < 1.0f) return {hx, qv_wrap_sub(row, 1)};
        }
    }
    return {hx, row};
}

QVHexCoord qv_world_point_to_hex_double(double px, double py) {
    double a = px + 0.5;
    double c = std::floor(a + a);
    double yy = (py + 0.5773502691896258) / 0.8660254037844386;
    int32_t row = qv_to_int32(std::floor(yy));
    int32_t hx = qv_floor_div(qv_wrap_sub(qv_to_int32(c), row), 2);
    double frac = yy - static_cast<double>(row);
    // The exact third, unlike the float version's 0.333, so the two can disagree close to an edge.
    if (frac < 0.3333333333333333) {
        double t = frac * 3.0;
        double u = a - (static_cast<double>(hx) + static_cast<double>(row) * 0.5);
        if (u > 0.5) {
            double w = u + (-0.5);
            if (w + w > t) return {qv_wrap_add(hx, 1), qv_wrap_sub(row, 1)};
        } else {
            if ((u + u) + t < 1.0) return {hx, qv_wrap_sub(row, 1)};
        }
    }
    return {hx, row};
}

QVHexCoord qv_world_point_to_friendly(float px, float py) {
    QVHexCoord h = qv_world_point_to_hex(px, py);
    return qv_hex_to_friendly(h.x, h.y);
}
