// What the shape classes share: the uniform shape protocol (motions, bounds, approximate comparison,
// collides, stretch, the pickle state and the dataclass view), the [x, y, z] lists and the
// ClassSpec every shape class starts from (with its repr from the class's text, frame/text.hpp).
// Each class's file adds its constructor, properties and own methods. The geometry of every row is
// brisel's: the motions (motion.hpp), bounds (bound.hpp), comparison (approx.hpp), pair tests
// (collide/pair.hpp) and sweeps (stretch.hpp).
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <brisel/approx.hpp>
#include <brisel/bound.hpp>
#include <brisel/collide/pair.hpp>
#include <brisel/motion.hpp>
#include <brisel/serde.hpp>
#include <brisel/stretch.hpp>

#include "brisel_wrappers/any_shape.hpp"
#include "brisel_wrappers/convert.hpp"
#include "frame/klass.hpp"
#include "frame/pickle_state.hpp"
#include "frame/sequence.hpp"
#include "frame/text.hpp"

namespace verodavi::shape {

using linal::Affine3;
using linal::Mat3;
using linal::Quat;
using linal::Vec3;

// ---- pickle state ----------------------------------------------------------------------------------

// By brisel's serde; a record is read exactly as stored (no derived field is recomputed).
template <class R>
constexpr auto decode = &decode_record<&brisel::from_state<R>>;
template <class R>
constexpr auto getnewargs = &record_getnewargs<R, &brisel::to_state<R>>;

// ---- values out ------------------------------------------------------------------------------------

// A point as the list [x, y, z] (where a Vec3 result would make a Vec3 object), and back.
inline std::array<float, 3> xyz(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 vec3(const std::array<float, 3> &t) { return {t[0], t[1], t[2]}; }

// The record's bound sphere as the tuple (centre, radius).
template <class R>
std::tuple<Vec3, float> bounding_sphere(const R &r) {
    const brisel::Sphere s = brisel::broadphase(r);
    return {s.center, s.radius};
}

// ---- the protocol ----------------------------------------------------------------------------------

// A motion returns a moved copy; the receiver never changes. Move is brisel's rule for R.
template <class R, class A, void (*Move)(R &, A)>
R moved(const R &r, A argument) {
    R out = r;
    Move(out, argument);
    return out;
}

template <class R>
concept Bounded = requires(const R &r) { brisel::obb(r); };

template <Bounded R>
brisel::Cuboid obb(const R &r) {
    return brisel::obb(r);
}
template <Bounded R>
brisel::Cuboid aabb(const R &r) {
    return brisel::aabb(r);
}
template <Bounded R>
brisel::Sphere broadphase(const R &r) {
    return brisel::broadphase(r);
}

// rhs by the kind's reader where it has one (a cylinder then compares as a capsule, and the reverse),
// else an object of the receiver's class.
template <class R>
bool abs_diff_eq(const R &r, ShapeArg<R> rhs, float max_abs_diff) {
    return brisel::abs_diff_eq(r, held(rhs), max_abs_diff);
}

// The cell of the pair matrix for the receiver's kind and the argument's, with its bound pre-tests.
template <class R>
bool collides(const R &r, AnyShape other) {
    return visit_shape(other, [&]<class O>(const O &o) -> bool {
        if constexpr (std::is_same_v<R, brisel::Pointcloud> && std::is_same_v<O, brisel::Pointcloud>)
            raise(PyExc_ValueError, "Pointcloud-Pointcloud collision is not supported");
        else return brisel::collides(r, o);
    });
}

// The pieces of a sweep, as the library returns them: one piece, either of two kinds, or a hull.
template <class V>
struct Pieces {
    V value;
};

template <class R>
auto stretch(const R &r, Vec3 translation) {
    return Pieces<decltype(brisel::stretch(r, translation))>{brisel::stretch(r, translation)};
}

}  // namespace verodavi::shape

namespace verodavi {

// A sweep's pieces become a list of Shape values, in the library's order (an edge hull's four
// capsules, then its slab), each made straight from its piece: a container between them was a
// fifth of a sweep's call.
template <class V>
struct Result<shape::Pieces<V>> {
    static std::size_t count(const brisel::AxialHull &h) { return h.edges.size() + 1; }
    template <class T>
    static std::size_t count(const T &) {
        return 1;
    }
    template <class... T>
    static std::size_t count(const std::variant<T...> &v) {
        return std::visit([](const auto &p) { return count(p); }, v);
    }
    // Each piece into the list from slot i on.
    template <class T>
    static void fill(PyObject *list, std::size_t &i, T &&piece) {
        PyObject *o = Ref::checked(to_python(VariantOf<std::remove_cvref_t<T>>{std::forward<T>(piece)})).release();
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i++), o);
    }
    static void fill(PyObject *list, std::size_t &i, brisel::AxialHull &&h) {
        for (brisel::Capsule &c : h.edges) fill(list, i, std::move(c));
        fill(list, i, std::move(h.slab));
    }
    template <class... T>
    static void fill(PyObject *list, std::size_t &i, std::variant<T...> &&v) {
        std::visit([&](auto &&p) { fill(list, i, std::move(p)); }, std::move(v));
    }
    static PyObject *make(shape::Pieces<V> &&p) {
        Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(count(p.value))));
        std::size_t i = 0;
        fill(list.get(), i, std::move(p.value));
        return list.release();
    }
};

}  // namespace verodavi

namespace verodavi::shape {

// ---- the class -------------------------------------------------------------------------------------

// The ClassSpec of the shape class over R, with its dataclass fields and the rows that every shape
// class has; `Text` is its repr.
template <class R, std::string (*Text)(const R &)>
ClassSpec spec(const char *doc, std::initializer_list<const char *> fields) {
    using Row = RowsOf<R>;
    ClassSpec s = value_class<R>(doc);
    s.with_fields(fields);
    const MethodRow methods[] = {
        Row::template method<"scaled($self, factor)", &moved<R, float, &brisel::scale>>(),
        Row::template method<"translated($self, offset)", &moved<R, Vec3, &brisel::translate>>(),
        Row::template method<"rotated_mat($self, mat)", &moved<R, const Mat3 &, &brisel::rotate_mat>>(),
        Row::template method<"rotated_quat($self, quat)", &moved<R, const Quat &, &brisel::rotate_quat>>(),
        Row::template method<"transformed($self, mat)", &moved<R, const Affine3 &, &brisel::transform>>(),
        Row::template method<"abs_diff_eq($self, rhs, max_abs_diff)", &abs_diff_eq<R>>(),
        Row::template method<"collides($self, other)", &collides<R>>(),
        Row::template method<"stretch($self, translation)", &stretch<R>>(),
        Row::template method<"__getnewargs_ex__($self)", getnewargs<R>>(),
    };
    s.add(methods);
    if constexpr (Bounded<R>) {
        const MethodRow bounds[] = {
            Row::template method<"obb($self)", &obb<R>>(),
            Row::template method<"aabb($self)", &aabb<R>>(),
            Row::template method<"broadphase($self)", &broadphase<R>>(),
        };
        s.add(bounds);
    }
    const SlotRow slots[] = {slot<Py_tp_repr, &repr_slot<R, Text>>()};
    s.add(slots);
    return s;
}

}  // namespace verodavi::shape
