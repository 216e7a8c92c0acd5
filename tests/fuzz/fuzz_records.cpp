// The shape and line record readers on arbitrary bytes: every input is read as each kind; a read
// must either fail with an error or give a value that writes and reads back to the same bytes.
#include <brisel/serde.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

template <class T>
void check(pickle::ByteView input) {
    const auto first = brisel::from_state<T>(input);
    if (!first) {
        if (first.error().message().empty()) std::abort();
        return;
    }
    const pickle::Bytes state = brisel::to_state(*first);
    const auto second = brisel::from_state<T>(state);
    if (!second) std::abort();
    if (brisel::to_state(*second) != state) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const pickle::ByteView input(data, size);
    check<brisel::Sphere>(input);
    check<brisel::Capsule>(input);
    check<brisel::Cylinder>(input);
    check<brisel::Cuboid>(input);
    check<brisel::Plane>(input);
    check<brisel::ConvexPolygon>(input);
    check<brisel::ConvexPolytope>(input);
    check<wendle::Line>(input);
    check<wendle::Ray>(input);
    check<wendle::LineSegment>(input);
    return 0;
}
