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
struct Names;
template <>
struct Names<3> {
    static constexpr FixedString name = "QuadraticBezier";
    static constexpr FixedString signature = "QuadraticBezier(p0=None, p1=None, p2=None, *, __pickle_state__=None)";
    static constexpr const char *missing = "QuadraticBezier requires p0, p1, p2 arguments";
    static constexpr const char *text = "QuadraticBezier(3 points)";
};
template <>
struct Names<4> {
    static constexpr FixedString name = "CubicBezier";
    static constexpr FixedString signature =
        "CubicBezier(p0=None, p1=None, p2=None, p3=None, *, __pickle_state__=None)";
    static constexpr const char *missing = "CubicBezier requires p0, p1, p2, p3 arguments";
    static constexpr const char *text = "CubicBezier(4 points)";
};

// The state wins; otherwise every control point must be given.
template <std::size_t N>
Bezier<N> build(const std::array<std::optional<Vec3>, N> &given, const std::optional<StateBytes> &state) {
    if (state) return curve::decode<Bezier<N>>(*state);
    Bezier<N> b;
    for (std::size_t k = 0; k < N; ++k) {
        if (!given[k]) raise(PyExc_ValueError, Names<N>::missing);
        b.points[k] = *given[k];
    }
    return b;
}

Bezier<3> make_quadratic(std::optional<Vec3> p0, std::optional<Vec3> p1, std::optional<Vec3> p2,
                         std::optional<StateBytes> state) {
    return build<3>({p0, p1, p2}, state);
}

Bezier<4> make_cubic(std::optional<Vec3> p0, std::optional<Vec3> p1, std::optional<Vec3> p2, std::optional<Vec3> p3,
                     std::optional<StateBytes> state) {
    return build<4>({p0, p1, p2, p3}, state);
}

// The coordinates are never printed.
template <std::size_t N>
std::string text(const Bezier<N> &) {
    return Names<N>::text;
}

template <std::size_t N, auto Make>
ClassSpec bezier_spec() {
    constexpr auto &name = Names<N>::name;
    using R = Rows<name>;
    ClassSpec s = curve::spec<Bezier<N>, name, &text<N>>(doc<Names<N>::signature>());
    const MethodRow methods[] = {R::template method<"split($self, t)", method_of<&Bezier<N>::split>>()};
    s.add(methods).add(R::template constructor<Names<N>::signature, Make>());
    return s;
}

}  // namespace

constinit LazyClass ClassOf<Bezier<3>>::cls{&bezier_spec<3, &make_quadratic>};
constinit LazyClass ClassOf<Bezier<4>>::cls{&bezier_spec<4, &make_cubic>};

}  // namespace verodavi
