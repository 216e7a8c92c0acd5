// Shape: the enumeration of the eleven shape kinds, for results whose kind is known only at run
// time (the pieces of a sweep). Shape itself has no objects; each kind has a final variant class,
// Shape.Sphere to Shape.Pointcloud, whose object holds one record of that kind and reads like a
// one-element tuple.
#include "brisel_wrappers/any_shape.hpp"
#include "frame/sequence.hpp"

namespace verodavi {

namespace {

// ---- the variant classes ---------------------------------------------------------------------------

// Shape.V(_0): the kind's reader where it has one, else an object of its class; the record is copied.
template <class R>
VariantOf<R> make(ShapeArg<R> value) {
    return {held(value)};
}

// _0 and item 0: a new object of the kind's class holding a copy of the record.
template <class R>
R first(const VariantOf<R> &v) {
    return v.value;
}

// The index converts as an unsigned integer (TypeError, or OverflowError for a negative one, noted
// 'idx'); only 0 is an item.
template <class R>
PyObject *subscript(PyObject *self, PyObject *key) {
    const MatIndex i = convert_present<MatIndex>(key, Param{"idx"});
    if (i.value != 0) raise(PyExc_IndexError, "tuple index out of range");
    return to_python(first(value_of<VariantOf<R>>(self)));
}

// Iteration: item 0, then the end.
template <class R>
PyObject *item(PyObject *self, Py_ssize_t i) {
    if (i != 0) {
        PyErr_SetString(PyExc_IndexError, "tuple index out of range");
        return nullptr;
    }
    return to_python(first(value_of<VariantOf<R>>(self)));
}

// Pickled by qualified name (_verodavi.Shape.Sphere) with the held shape as the argument of its
// constructor; the shape pickles by its own state.
template <class R>
std::tuple<R> getnewargs(const VariantOf<R> &v) {
    return {v.value};
}

PyObject *match_args() { return Ref::checked(Py_BuildValue("(s)", "_0")).release(); }

template <class R>
ClassSpec variant_spec() {
    // The class is named by its path in the module, Shape.V, so that messages name it as pickle
    // does; its signature and its rows' messages by the kind's name.
    using Row = RowsOf<R>;
    constexpr auto signature = Row::template signature<"(_0)">;
    ClassSpec s = value_class<VariantOf<R>>(doc<signature>());
    s.base = &ClassOf<ShapeBase>::cls;
    const MethodRow methods[] = {Row::template method<"__getnewargs__($self)", &getnewargs<R>>()};
    const PropertyRow properties[] = {property<"_0", &first<R>>()};
    const ClassAttrRow attrs[] = {class_attr<"__match_args__", &match_args>()};
    const SlotRow slots[] = {slot<Py_mp_subscript, &subscript<R>>(), slot<Py_sq_item, &item<R>>()};
    s.add(methods).add(properties).add(attrs).add(slots).add(fixed_length<1>());
    s.add(Row::template constructor<signature, &make<R>>());
    return s;
}

// ---- Shape -----------------------------------------------------------------------------------------

template <class R>
PyObject *variant_class() {
    return Py_NewRef(reinterpret_cast<PyObject *>(ClassOf<VariantOf<R>>::cls.get()));
}

template <class... R>
void add_variant_classes(ClassSpec &s, KindList<R...>) {
    (s.class_attrs.push_back(class_attr<ClassOf<R>::name, &variant_class<R>>()), ...);
}

// No constructor (the interpreter refuses to instantiate it), no doc text, subclassable; its
// dataclass view lists nothing, and the variant classes inherit it.
ClassSpec shape_spec() {
    ClassSpec s;
    s.name = ClassOf<ShapeBase>::name.data;
    s.basicsize = sizeof(PyObject);
    s.base_type = true;
    s.with_fields({});
    add_variant_classes(s, ShapeKinds{});
    return s;
}

}  // namespace

constinit LazyClass ClassOf<ShapeBase>::cls{&shape_spec};

template <class R>
constinit LazyClass ClassOf<Tagged<ShapeVariant, R>>::cls{&variant_spec<R>};

template struct ClassOf<VariantOf<brisel::Sphere>>;
template struct ClassOf<VariantOf<brisel::Capsule>>;
template struct ClassOf<VariantOf<brisel::Cuboid>>;
template struct ClassOf<VariantOf<brisel::Cylinder>>;
template struct ClassOf<VariantOf<brisel::ConvexPolytope>>;
template struct ClassOf<VariantOf<brisel::ConvexPolygon>>;
template struct ClassOf<VariantOf<wendle::Line>>;
template struct ClassOf<VariantOf<wendle::Ray>>;
template struct ClassOf<VariantOf<wendle::LineSegment>>;
template struct ClassOf<VariantOf<brisel::Plane>>;
template struct ClassOf<VariantOf<brisel::Pointcloud>>;

}  // namespace verodavi
