// _verodavi_probe: a module for the tests alone, built on the binding frame. Its classes reach the
// frame's failure paths that the real classes never take on purpose: internal assertions, a failing
// class attribute, slow one-time class creation raced by several threads, every argument-parsing
// error form.
#include <atomic>
#include <new>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "frame/klass.hpp"
#include "frame/number_text.hpp"
#include "frame/sequence.hpp"

namespace verodavi {

struct ProbeValue {
    double v;
};
template <>
struct ClassOf<ProbeValue> {
    static constexpr FixedString name = "Probe";
    static LazyClass cls;
};

// A mutable class with a value that owns memory.
struct CounterValue {
    std::vector<double> values;
};
template <>
struct ClassOf<CounterValue> {
    static constexpr FixedString name = "Counter";
    static LazyClass cls;
    static constexpr bool is_mutable = true;
};

// A parameter kind whose conversion runs out of memory.
struct Starved {};
template <>
struct Arg<Starved> {
    // Each conversion throws std::bad_alloc before the bound function is called, so starve's empty
    // body never runs and the call fails while its arguments are still being converted.
    static Starved convert(PyObject *) { throw std::bad_alloc(); }
};

namespace {

// Sums the four parameters, with b defaulting to 2.0 and a missing d counting as 0.0; for example
// Probe(1, c=3) gives 1 + 2 + 3 + 0 = 6, and c must be passed by keyword.
ProbeValue probe_new(double a, std::optional<double> b, double c, std::optional<double> d) {
    return {a + b.value_or(2.0) + c + d.value_or(0.0)};
}

double get_v(const ProbeValue &p) { return p.v; }

// The text is converted first; if PyUnicode_AsUTF8 fails, throw_py raises the Python error it set,
// so panic is never given a null string.
void do_panic(const ProbeValue &, PyObject *text) {
    const char *s = PyUnicode_AsUTF8(text);
    if (!s) throw_py();
    panic(s);
}
void do_bad_alloc(const ProbeValue &) { throw std::bad_alloc(); }
void starve(const ProbeValue &, Starved) {}
void do_std_error(const ProbeValue &) { throw std::runtime_error("a C++ exception"); }
std::tuple<double, double, double> three(const ProbeValue &, double a, double b, double c) { return {a, b, c}; }
std::optional<double> maybe(const ProbeValue &, std::optional<double> x) { return x; }
ProbeValue twice(double v) { return {2 * v}; }
std::string text(double v) { return number_text(v); }
// The single-precision vocabulary: a float parameter narrows, a float result widens, a float prints
// by its own shortest digits; the container kinds carry any item kind.
float narrowed(float v) { return v; }
std::string float_text(float v) { return number_text(v); }
std::vector<float> floats(std::vector<float> v) { return v; }
std::vector<std::array<float, 2>> points(std::vector<std::array<float, 2>> v) { return v; }
std::array<float, 3> triple(std::array<float, 3> v) { return v; }
std::tuple<std::array<float, 3>, float> plane(std::tuple<std::array<float, 3>, float> t) { return t; }
// There are exactly two items, matching fixed_length<2>: index 0 gives v and index 1 gives v + 1.
// A negative index wraps by adding 2, so with v = 6, p[-1] is item 1, which is 7. Any other index
// raises IndexError.
double item(const ProbeValue &p, Py_ssize_t i) {
    if (i < 0) i += 2;
    if (i == 0 || i == 1) return p.v + static_cast<double>(i);
    raise(PyExc_IndexError, "index out of range");
}

// One text serves as both the constructor's parse signature and the class doc, so the two always
// agree.
constexpr FixedString probe_signature = "Probe(a, b=2.0, *, c, d=None)";

ClassSpec probe_spec() {
    static const MethodRow methods[] = {
        method<"Probe", "panic($self, text)", &do_panic>(),   method<"Probe", "bad_alloc($self)", &do_bad_alloc>(),
        method<"Probe", "std_error($self)", &do_std_error>(), method<"Probe", "starve($self, n)", &starve>(),
        method<"Probe", "three($self, a, b, c)", &three>(),   method<"Probe", "maybe($self, x=None)", &maybe>(),
        static_method<"Probe", "twice(v)", &twice>(),         static_method<"Probe", "text(v)", &text>(),
        static_method<"Probe", "narrowed(v)", &narrowed>(),   static_method<"Probe", "float_text(v)", &float_text>(),
        static_method<"Probe", "floats(v)", &floats>(),       static_method<"Probe", "points(v)", &points>(),
        static_method<"Probe", "triple(v)", &triple>(),       static_method<"Probe", "plane(t)", &plane>(),
    };
    static const PropertyRow properties[] = {property<"v", &get_v>()};
    static const auto ctor = constructor<"Probe", probe_signature, &probe_new>();
    static const auto items = item_access<&item>();
    static const auto length = fixed_length<2>();
    ClassSpec s = value_class<ProbeValue>(doc<probe_signature>());
    s.with_fields({"v"});
    s.add(methods).add(properties).add(ctor).add(items).add(length);
    return s;
}

CounterValue counter_new() { return {}; }
// push takes an Exclusive borrow and the readers below take Shared ones, so a test can mix the two
// on one counter.
void push(Exclusive<CounterValue> self, double v) { self->values.push_back(v); }
std::vector<double> values(Shared<CounterValue> self) { return self->values; }
// Calls f while holding the borrow, so that f can meet it.
PyObject *push_calling(Exclusive<CounterValue> self, PyObject *f) {
    // The -1.0 is appended before f is called, so it stays even if f fails. f's result, or null
    // with its error, is returned unchanged.
    self->values.push_back(-1.0);
    return PyObject_CallNoArgs(f);
}
PyObject *read_calling(Shared<CounterValue>, PyObject *f) { return PyObject_CallNoArgs(f); }
long count_at_least(Shared<CounterValue> self, double v) {
    long n = 0;
    // Each comparison adds 1 or 0; a NaN stored value or a NaN bound never counts.
    for (double x : self->values) n += x >= v;
    return n;
}
PyObject *counter_item(Shared<CounterValue> self, Py_ssize_t i) {
    // Unlike Probe's item, a negative index is not wrapped: -1 is out of range and gives
    // index_error.
    if (i < 0 || static_cast<std::size_t>(i) >= self->values.size()) return index_error();
    return PyFloat_FromDouble(self->values[static_cast<std::size_t>(i)]);
}
Py_ssize_t counter_len(PyObject *self) {
    // The slot receives the bare object rather than a borrow, so a shared borrow is taken only for
    // the length read.
    return static_cast<Py_ssize_t>((*SharedBorrow<CounterValue>(self)).values.size());
}

constexpr FixedString counter_signature = "Counter()";

ClassSpec counter_spec() {
    static const MethodRow methods[] = {
        method<"Counter", "push($self, v)", &push>(),
        method<"Counter", "values($self)", &values>(),
        method<"Counter", "push_calling($self, f)", &push_calling>(),
        method<"Counter", "read_calling($self, f)", &read_calling>(),
        method<"Counter", "count_at_least($self, v)", &count_at_least>(),
    };
    static const SlotRow slots[] = {slot<Py_sq_length, &counter_len>()};
    static const auto ctor = constructor<"Counter", counter_signature, &counter_new>();
    static const auto items = item_access<&counter_item>();
    ClassSpec s = value_class<CounterValue>(doc<counter_signature>());
    s.with_fields({});
    s.add(methods).add(slots).add(ctor).add(items);
    return s;
}

// A class whose second class attribute fails.
PyObject *fine() { return PyLong_FromLong(1); }
// Sets ValueError and returns null, so building the Failing class meets an error at its second
// attribute after the first one succeeded.
PyObject *failing() {
    PyErr_SetString(PyExc_ValueError, "attribute failed");
    return nullptr;
}
ClassSpec failing_spec() {
    static const ClassAttrRow attrs[] = {class_attr<"FINE", &fine>(), class_attr<"BROKEN", &failing>()};
    ClassSpec s;
    s.name = "Failing";
    s.doc = "Failing()\n--\n\n";
    // The size is that of a bare object, since the class carries no value.
    s.basicsize = sizeof(PyObject);
    s.add(attrs);
    return s;
}
LazyClass failing_class{&failing_spec};

// A class whose creation releases the interpreter lock (time.sleep) and counts how often it runs.
std::atomic<int> slow_creations{0};
// The count is raised before the sleep and read after it, so when creations overlap while the
// sleep releases the lock, the count goes above 1 and the returned value shows it.
PyObject *slow_attribute() {
    ++slow_creations;
    Ref time = Ref::checked(PyImport_ImportModule("time"));
    Ref r = Ref::checked(PyObject_CallMethod(time.get(), "sleep", "d", 0.05));
    return PyLong_FromLong(slow_creations.load());
}
ClassSpec slow_spec() {
    static const ClassAttrRow attrs[] = {class_attr<"CREATION", &slow_attribute>()};
    ClassSpec s;
    s.name = "Slow";
    s.doc = "Slow()\n--\n\n";
    s.basicsize = sizeof(PyObject);
    s.add(attrs);
    s.with_fields({"a", "b"});
    return s;
}
LazyClass slow_class{&slow_spec};

// Each call fetches the class, which is made on first use, and Py_NewRef gives the caller its own
// reference.
PyObject *get_failing(PyObject *, PyObject *) { return Py_NewRef(reinterpret_cast<PyObject *>(failing_class.get())); }
PyObject *get_slow(PyObject *, PyObject *) { return Py_NewRef(reinterpret_cast<PyObject *>(slow_class.get())); }
PyObject *slow_count(PyObject *, PyObject *) { return PyLong_FromLong(slow_creations.load()); }

PyMethodDef functions[] = {
    {"failing_class", &Guarded<&get_failing>::call, METH_NOARGS, nullptr},
    {"slow_class", &Guarded<&get_slow>::call, METH_NOARGS, nullptr},
    {"slow_creations", &Guarded<&slow_count>::call, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Only Probe and Counter are created when the module runs; Failing and Slow are created only
// through the functions above, so tests choose when that happens.
int exec_probe(PyObject *module) {
    PyTypeObject *probe = ClassOf<ProbeValue>::cls.get();
    check_status(PyModule_AddObjectRef(module, "Probe", reinterpret_cast<PyObject *>(probe)));
    PyTypeObject *counter = ClassOf<CounterValue>::cls.get();
    check_status(PyModule_AddObjectRef(module, "Counter", reinterpret_cast<PyObject *>(counter)));
    return 0;
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void *>(&Guarded<&exec_probe>::call)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "_verodavi_probe", "", 0, functions, slots, nullptr, nullptr, nullptr,
};

}  // namespace

// constinit requires these to be set at compile time, so each holds only its spec function before
// any module code runs.
constinit LazyClass ClassOf<ProbeValue>::cls{&probe_spec};
constinit LazyClass ClassOf<CounterValue>::cls{&counter_spec};

}  // namespace verodavi

// PyModuleDef_Init returns the definition for multi-phase initialisation; exec_probe runs
// afterwards through the Py_mod_exec slot.
PyMODINIT_FUNC PyInit__verodavi_probe() { return PyModuleDef_Init(&verodavi::definition); }
