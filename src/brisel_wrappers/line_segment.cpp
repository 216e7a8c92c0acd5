// LineSegment: the segment from start (the property p1) to end (p2).
#include "brisel_wrappers/shape.hpp"

namespace verodavi {

namespace {

using linal::Vec3;
using wendle::LineSegment;
using R = RowsOf<LineSegment>;

// Only the two end points; they are stored as the record's start and end.
constexpr auto signature = R::signature<"(p1=None, p2=None, *, __pickle_state__=None)">;

LineSegment make(std::optional<Vec3> p1, std::optional<Vec3> p2, std::optional<StateBytes> state) {
    // A pickle state wins and is decoded as stored; p1 and p2 are then ignored.
    if (state) return shape::decode<LineSegment>(*state);
    require<signature>(p1, p2);
    return {*p1, *p2};
}

// The repr says start and end, although the properties and constructor say p1 and p2.
std::string text(const LineSegment &s) { return text_of("LineSegment(start: ", s.start, ", end: ", s.end, ")"); }

// p1 and p2 are the record's start and end under the constructor's names.
const PropertyRow properties[] = {
    property<"p1", &member<&LineSegment::start>>(),
    property<"p2", &member<&LineSegment::end>>(),
};

const MethodRow methods[] = {
    R::method<"bounding_sphere($self)", &shape::bounding_sphere<LineSegment>>(),
};

ClassSpec line_segment_spec() {
    // The dataclass fields p1 and p2 match the constructor's keywords.
    ClassSpec s = shape::spec<LineSegment, &text>(doc<signature>(), {"p1", "p2"});
    s.add(properties).add(methods).add(R::constructor<signature, &make>());
    return s;
}

}  // namespace

constinit LazyClass ClassOf<LineSegment>::cls{&line_segment_spec};

}  // namespace verodavi
