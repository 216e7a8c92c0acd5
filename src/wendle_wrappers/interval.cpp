// Interval: a parameter range, as every curve's domain() gives it.
#include <optional>

#include "wendle_wrappers/curve.hpp"

namespace verodavi {

using wendle::Interval;

namespace {
// These are the attribute names Arg<Interval> looks up when the other operand is not an Interval
// object.
Interned name_min{"min"}, name_max{"max"};
}

// Another interval to compare with: an Interval's record, else any object's attributes min and max
// (floats, narrowed), in that order.
template <>
struct Arg<Interval> {
    static Interval convert(PyObject *o) {
        if (is_exactly<Interval>(o)) return value_of<Interval>(o);
        // min is read first, so an object that has neither attribute fails on min. Both values are
        // narrowed to float.
        const float min = attribute<float>(o, name_min);
        return {min, attribute<float>(o, name_max)};
    }
};

namespace {

using R = RowsOf<Interval>;
constexpr auto signature = R::signature<"(min=None, max=None, *, __pickle_state__=None)">;

Interval make(std::optional<float> min, std::optional<float> max, std::optional<StateBytes> state) {
    // When a pickle state is given it takes precedence, and any min or max passed with it is
    // ignored.
    if (state) return curve::decode<Interval>(*state);
    // With no state, both bounds must be given. This check runs before the next line dereferences
    // the optionals.
    require<signature>(min, max);
    return {*min, *max};
}

// The text shows both bounds, named as the constructor's parameters.
std::string text(const Interval &i) { return text_of("Interval(min=", i.min, ", max=", i.max, ")"); }

ClassSpec interval_spec() {
    ClassSpec s = value_class<Interval>(doc<signature>());
    s.with_fields({"min", "max"});
    // The casts on clamp and abs_diff_eq choose one overload out of wendle's function sets: the
    // Interval with a float, and two Intervals with a tolerance.
    const MethodRow methods[] = {
        R::static_method<"unit()", &Interval::unit>(),
        R::static_method<"all()", &Interval::all>(),
        R::method<"span($self)", &wendle::span>(),
        R::method<"lerp($self, s)", &wendle::lerp>(),
        R::method<"clamp($self, t)", static_cast<float (*)(const Interval &, float)>(&wendle::clamp)>(),
        R::method<"contains($self, t)", &wendle::contains>(),
        R::method<"is_finite($self)", &wendle::is_finite>(),
        R::method<"abs_diff_eq($self, rhs, max_abs_diff)",
                  static_cast<bool (*)(const Interval &, const Interval &, float)>(&wendle::abs_diff_eq)>(),
        R::method<"__getnewargs_ex__($self)", curve::getnewargs<Interval>>(),
    };
    const PropertyRow properties[] = {
        property<"min", &member<&Interval::min>>(),
        property<"max", &member<&Interval::max>>(),
    };
    const SlotRow slots[] = {slot<Py_tp_repr, &repr_slot<Interval, &text>>()};
    // The constructor row is added last, after the methods, properties and repr slot.
    s.add(methods).add(properties).add(slots).add(R::constructor<signature, &make>());
    return s;
}

}  // namespace

// interval_spec is the spec function this LazyClass is built from; the module's exec step calls
// get() on it to add Interval.
constinit LazyClass ClassOf<Interval>::cls{&interval_spec};

}  // namespace verodavi
