// The curve record readers on arbitrary bytes: every input is read as each kind; a read must either
// fail with an error or give a value that writes and reads back to the same bytes, and that the
// curve operations answer without fault.
#include <wendle/control_points.hpp>
#include <wendle/serde.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

template <class T>
const T *check(pickle::ByteView input, T &value) {
    const auto first = wendle::from_state<T>(input);
    if (!first) {
        if (first.error().message().empty()) std::abort();
        return nullptr;
    }
    const pickle::Bytes state = wendle::to_state(*first);
    const auto second = wendle::from_state<T>(state);
    if (!second) std::abort();
    if (wendle::to_state(*second) != state) std::abort();
    value = *first;
    return &value;
}

template <class C>
void exercise(pickle::ByteView input) {
    C c;
    if (!check(input, c)) return;
    for (float t : {-0.5f, 0.0f, 0.37f, 1.0f, 2.0f}) {
        (void)c.point(t), (void)wendle::curvature(c, t), (void)wendle::normal(c, t);
        (void)c.subcurve(t, 0.5f), (void)wendle::t_at_distance(c, t);
    }
    (void)c.length(), (void)c.nearest({0.5f, 0.5f, 0.5f}), (void)wendle::bounds(c), (void)c.reversed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const pickle::ByteView input(data, size);
    wendle::Interval i;
    check(input, i);
    wendle::Nearest n;
    check(input, n);
    exercise<wendle::bezier::Bezier<3>>(input);
    exercise<wendle::bezier::Bezier<4>>(input);
    exercise<wendle::spline::Spline>(input);
    exercise<wendle::polyline::Polyline>(input);
    return 0;
}
