// QuadraticBezier and CubicBezier: the Bezier curves of three and four control points. One
// constructor rule, one text and the split member for both, each class naming itself.
#include <array>
#include <optional>

#include "wendle_wrappers/curve.hpp"

namespace verodavi {

namespace {

using linal::Vec3;
using wendle::bezier::Bezier;

template <std::size_t N>
using R = RowsOf<Bezier<N>>;

constexpr auto quadratic = R<3>::signature<"(p0=None, p1=None, p2=None, *, __pickle_state__=None)">;
constexpr auto cubic = R<4>::signature<"(p0=None, p1=None, p2=None, p3=None, *, __pickle_state__=None)">;

// The state wins; otherwise every control point must be given.
Bezier<3> make_quadratic(std::optional<Vec3> p0, std::optional<Vec3> p1, std::optional<Vec3> p2,
                         std::optional<StateBytes> state) {
    if (state) return curve::decode<Bezier<3>>(*state);
    require<quadratic>(p0, p1, p2);
    return {{*p0, *p1, *p2}};
}

Bezier<4> make_cubic(std::optional<Vec3> p0, std::optional<Vec3> p1, std::optional<Vec3> p2, std::optional<Vec3> p3,
                     std::optional<StateBytes> state) {
    if (state) return curve::decode<Bezier<4>>(*state);
    require<cubic>(p0, p1, p2, p3);
    return {{*p0, *p1, *p2, *p3}};
}

// The number of points, never the coordinates.
template <std::size_t N>
std::string text(const Bezier<N> &) {
    return text_of(ClassOf<Bezier<N>>::name.data, "(", N, " points)");
}

template <std::size_t N, FixedString Signature, auto Make>
ClassSpec bezier_spec() {
    ClassSpec s = curve::spec<Bezier<N>, &text<N>>(doc<Signature>());
    const MethodRow methods[] = {R<N>::template method<"split($self, t)", method_of<&Bezier<N>::split>>()};
    s.add(methods).add(R<N>::template constructor<Signature, Make>());
    return s;
}

}  // namespace

constinit LazyClass ClassOf<Bezier<3>>::cls{&bezier_spec<3, quadratic, &make_quadratic>};
constinit LazyClass ClassOf<Bezier<4>>::cls{&bezier_spec<4, cubic, &make_cubic>};

}  // namespace verodavi
