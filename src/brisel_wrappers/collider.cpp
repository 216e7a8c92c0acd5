// Collider: a mutable scene of obstacles of every kind. Every method borrows the scene before it
// converts its argument (shared to read, exclusive for add, include and refine_bounding), so that
// Python code run by a conversion meets the borrow instead of a scene changing under the call.
// The geometry is brisel's: the scene record and its growth (collider.hpp), the queries
// (collide/scene.hpp), the sweep (stretch.hpp) and the serialized form (structure_serde.hpp).
#include <cstdint>
#include <format>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <brisel/collide/scene.hpp>
#include <brisel/collider.hpp>
#include <brisel/collider_motion.hpp>
#include <brisel/pointcloud.hpp>
#include <brisel/stretch.hpp>
#include <brisel/structure_serde.hpp>

#include "brisel_wrappers/classes.hpp"
#include "brisel_wrappers/any_shape.hpp"
#include "brisel_wrappers/convert.hpp"
#include "brisel_wrappers/shape.hpp"
#include "frame/sequence.hpp"

namespace verodavi {

namespace {

using brisel::Kind;
using linal::Affine3;
using linal::Mat3;
using linal::Quat;
using linal::Vec3;
using Scene = brisel::Collider<brisel::Pointcloud>;
using Self = Shared<Scene>;

// A scene made of any Python value that stands for obstacles: what include, merge, with_any and
// from_any take.
struct Obstacles {
    Scene scene;
};

// One shape of any kind added to the scene: its bound grows the scene sphere, then the bound and a
// copy of the shape are stored and its kind's bit is set.
void add_shape(const AnyShape &shape, Scene &scene) {
    visit_shape(shape, [&](const auto &record) { brisel::add_to_shapes(record, scene); });
}
// The same for an object, as the any-shape conversion reads it, the record of a shape object taken in
// place; false where the conversion fails.
bool try_add_shape(PyObject *o, Scene &scene) {
    if (visit_shape_object(o, [&](const auto &record) { brisel::add_to_shapes(record, scene); })) return true;
    AnyShape shape;
    if (!try_read_shape(o, shape)) return false;
    add_shape(shape, scene);
    return true;
}

// ---- the Collider argument conversion --------------------------------------------------------------

Interned name_spheres{"spheres"}, name_cuboids{"cuboids"}, name_cylinders{"cylinders"}, name_capsules{"capsules"};

// The method `name` of o called without arguments, or nothing (the failure dropped). Most objects
// list only some kinds: an absent method is found without raising.
Ref call_listing(PyObject *o, Interned &name) {
    PyObject *raw = nullptr;
    const int found = PyObject_GetOptionalAttr(o, name.get(), &raw);
    if (found <= 0) {
        if (found < 0) discard_error();
        return Ref();
    }
    const Ref method(raw);
    Ref r(PyObject_CallNoArgs(method.get()));
    if (!r) discard_error();
    return r;
}

template <class R>
void add_each(const std::vector<R> &items, Scene &scene) {
    for (const R &item : items) brisel::add_to_shapes(item, scene);
}

// The spheres an object lists: a SphereCollection's stored spheres; else a list of spheres, whole;
// else whatever items of its length that read as spheres. A __len__ larger than what the object
// holds ends at the first IndexError, as a sequence's iteration does. A claimed length can be
// endless and items of a C-level sequence run no Python code that would see a signal, so the walk
// asks for pending signals itself now and then and ends with the handler's exception (Ctrl-C).
void add_listed_spheres(PyObject *listing, Scene &scene) {
    if (is_exactly<brisel::SpheresSoA>(listing)) {
        try {
            const SharedBorrow<brisel::SpheresSoA> set(listing);
            for (std::size_t i = 0; i < (*set).len(); ++i) brisel::add_to_shapes((*set).sphere(i), scene);
        } catch (const PyError &) {
            discard_error();
        }
        return;
    }
    try {
        add_each(Arg<std::vector<brisel::Sphere>>::convert(listing), scene);
        return;
    } catch (const PyError &) {
        discard_error();
    }
    std::size_t n = 0;
    try {
        n = to_size(Ref::checked(PyObject_CallMethod(listing, "__len__", nullptr)).get());
    } catch (const PyError &) {
        discard_error();
        return;
    }
    constexpr std::size_t signal_period = 4096;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % signal_period == signal_period - 1 && PyErr_CheckSignals() < 0) throw_py();
        Ref item(PyObject_CallMethod(listing, "__getitem__", "n", static_cast<Py_ssize_t>(i)));
        if (!item) {
            if (PyErr_ExceptionMatches(PyExc_IndexError)) {
                PyErr_Clear();
                return;
            }
            discard_error();
            continue;
        }
        try {
            brisel::add_to_shapes(Arg<brisel::Sphere>::convert(item.get()), scene);
        } catch (const PyError &) {
            discard_error();
        }
    }
}

// The boxes, cylinders or capsules an object lists: all of them, or none when one does not read.
template <class R>
void add_listed(PyObject *o, Interned &name, Scene &scene) {
    const Ref listing = call_listing(o, name);
    if (!listing) return;
    try {
        add_each(Arg<std::vector<R>>::convert(listing.get()), scene);
    } catch (const PyError &) {
        discard_error();
    }
}

// The last step, which fails only by a signal handler's exception: the obstacles an object lists
// through its methods spheres, cuboids, cylinders and capsules, each kind on its own.
void add_listed_obstacles(PyObject *o, Scene &scene) {
    if (const Ref spheres = call_listing(o, name_spheres)) add_listed_spheres(spheres.get(), scene);
    add_listed<brisel::Cuboid>(o, name_cuboids, scene);
    add_listed<brisel::Cylinder>(o, name_cylinders, scene);
    add_listed<brisel::Capsule>(o, name_capsules, scene);
}

// The shapes an iterable yields, each by the any-shape conversion: one that is not a shape fails the
// whole conversion, and so does the iteration's own error. False, nothing added, when the object
// cannot be iterated or yields nothing.
bool add_iterated_obstacles(PyObject *o, Scene &scene) {
    // What the interpreter cannot iterate, told as it tells it, without making its TypeError.
    if (!Py_TYPE(o)->tp_iter && !PySequence_Check(o)) return false;
    Ref iterator(PyObject_GetIter(o));
    if (!iterator) {
        discard_error();
        return false;
    }
    bool any = false;
    while (PyObject *raw = PyIter_Next(iterator.get())) {
        const Ref item(raw);
        any = true;
        if (!try_add_shape(item.get(), scene)) raise(PyExc_TypeError, "PyCollider: sequence item is not a Shape");
    }
    if (PyErr_Occurred()) throw_py();
    return any;
}

// The spheres of a SphereCollection, as iterating it would yield them; false when it holds none.
bool add_collected_obstacles(PyObject *o, Scene &scene) {
    const SharedBorrow<brisel::SpheresSoA> set(o);
    for (std::size_t i = 0; i < (*set).len(); ++i) brisel::add_to_shapes((*set).sphere(i), scene);
    return (*set).len() != 0;
}

// A Collider, None, one shape, an iterable of shapes, or an object listing its obstacles, tried in
// that order: the first that applies gives the scene, made in `scene` (empty).
void add_obstacles(PyObject *o, Scene &scene) {
    // A Collider is copied whole; the argument may be the receiver itself.
    if (is_exactly<Scene>(o)) {
        scene = *SharedBorrow<Scene>(o);
        return;
    }
    if (o == Py_None) return;
    // A list or a tuple has none of the attributes a shape reader reads (their types cannot be
    // given any), so it is never one shape: the trial is skipped.
    if (!PyList_CheckExact(o) && !PyTuple_CheckExact(o) && try_add_shape(o, scene)) return;
    if (is_exactly<brisel::SpheresSoA>(o) ? add_collected_obstacles(o, scene) : add_iterated_obstacles(o, scene))
        return;
    add_listed_obstacles(o, scene);
}

}  // namespace

// A shape that `add` stores: an object of a shape class or of a Shape variant class is kept as the
// object (the call holds it, and it is immutable) and its record read in place as it is stored, not
// from a copy in the union; any other object is converted at once, by the any-shape conversion
// with its errors.
struct StoredShape {
    PyObject *object = nullptr;
    AnyShape converted;
};

template <>
struct Arg<StoredShape> {
    static StoredShape convert(PyObject *o) {
        if (visit_shape_object(o, [](const auto &) {})) return {o, {}};
        return {nullptr, Arg<AnyShape>::convert(o)};
    }
};

template <>
struct Arg<Obstacles> {
    static Obstacles convert(PyObject *o) {
        Obstacles out;
        add_obstacles(o, out.scene);
        return out;
    }
};

namespace {

// ---- construction and growth -----------------------------------------------------------------------

Scene make(std::optional<StateBytes> state) { return state ? shape::decode<Scene>(*state) : Scene{}; }

void add(Exclusive<Scene> self, StoredShape shape) {
    if (shape.object)
        visit_shape_object(shape.object, [&](const auto &record) { brisel::add_to_shapes(record, *self); });
    else add_shape(shape.converted, *self);
}

void include(Exclusive<Scene> self, Obstacles &&other) { self->include(std::move(other.scene)); }

Scene merged(const Scene &scene, Obstacles &&other) {
    Scene out = scene;
    out.include(std::move(other.scene));
    return out;
}
Scene merge(Self self, Obstacles &&other) { return merged(*self, std::move(other)); }
Scene from_any(Obstacles &&obstacles) { return std::move(obstacles.scene); }

void refine_bounding(Exclusive<Scene> self) { self->refine_bounding(); }

std::optional<Scene> try_stretch_d(Self self, Vec3 translation) {
    auto swept = brisel::try_stretch(*self, translation);
    if (!swept) return std::nullopt;
    return brisel::with_pointclouds<brisel::Pointcloud>(std::move(*swept));
}

std::uint16_t mask(Self self) { return self->kind_mask; }

PyObject *repr(PyObject *self) {
    return to_python(std::format("Collider(mask=0x{:04x})", (*SharedBorrow<Scene>(self)).kind_mask));
}

// ---- motions, bounds and state ---------------------------------------------------------------------

// A motion returns a moved copy of the borrowed scene (brisel's scene rule Move); the receiver
// never changes.
template <class A, void (*Move)(Scene &, A)>
Scene moved(Self self, A argument) {
    return shape::moved<Scene, A, Move>(*self, argument);
}

// The axis-aligned box around the scene sphere: NaN centre and infinite extents when unbounded.
brisel::Cuboid obb(Self self) {
    const brisel::Sphere &s = self->bounding_sphere;
    const float r = s.radius;
    return brisel::Cuboid::from_aabb({s.center.x - r, s.center.y - r, s.center.z - r},
                                     {r + s.center.x, r + s.center.y, r + s.center.z});
}
brisel::Sphere broadphase(Self self) { return self->bounding_sphere; }

PyObject *getnewargs(Self self) { return shape::getnewargs<Scene>(*self); }

// ---- queries and accessors -------------------------------------------------------------------------

// The scene query of the shape's kind; a cloud cannot ask.
bool collides(Self self, AnyShape shape) {
    return visit_shape(shape, [&]<class R>(const R &record) -> bool {
        if constexpr (std::is_same_v<R, brisel::Pointcloud>)
            raise(PyExc_ValueError,
                  "Pointcloud cannot query a Collider<Pointcloud>; use individual shape queries instead");
        else return brisel::query_collider(record, *self);
    });
}

// Whether some obstacle of `other` touches this scene: the masks, the scene spheres and the bound
// spheres reject first; then each obstacle of `other`, in the query order of its kinds, asks this
// scene; a cloud of `other` asks with its own tests against this scene's obstacles.
bool collides_other(Self self, const SharedBorrow<Scene> &other) { return brisel::collides_other(*self, *other); }

template <Kind K>
auto items_of(Self self) {
    return brisel::collection<K>(*self).items;
}
template <Kind K>
auto list_of(Self self) {
    return brisel::collection<K>(*self);
}

ClassSpec collider_spec() {
    using R = RowsOf<Scene>;
    constexpr auto signature = R::signature<"(*, __pickle_state__=None)">;
    ClassSpec s = value_class<Scene>(doc<signature>());
    s.with_fields({});
    const MethodRow methods[] = {
        R::method<"add($self, shape)", &add>(),
        R::method<"include($self, other)", &include>(),
        R::method<"merge($self, other)", &merge>(),
        R::method<"with_any($self, obstacle)", &merge>(),
        R::static_method<"from_any(obstacles)", &from_any>(),
        R::method<"try_stretch_d($self, translation)", &try_stretch_d>(),
        R::method<"refine_bounding($self)", &refine_bounding>(),
        R::method<"mask($self)", &mask>(),
        R::method<"scaled($self, factor)", &moved<float, &brisel::scale>>(),
        R::method<"translated($self, offset)", &moved<Vec3, &brisel::translate>>(),
        R::method<"rotated_mat($self, mat)", &moved<const Mat3 &, &brisel::rotate_mat>>(),
        R::method<"rotated_quat($self, quat)", &moved<const Quat &, &brisel::rotate_quat>>(),
        R::method<"transformed($self, mat)", &moved<const Affine3 &, &brisel::transform>>(),
        R::method<"obb($self)", &obb>(),
        R::method<"aabb($self)", &obb>(),
        R::method<"broadphase($self)", &broadphase>(),
        R::method<"__getnewargs_ex__($self)", &getnewargs>(),
        R::method<"collides($self, shape)", &collides>(),
        R::method<"collides_other($self, other)", &collides_other>(),
        R::method<"spheres($self)", &list_of<Kind::spheres>>(),
        R::method<"capsules($self)", &items_of<Kind::capsules>>(),
        R::method<"cuboids($self)", &items_of<Kind::cuboids>>(),
        R::method<"cylinders($self)", &items_of<Kind::cylinders>>(),
        R::method<"planes($self)", &list_of<Kind::planes>>(),
        R::method<"polygons($self)", &items_of<Kind::polygons>>(),
        R::method<"polytopes($self)", &items_of<Kind::polytopes>>(),
        R::method<"lines($self)", &list_of<Kind::lines>>(),
        R::method<"rays($self)", &list_of<Kind::rays>>(),
        R::method<"segments($self)", &items_of<Kind::segments>>(),
        R::method<"pointclouds($self)", &items_of<Kind::pointclouds>>(),
    };
    s.add(methods);
    s.add(R::constructor<signature, &make>());
    const SlotRow slots[] = {slot<Py_tp_repr, &repr>()};
    s.add(slots);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<Scene>::cls{&collider_spec};

}  // namespace verodavi
