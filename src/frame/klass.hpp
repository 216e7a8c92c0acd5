// Classes from tables. A class is a ClassSpec (name, doc, instance size, field names, and rows of
// methods, static methods, properties, class attributes and type slots) made by a function, and a
// LazyClass that builds the heap type from it on first use and keeps it for the process's life.
//
// A row is one line in a table; its body is an ordinary C++ function:
//
//     double dot(const DVec3 &self, DVec3 rhs);
//     const MethodRow vec3_methods[] = {
//         method<"Vec3", "dot($self, rhs)", &dot>(),
//     };
//
// The frame parses the text signature at compile time, binds the arguments, converts each with the
// parameter kind of the body's C++ parameter type (Arg<T>), calls the body inside the entry guard and
// converts the result (Result<T>).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "frame/args.hpp"
#include "frame/convert.hpp"
#include "frame/freelist.hpp"
#include "frame/guard.hpp"
#include "frame/once.hpp"

namespace verodavi {

// ---- instances -----------------------------------------------------------------------------------

// The instance layout of an immutable value class: the object header and one value.
template <class V>
struct PyValue {
    PyObject_HEAD V value;
};

class LazyClass;

// Names the class of a value type: specialise with `static constexpr FixedString name = "Vec3";`
// and `static LazyClass cls;` for each class whose objects hold one V (ClassOf<DVec3>::cls is Vec3).
// The name is the class's one name: its type, its place in the module, its rows' messages and its
// constructor's signature all read it. Results of type V then become objects of that class, and a
// method whose first parameter is `const V &` reads its receiver's value.
template <class V>
struct ClassOf;

template <class V>
concept ValueClass = requires { ClassOf<V>::cls; };

// One value type held by several classes. ClassOf maps a value type to one class, so each further
// class holding V names itself by a tag: its objects hold Tagged<Tag, V> (laid out as V itself), its
// bodies take `const Tagged<Tag, V> &` and read `.value`, and a Tagged result becomes an object of
// that class. The Shape variant classes are made so: Shape.Sphere holds the same record as Sphere.
template <class Tag, class V>
struct Tagged {
    V value;
};

// A mutable class's ClassOf also says `static constexpr bool is_mutable = true;`: its objects are
// PyCell<V> and its methods reach the value only through a borrow (Shared<V>, Exclusive<V>).
template <class V>
concept MutableClass = ValueClass<V> && requires { requires ClassOf<V>::is_mutable; };

template <class V>
const V &value_of(PyObject *o) noexcept {
    static_assert(!MutableClass<V>, "a mutable class's value is read through a borrow");
    return reinterpret_cast<const PyValue<V> *>(o)->value;
}

// The borrow flag of a mutable object: 0 free, n > 0 read by n calls, -1 changed by one call. A call
// that meets a conflicting borrow fails rather than waits (the value is never changed under a reader).
class BorrowFlag {
public:
    bool try_shared() noexcept {
        std::intptr_t s = state_.load(std::memory_order_relaxed);
        do {
            if (s < 0) return false;
        } while (!state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed));
        return true;
    }
    void release_shared() noexcept { state_.fetch_sub(1, std::memory_order_release); }
    bool try_exclusive() noexcept {
        std::intptr_t expected = 0;
        return state_.compare_exchange_strong(expected, -1, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void release_exclusive() noexcept { state_.store(0, std::memory_order_release); }

private:
    std::atomic<std::intptr_t> state_{0};
};

// The instance layout of a mutable class.
template <class V>
struct PyCell {
    PyObject_HEAD BorrowFlag flag;
    V value;
};

template <class V>
PyCell<V> *cell_of(PyObject *o) noexcept {
    return reinterpret_cast<PyCell<V> *>(o);
}

// Receivers of mutable classes, as a body's first parameter: Shared<V> reads the value, Exclusive<V>
// may change it. The borrow is held from before the arguments are converted until the result is made.
template <class V>
struct Shared {
    const V &value;
    const V *operator->() const noexcept { return &value; }
    const V &operator*() const noexcept { return value; }
};

template <class V>
struct Exclusive {
    V &value;
    V *operator->() const noexcept { return &value; }
    V &operator*() const noexcept { return value; }
};

// RuntimeError "Already mutably borrowed" / "Already borrowed" when the flag refuses.
[[noreturn]] void raise_borrowed(bool exclusive_wanted);

// One borrow of a mutable object for the length of a call: shared (reads) or exclusive (changes).
template <class V, bool Exclusively>
class Borrow {
public:
    using Receiver = std::conditional_t<Exclusively, Exclusive<V>, Shared<V>>;
    using Ref = std::conditional_t<Exclusively, V &, const V &>;

    explicit Borrow(PyObject *o) : cell_(cell_of<V>(o)) {
        if (!(Exclusively ? cell_->flag.try_exclusive() : cell_->flag.try_shared())) raise_borrowed(Exclusively);
    }
    Borrow(const Borrow &) = delete;
    Borrow &operator=(const Borrow &) = delete;
    ~Borrow() {
        if constexpr (Exclusively) cell_->flag.release_exclusive();
        else cell_->flag.release_shared();
    }
    operator Receiver() const noexcept { return {cell_->value}; }
    Ref operator*() const noexcept { return cell_->value; }

private:
    PyCell<V> *cell_;
};

template <class V>
using SharedBorrow = Borrow<V, false>;
template <class V>
using ExclusiveBorrow = Borrow<V, true>;

// A new object of an already created class holding `value` (copied, or moved from an rvalue: a
// scene or a polytope handed out whole is not copied again): allocated directly, never through the
// constructor.
template <class T>
[[gnu::always_inline]] inline PyObject *new_value_of(PyTypeObject *type, T &&value) {
    using V = std::remove_cvref_t<T>;
    using Object = std::conditional_t<MutableClass<V>, PyCell<V>, PyValue<V>>;
    auto *o = static_cast<Object *>(freelist::take<sizeof(Object)>());
    if (!o) throw std::bad_alloc();
    try {
        new (&o->value) V(std::forward<T>(value));
    } catch (...) {
        PyObject_Free(o);
        throw;
    }
    if constexpr (MutableClass<V>) new (&o->flag) BorrowFlag();
    PyObject_Init(reinterpret_cast<PyObject *>(o), type);
    return reinterpret_cast<PyObject *>(o);
}

template <ValueClass V>
PyObject *new_value(const V &value);  // below, after LazyClass

template <ValueClass V>
struct Result<V> {
    [[gnu::always_inline]] static PyObject *make(const V &v) { return new_value(v); }
    [[gnu::always_inline]] static PyObject *make(V &&v) { return new_value_of(ClassOf<V>::cls.get(), std::move(v)); }
};

// ---- rows ----------------------------------------------------------------------------------------

using FastMethod = PyObject *(*)(PyObject *, PyObject *const *, Py_ssize_t, PyObject *);

struct MethodRow {
    const char *name;
    const char *doc;  // the text signature followed by "\n--\n\n"
    FastMethod fn;
    bool is_static;
};

struct PropertyRow {
    const char *name;
    getter get;
};

struct ClassAttrRow {
    const char *name;
    PyObject *(*make)(PyTypeObject *cls);  // new reference, or throws
};

struct SlotRow {
    int id;
    void *fn;
};

// ---- the class -----------------------------------------------------------------------------------

struct ClassSpec {
    const char *name = nullptr;  // "Vec3"; the class is _verodavi.Vec3 ("Shape.Sphere": a class held by Shape)
    const char *doc = nullptr;   // "Vec3(x=0.0, ...)\n--\n\n"
    Py_ssize_t basicsize = 0;
    bool base_type = false;     // only Shape may be subclassed
    LazyClass *base = nullptr;  // the base class (object when null)
    // The dataclass view: __dataclass_fields__ and __dict__ from these names; absent when unset.
    bool dataclass = false;
    std::vector<const char *> fields;

    std::vector<MethodRow> methods;
    std::vector<PropertyRow> properties;
    std::vector<ClassAttrRow> class_attrs;
    std::vector<SlotRow> slots;

    ClassSpec &add(std::span<const MethodRow> rows) { return append(methods, rows); }
    ClassSpec &add(std::span<const PropertyRow> rows) { return append(properties, rows); }
    ClassSpec &add(std::span<const ClassAttrRow> rows) { return append(class_attrs, rows); }
    ClassSpec &add(std::span<const SlotRow> rows) { return append(slots, rows); }
    ClassSpec &with_fields(std::initializer_list<const char *> names) {
        dataclass = true;
        fields.assign(names);
        return *this;
    }

private:
    template <class R>
    ClassSpec &append(std::vector<R> &to, std::span<const R> rows) {
        to.insert(to.end(), rows.begin(), rows.end());
        return *this;
    }
};

// Objects of the classes that refuse subclassing come from the free lists (new_value_of).
template <class V>
void dealloc_value(PyObject *self) noexcept {
    reinterpret_cast<PyValue<V> *>(self)->value.~V();
    PyTypeObject *type = Py_TYPE(self);
    freelist::give(self, sizeof(PyValue<V>));
    Py_DECREF(type);
}

template <class V>
void dealloc_cell(PyObject *self) noexcept {
    cell_of<V>(self)->value.~V();
    PyTypeObject *type = Py_TYPE(self);
    freelist::give(self, sizeof(PyCell<V>));
    Py_DECREF(type);
}

// The ClassSpec of the class whose objects hold one V (named by ClassOf<V>): immutable, or a PyCell
// when ClassOf<V> says mutable.
template <class V>
ClassSpec value_class(const char *doc) {
    ClassSpec s;
    s.name = ClassOf<V>::name.data;
    s.doc = doc;
    if constexpr (MutableClass<V>) {
        s.basicsize = sizeof(PyCell<V>);
        s.slots.push_back({Py_tp_dealloc, reinterpret_cast<void *>(&dealloc_cell<V>)});
    } else {
        s.basicsize = sizeof(PyValue<V>);
        if constexpr (!std::is_trivially_destructible_v<V>)
            s.slots.push_back({Py_tp_dealloc, reinterpret_cast<void *>(&dealloc_value<V>)});
    }
    return s;
}

class LazyClass {
public:
    constexpr explicit LazyClass(ClassSpec (*make_spec)()) noexcept : make_spec_(make_spec) {}

    // The class object, created on first use; throws (Python error set) if creation fails.
    PyTypeObject *get() {
        if (PyTypeObject *t = cell_.peek()) return t;
        return create();
    }
    // The class object if it exists already. A test for "is this object exactly of my class" can use
    // it without creating anything: no object of a class exists before the class does.
    PyTypeObject *peek() const noexcept { return cell_.peek(); }

    // Interned field names, for the __dict__ property (set before the class is published).
    const std::vector<PyObject *> &field_names() const noexcept { return field_names_; }

private:
    PyTypeObject *create();

    ClassSpec (*make_spec_)();
    OnceCell<PyTypeObject> cell_;
    std::vector<PyObject *> field_names_;
};

template <ValueClass V>
[[gnu::always_inline]] inline PyObject *new_value(const V &value) {
    return new_value_of(ClassOf<V>::cls.get(), value);
}

// A new object of an immutable class holding make()'s value, which make() computes straight into
// the allocated object (no copy through the stack; a copy of a value just written in narrower
// stores stalls on the wide loads that move it). The memory goes back when make() throws.
template <ValueClass V, class Make>
    requires(!MutableClass<V>)
[[gnu::always_inline]] inline PyObject *new_value_from(Make &&make) {
    PyTypeObject *type = ClassOf<V>::cls.get();
    auto *o = static_cast<PyValue<V> *>(freelist::take<sizeof(PyValue<V>)>());
    if (!o) throw std::bad_alloc();
    try {
        new (&o->value) V(make());
    } catch (...) {
        PyObject_Free(o);
        throw;
    }
    PyObject_Init(reinterpret_cast<PyObject *>(o), type);
    return reinterpret_cast<PyObject *>(o);
}

// True when `o`'s type is exactly the class of V (no subclass test).
template <ValueClass V>
bool is_exactly(PyObject *o) noexcept {
    return Py_TYPE(o) == ClassOf<V>::cls.peek();
}

// The name of V's class ("Sphere"), creating the class if need be.
template <ValueClass V>
std::string class_name() {
    Ref name = Ref::checked(PyType_GetName(ClassOf<V>::cls.get()));
    Py_ssize_t size = 0;
    const char *text = PyUnicode_AsUTF8AndSize(name.get(), &size);
    if (!text) throw_py();
    return std::string(text, static_cast<std::size_t>(size));
}

// A parameter that takes only an object of V's class (the classes are final, so exactly of it),
// read in place for the call: no copy, no duck typing. Anything else raises TypeError "'{}' object
// is not an instance of '{}'".
template <ValueClass V>
    requires(!MutableClass<V>)
struct Arg<const V *> {
    static const V *convert(PyObject *o) {
        if (!is_exactly<V>(o)) raise_not_instance(o, class_name<V>());
        return &value_of<V>(o);
    }
};

// The same for a mutable class: an object of V's class, read under a shared borrow held until the
// call returns (the argument may be the receiver itself, borrowed shared twice). A conflicting
// borrow raises RuntimeError "Already mutably borrowed", noted with the parameter's name.
template <ValueClass V>
    requires MutableClass<V>
struct Arg<SharedBorrow<V>> {
    static SharedBorrow<V> convert(PyObject *o) {
        if (!is_exactly<V>(o)) raise_not_instance(o, class_name<V>());
        return SharedBorrow<V>(o);
    }
};

// The exact form of a kind whose conversion takes an object of V's class as it is: that object, read
// in place. Each such kind says so (ExactArg<MyValue> : ExactValueArg<MyValue>); a kind that reads
// even its own class's objects another way (attributes, narrowing) must not.
template <ValueClass V>
    requires(!MutableClass<V>)
struct ExactValueArg {
    static bool test(PyObject *o) noexcept { return is_exactly<V>(o); }
    static const V &read(PyObject *o) noexcept { return value_of<V>(o); }
};

template <ValueClass V>
    requires(!MutableClass<V>)
struct ExactArg<const V *> {
    static bool test(PyObject *o) noexcept { return is_exactly<V>(o); }
    static const V *read(PyObject *o) noexcept { return &value_of<V>(o); }
};

// ---- receivers -----------------------------------------------------------------------------------

// How a body's first parameter reads the receiver. `PyObject *` is the object itself; `const V &`
// (or V) is the value of an immutable class's object; Shared<V> and Exclusive<V> borrow a mutable
// class's value (RuntimeError "Already mutably borrowed" / "Already borrowed" on conflict).
template <class T>
struct SelfArg;

template <>
struct SelfArg<PyObject *> {
    static PyObject *get(PyObject *self) noexcept { return self; }
};

template <ValueClass V>
    requires(!MutableClass<V>)
struct SelfArg<V> {
    static const V &get(PyObject *self) noexcept { return value_of<V>(self); }
};

template <class V>
struct SelfArg<Shared<V>> {
    static SharedBorrow<V> get(PyObject *self) { return SharedBorrow<V>(self); }
};

template <class V>
struct SelfArg<Exclusive<V>> {
    static ExclusiveBorrow<V> get(PyObject *self) { return ExclusiveBorrow<V>(self); }
};

// ---- entries -------------------------------------------------------------------------------------

namespace klass_detail {

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
    using result = R;
    using args = std::tuple<A...>;
    static constexpr std::size_t arity = sizeof...(A);
};
// A noexcept function (`linal::Vector::splat`) is called alike.
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};

template <class T>
using plain = std::remove_cvref_t<T>;

template <auto F, std::size_t I>
using ParamOf = plain<std::tuple_element_t<I, typename FnTraits<decltype(F)>::args>>;

// A body that returns PyObject * hands over a new reference, or nullptr with the Python error set:
// cheaper than throwing on paths that are not exceptional (the IndexError that ends an iteration).
// A body that returns a value of an immutable class computes it straight into the new object.
//
// GCC's flow analysis sees an absent optional argument that owns a vector (a constructor called
// without its __pickle_state__) as possibly uninitialised where the argument is destroyed; it is
// not: the optional is empty and destroys nothing.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <auto F, class... A>
[[gnu::always_inline]] inline PyObject *call_and_wrap(A &&...a) {
    using R = typename FnTraits<decltype(F)>::result;
    if constexpr (std::is_void_v<R>) {
        F(std::forward<A>(a)...);
        Py_RETURN_NONE;
    } else if constexpr (std::is_same_v<R, PyObject *>) {
        return F(std::forward<A>(a)...);
    } else if constexpr (ValueClass<R> && !MutableClass<R>) {
        return new_value_from<R>([&]() -> R { return F(std::forward<A>(a)...); });
    } else {
        return to_python(F(std::forward<A>(a)...));
    }
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Converts bound[I], bound[I + 1], ... in signature order, each into a local of its own, then calls F
// with the receiver (if any) and the converted values, `done`. Apart, each value stays in registers;
// gathered into one aggregate, an optional<double> was written as a double and a flag and read back
// as one wide load, which stalls the call.
template <class Sig, auto F, std::size_t Skip, std::size_t I, class... Done>
[[gnu::always_inline]] inline PyObject *convert_from(PyObject *const *bound, Done &&...done) {
    constexpr auto &sig = Sig::value;
    if constexpr (I == sig.params.size()) {
        return call_and_wrap<F>(std::forward<Done>(done)...);
    } else {
        ParamOf<F, Skip + I> value = convert_argument<ParamOf<F, Skip + I>>(bound[I], sig.params[I]);
        return convert_from<Sig, F, Skip, I + 1>(bound, std::forward<Done>(done)..., std::move(value));
    }
}

// Reads the receiver, then converts the bound arguments in signature order and calls F. `self` is
// null for a static method or a constructor. A mutable class's receiver is borrowed first, so that
// a conversion running Python code (a __float__, a duck-typed attribute) meets the borrow rather
// than changes the value under the call; an immutable receiver reads the same either way.
template <class Sig, auto F, bool HasSelf>
[[gnu::always_inline]] inline PyObject *convert_and_call(PyObject *const *bound, PyObject *self) {
    static_assert(FnTraits<decltype(F)>::arity == (HasSelf ? 1 : 0) + Sig::value.params.size(),
                  "the body's parameters must match its text signature");
    if constexpr (HasSelf) {
        auto &&receiver = SelfArg<ParamOf<F, 0>>::get(self);
        return convert_from<Sig, F, 1, 0>(bound, receiver);
    } else {
        return convert_from<Sig, F, 0, 0>(bound);
    }
}

// The direct form of a call: positional arguments only, at least the required ones, each of its
// parameter kind's exact form. Every conversion is then a plain read that cannot fail or run Python
// code, so the arguments need no binding, no notes and no order: F gets the values read in place,
// and nothing for the parameters not given (they have defaults, so they are optionals). It gives
// what the generic path gives, since it calls the same F with what the same conversions would make.
template <class Sig, auto F, std::size_t Skip>
struct Direct {
    static constexpr auto &sig = Sig::value;
    static constexpr std::size_t positional = sig.positional;

    template <std::size_t I>
    using Param = ParamOf<F, Skip + I>;
    template <std::size_t I>
    using Exact = ExactArg<typename kind_of<Param<I>>::type>;

    // Whether the signature has a direct form at all: every positional parameter's kind has an exact
    // form and no keyword-only parameter is required.
    static constexpr bool available = [] {
        if (sig.required_keyword_only) return false;
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return (HasExactArg<Param<I>> && ...);
        }(std::make_index_sequence<positional>{});
    }();

    [[gnu::always_inline]] static bool fits(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) noexcept {
        if (kwnames || static_cast<std::size_t>(nargs) > positional ||
            static_cast<std::size_t>(nargs) < sig.required_positional)
            return false;
        // None given for a "=None" parameter is its absence: the generic path's business.
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return ((static_cast<std::size_t>(nargs) <= I ||
                     (Exact<I>::test(args[I]) && !(sig.params[I].default_none && args[I] == Py_None))) &&
                    ...);
        }(std::make_index_sequence<positional>{});
    }

    template <std::size_t I>
    [[gnu::always_inline]] static Param<I> read(PyObject *const *args, Py_ssize_t nargs) noexcept {
        if constexpr (I < sig.required_positional) {
            return Exact<I>::read(args[I]);
        } else if constexpr (I < positional) {
            if (static_cast<std::size_t>(nargs) > I) return Exact<I>::read(args[I]);
            return std::nullopt;
        } else {
            return std::nullopt;  // keyword-only, with a default
        }
    }

    // The value of a given positional argument, as its exact form reads it: a parameter with a default
    // is made from it at the call. An optional made here instead would be written as a value and a
    // flag and copied into the parameter in wide loads, which stalls.
    template <std::size_t I>
    [[gnu::always_inline]] static decltype(auto) given(PyObject *const *args) noexcept {
        if constexpr (I < positional) {
            return Exact<I>::read(args[I]);
        } else {
            return std::nullopt;  // keyword-only, with a default
        }
    }

    template <class... Self>
    [[gnu::always_inline]] static PyObject *call(PyObject *const *args, Py_ssize_t nargs, Self &&...self) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            // The common call gives every positional argument.
            if constexpr (positional != sig.required_positional) {
                if (static_cast<std::size_t>(nargs) == positional)
                    return call_and_wrap<F>(std::forward<Self>(self)..., given<I>(args)...);
            }
            return call_and_wrap<F>(std::forward<Self>(self)..., read<I>(args, nargs)...);
        }(std::make_index_sequence<sig.params.size()>{});
    }
};

template <FixedString Cls, FixedString Text, bool Ctor = false>
struct View {
    using Sig = SignatureOf<Text>;
    static constexpr SignatureView value{Cls.view(),
                                         Ctor ? std::string_view("__new__") : Sig::value.function,
                                         Sig::value.params.data(),
                                         Sig::value.params.size(),
                                         Sig::value.positional,
                                         Sig::value.required_positional,
                                         Sig::value.required_keyword_only};
};

// The text signature followed by "\n--\n\n", as a static string.
template <FixedString Text>
struct Doc {
    static constexpr std::string_view tail = "\n--\n\n";
    static constexpr auto value = [] {
        std::array<char, Text.view().size() + tail.size() + 1> out{};
        std::size_t n = 0;
        for (char c : Text.view()) out[n++] = c;
        for (char c : tail) out[n++] = c;
        return out;
    }();
};

// The function name of a text signature as a terminated string.
template <FixedString Text>
struct NameOf {
    static constexpr auto value = [] {
        constexpr std::string_view name = SignatureOf<Text>::value.function;
        std::array<char, name.size() + 1> out{};
        for (std::size_t i = 0; i < name.size(); ++i) out[i] = name[i];
        return out;
    }();
};

// The argument parser and the generic conversions.
template <class V, auto F, bool HasSelf>
[[gnu::always_inline]] inline PyObject *bind_and_call(PyObject *self, PyObject *const *args, Py_ssize_t nargs,
                                                      PyObject *kwnames) {
    using Sig = typename V::Sig;
    std::array<PyObject *, Sig::value.params.size() + 1> bound;
    bind_arguments(V::value, args, nargs, kwnames, bound.data());
    return convert_and_call<Sig, F, HasSelf>(bound.data(), self);
}

// The same out of line, beside a direct form: that form then needs no stack frame for the bound
// arguments.
template <class V, auto F, bool HasSelf>
[[gnu::noinline]] PyObject *generic_call(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return bind_and_call<V, F, HasSelf>(self, args, nargs, kwnames);
}

// A fast call: the direct form when the arguments fit it, else the argument parser and the generic
// conversions. `self` is null for a static method or a constructor.
template <class V, auto F, bool HasSelf>
[[gnu::always_inline]] inline PyObject *fast_call(PyObject *self, PyObject *const *args, Py_ssize_t nargs,
                                                  PyObject *kwnames) {
    using D = Direct<typename V::Sig, F, HasSelf ? 1 : 0>;
    if constexpr (D::available) {
        if (D::fits(args, nargs, kwnames)) [[likely]] {
            if constexpr (HasSelf) {
                auto &&receiver = SelfArg<ParamOf<F, 0>>::get(self);
                return D::call(args, nargs, receiver);
            } else {
                return D::call(args, nargs);
            }
        }
        return generic_call<V, F, HasSelf>(self, args, nargs, kwnames);
    } else {
        return bind_and_call<V, F, HasSelf>(self, args, nargs, kwnames);
    }
}

template <FixedString Cls, FixedString Text, auto F>
[[gnu::always_inline]] inline PyObject *method_body(PyObject *self, PyObject *const *args, Py_ssize_t nargsf,
                                                    PyObject *kwnames) {
    using V = View<Cls, Text>;
    static_assert(V::Sig::value.has_self, "an instance method's text signature starts with $self");
    return fast_call<V, F, true>(self, args, PyVectorcall_NARGS(nargsf), kwnames);
}

template <FixedString Cls, FixedString Text, auto F>
[[gnu::always_inline]] inline PyObject *static_body(PyObject *, PyObject *const *args, Py_ssize_t nargsf,
                                                    PyObject *kwnames) {
    using V = View<Cls, Text>;
    static_assert(!V::Sig::value.has_self, "a static method has no $self");
    return fast_call<V, F, false>(nullptr, args, PyVectorcall_NARGS(nargsf), kwnames);
}

template <FixedString Cls, FixedString Text, auto F>
[[gnu::always_inline]] inline PyObject *new_body(PyTypeObject *, PyObject *args, PyObject *kwargs) {
    using V = View<Cls, Text, true>;
    std::array<PyObject *, V::Sig::value.params.size() + 1> bound;
    const HeldArguments held = bind_arguments_dict(V::value, args, kwargs, bound.data());
    return convert_and_call<typename V::Sig, F, false>(bound.data(), nullptr);
}

// Cls(...): the fast call. Cls.__new__(Cls, ...) (new_body, pickling's road too) always binds and
// converts generically.
template <FixedString Cls, FixedString Text, auto F>
[[gnu::always_inline]] inline PyObject *vectorcall_body(PyObject *, PyObject *const *args, size_t nargsf,
                                                        PyObject *kwnames) {
    return fast_call<View<Cls, Text, true>, F, false>(nullptr, args, PyVectorcall_NARGS(nargsf), kwnames);
}

template <auto F>
[[gnu::always_inline]] inline PyObject *getter_body(PyObject *self, void *) {
    return call_and_wrap<F>(SelfArg<ParamOf<F, 0>>::get(self));
}

template <auto F>
PyObject *class_attr_body(PyTypeObject *cls) {
    if constexpr (FnTraits<decltype(F)>::arity == 1) return call_and_wrap<F>(cls);
    else return call_and_wrap<F>();
}

template <auto F, FixedString Param>
[[gnu::always_inline]] inline PyObject *subscript_body(PyObject *self, PyObject *key) {
    auto &&receiver = SelfArg<ParamOf<F, 0>>::get(self);  // borrowed before the key's __index__ runs
    long idx = 0;
    if (PyLong_CheckExact(key) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject *>(key))) {
        idx = static_cast<long>(PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject *>(key)));
    } else {
        try {
            idx = to_long(key);
        } catch (const PyError &) {
            add_argument_note(Param.view());
            throw;
        }
    }
    return call_and_wrap<F>(receiver, static_cast<Py_ssize_t>(idx));
}

template <auto F>
[[gnu::always_inline]] inline PyObject *item_body(PyObject *self, Py_ssize_t i) {
    return call_and_wrap<F>(SelfArg<ParamOf<F, 0>>::get(self), i);
}

template <Py_ssize_t N>
Py_ssize_t length_body(PyObject *) {
    return N;
}

}  // namespace klass_detail

// ---- row makers ----------------------------------------------------------------------------------
// Cls is the class name used in argument errors ("Vec3.dot() missing ..."); Text the text signature.

template <FixedString Cls, FixedString Text, auto F>
MethodRow method() {
    using namespace klass_detail;
    return {NameOf<Text>::value.data(), Doc<Text>::value.data(), &Guarded<&method_body<Cls, Text, F>>::call, false};
}

template <FixedString Cls, FixedString Text, auto F>
MethodRow static_method() {
    using namespace klass_detail;
    return {NameOf<Text>::value.data(), Doc<Text>::value.data(), &Guarded<&static_body<Cls, Text, F>>::call, true};
}

// The doc of a class or method: its text signature followed by "\n--\n\n".
template <FixedString Text>
const char *doc() {
    return klass_detail::Doc<Text>::value.data();
}

// A read-only property; F takes the receiver.
template <FixedString Name, auto F>
PropertyRow property() {
    return {Name.data, &Guarded<&klass_detail::getter_body<F>>::call};
}

// A class attribute, evaluated once when the class is created; F takes nothing or the class object.
template <FixedString Name, auto F>
ClassAttrRow class_attr() {
    return {Name.data, &klass_detail::class_attr_body<F>};
}

// A type slot whose function F has the slot's C signature; F may throw.
template <int Id, auto F>
SlotRow slot() {
    return {Id, reinterpret_cast<void *>(&Guarded<F>::call)};
}

// The constructor: tp_new for Cls.__new__ (and pickling), and a vectorcall entry with the very same
// semantics for Cls(...). Text is the class's signature, "Vec3(x=0.0, ..., *, __pickle_state__=None)".
template <FixedString Cls, FixedString Text, auto F>
std::array<SlotRow, 2> constructor() {
    using namespace klass_detail;
    return {{{Py_tp_new, reinterpret_cast<void *>(&Guarded<&new_body<Cls, Text, F>>::call)},
             {Py_tp_vectorcall, reinterpret_cast<void *>(&Guarded<&vectorcall_body<Cls, Text, F>>::call)}}};
}

// Item access: obj[idx] (the index converted to a C long, failures noted with the parameter name
// Param) and the sequence item entry that iteration, list() and unpacking use. F(self, Py_ssize_t)
// answers one index, negative ones included; it should report a bad index by returning
// index_error(), since iteration ends on that error every time.
template <auto F, FixedString Param = "idx">
std::array<SlotRow, 2> item_access() {
    using namespace klass_detail;
    return {{{Py_mp_subscript, reinterpret_cast<void *>(&Guarded<&subscript_body<F, Param>>::call)},
             {Py_sq_item, reinterpret_cast<void *>(&Guarded<&item_body<F>>::call)}}};
}

// len() of a class whose objects always have N items.
template <Py_ssize_t N>
std::array<SlotRow, 2> fixed_length() {
    using namespace klass_detail;
    return {{{Py_sq_length, reinterpret_cast<void *>(&length_body<N>)},
             {Py_mp_length, reinterpret_cast<void *>(&length_body<N>)}}};
}

// The row makers of one class, so that a class's file never spells its name:
//
//     using R = RowsOf<brisel::Sphere>;
//     constexpr auto signature = R::signature<"(center=None, radius=0.0, *, __pickle_state__=None)">;
//     const MethodRow methods[] = {R::method<"contains_point($self, point)", &contains_point>(), ...};
template <FixedString Cls>
struct Rows {
    // The class's text signature: its name, then `Params`.
    template <FixedString Params>
    static constexpr auto signature = Cls + Params;

    template <FixedString Text, auto F>
    static MethodRow method() {
        return verodavi::method<Cls, Text, F>();
    }
    template <FixedString Text, auto F>
    static MethodRow static_method() {
        return verodavi::static_method<Cls, Text, F>();
    }
    template <FixedString Text, auto F>
    static std::array<SlotRow, 2> constructor() {
        static_assert(SignatureOf<Text>::value.function == Cls.view(), "a constructor's signature names its class");
        return verodavi::constructor<Cls, Text, F>();
    }
};

template <class V>
using RowsOf = Rows<ClassOf<V>::name>;

// In a constructor: ValueError "{Class} requires {a}, {b} arguments" unless every value given for
// the signature's positional parameters whose default is None (in their order) is there.
template <FixedString Signature, FixedString Join = ", ", class... T>
void require(const std::optional<T> &...given) {
    using Text = MissingArguments<Signature, Join>;
    static_assert(sizeof...(T) == Text::count, "one value for each parameter that defaults to None");
    if (!(given.has_value() && ...)) raise(PyExc_ValueError, Text::value.data());
}

namespace klass_detail {
template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using owner = C;
    using type = T;
};
}  // namespace klass_detail

// A body that reads one data member of the receiver's value, for a property row that is nothing
// more: property<"radius", &member<&brisel::Sphere::radius>>().
template <auto Member>
typename klass_detail::MemberOf<decltype(Member)>::type
member(const typename klass_detail::MemberOf<decltype(Member)>::owner &v) {
    return v.*Member;
}

namespace klass_detail {
template <auto F>
struct MethodOf;
template <class C, class R, class... A, R (C::*F)(A...) const>
struct MethodOf<F> {
    [[gnu::always_inline]] static R call(const C &self, A... a) { return (self.*F)(a...); }
};
}  // namespace klass_detail

// A body that calls one const member function of the receiver's value, for a method row that is
// nothing more: R::method<"length($self)", method_of<&Spline::length>>().
template <auto F>
inline constexpr auto method_of = &klass_detail::MethodOf<F>::call;

}  // namespace verodavi
