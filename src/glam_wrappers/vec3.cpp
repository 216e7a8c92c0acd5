// Vec3: the double-precision 3-vector class, the point and direction type of the whole interface.
// Besides the shared vector class, its dictionary and JSON forms.
#include "glam_wrappers/vector.hpp"

namespace verodavi {

namespace {

constexpr std::string_view vec3_expecting = "a sequence of 3 f64 values";

PyObject *to_dict(const DVec3 &v) { return flat_tuple(vector::Flat<3>(v).c); }

DVec3 from_dict(PyObject *obj) {
    double c[3];
    read_dict_form_or_raise(obj, c);
    return vector::from_flat<3>(c);
}

std::optional<DVec3> try_from_dict(PyObject *obj) {
    double c[3];
    if (read_dict_form(obj, c)) return std::nullopt;
    return vector::from_flat<3>(c);
}

std::string to_json(const DVec3 &v) { return flat_json(vector::Flat<3>(v).c); }

DVec3 from_json(JsonText json) {
    double c[3];
    read_flat_json_or_raise(json, c, vec3_expecting);
    return vector::from_flat<3>(c);
}

std::optional<DVec3> try_from_json(JsonText json) {
    double c[3];
    if (read_flat_json(json, c, vec3_expecting)) return std::nullopt;
    return vector::from_flat<3>(c);
}

ClassSpec vec3_spec() {
    ClassSpec s = vector::spec<3>();
    const MethodRow methods[] = {
        method<"Vec3", "to_dict($self)", &to_dict>(),
        static_method<"Vec3", "from_dict(obj)", &from_dict>(),
        static_method<"Vec3", "try_from_dict(obj)", &try_from_dict>(),
        method<"Vec3", "to_json($self)", &to_json>(),
        static_method<"Vec3", "from_json(json)", &from_json>(),
        static_method<"Vec3", "try_from_json(json)", &try_from_json>(),
    };
    s.add(methods);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<DVec3>::cls{&vec3_spec};

}  // namespace verodavi
