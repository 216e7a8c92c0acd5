// The numerical pieces the curves share: speed integration, the float-to-index conversion and the
// segment rule of the point-list curves.
#pragma once

#include <array>
#include <cstddef>
#include <limits>

#include <wendle/curve.hpp>

namespace wendle::util {

// Five-point Gauss-Legendre rule on [-1, 1], as seven-decimal single-precision literals (three of
// them are not the correctly rounded values of the exact rule; the rule is used as written).
inline constexpr std::array<float, 5> GAUSS_NODES = {-0.9061798f, -0.5384693f, 0.0f, 0.5384693f, 0.9061798f};
inline constexpr std::array<float, 5> GAUSS_WEIGHTS = {0.2369269f, 0.4786287f, 0.5688889f, 0.4786287f, 0.2369269f};

// Arc length from 0 to t: the speed integrated by the five-point rule over `panels` equal panels,
// the panels' shares added in order. t <= 0 gives 0; a NaN t is not <= 0 and gives NaN.
template <Curve C>
float integrate_speed(const C &curve, float t, std::size_t panels) {
    if (t <= 0.0f) return 0.0f;
    const float h = t / static_cast<float>(panels);
    const float half = h * 0.5f;
    float total = 0.0f;
    for (std::size_t i = 0; i < panels; ++i) {
        const float mid = h * (static_cast<float>(i) + 0.5f);
        float sum = 0.0f;
        for (std::size_t j = 0; j < GAUSS_NODES.size(); ++j)
            sum = sum + GAUSS_WEIGHTS[j] * linal::length(curve.velocity(mid + half * GAUSS_NODES[j]));
        total = total + half * sum;
    }
    return total;
}

// s truncated toward zero, saturating: NaN, zero and negatives give 0, values beyond the index
// range the largest index. Never the undefined float-to-integer conversion.
inline std::size_t to_index(float s) {
    if (!(s > 0.0f)) return 0;
    if (s >= 0x1p64f) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(s);
}

// Segment i of a point-list curve of n >= 2 points and the local parameter u in it. Each segment
// gets an equal share of [0, 1]; t outside it holds the end segments (never extrapolates), and
// t = 1 falls in the last segment at u = 1. A NaN t gives segment 0 and a NaN u.
struct SegmentAt {
    std::size_t i;
    float u;
};

inline SegmentAt segment_at(std::size_t n, float t) {
    const float m = static_cast<float>(n - 1);
    const float s = clamp(t * m, 0.0f, m);
    const std::size_t k = to_index(s);
    const std::size_t i = k < n - 1 ? k : n - 2;
    return {i, s - static_cast<float>(i)};
}

}  // namespace wendle::util
