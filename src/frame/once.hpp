// One-time initialisation of the module's shared objects (class objects, interned names, the panic
// exception type). These are the module's only global state, so they must be right on a
// free-threaded interpreter too.
#pragma once

#include <atomic>

#include "frame/core.hpp"

namespace verodavi {

// A pointer made once per process on first use and kept for the process's life.
//
// The maker may run Python code that releases the interpreter lock (creating a class calls
// dataclasses.make_dataclass), so other threads can arrive meanwhile. They wait on a PyMutex, which
// detaches them from the interpreter while they block: the maker can always go on. The maker
// itself may need the value before it is finished (a class's constants are instances of the class):
// it exposes the partial value, and only the making thread sees it. A maker that fails leaves the
// cell empty; the next use tries again.
template <class T>
class OnceCell {
public:
    constexpr OnceCell() noexcept = default;

    T *peek() const noexcept { return value_.load(std::memory_order_acquire); }

    // `make(cell)` returns the finished value or throws.
    template <class Make>
    T *get(Make &&make) {
        if (T *v = peek()) return v;
        return get_slow(make);
    }

    // Called by the maker: lets its own thread use the value before it is published.
    void expose(T *partial) noexcept { building_.store(partial, std::memory_order_relaxed); }

private:
    template <class Make>
    T *get_slow(Make &make) {
        const unsigned long me = PyThread_get_thread_ident();
        if (maker_.load(std::memory_order_relaxed) == me) {
            if (T *partial = building_.load(std::memory_order_relaxed)) return partial;
            raise(PyExc_RuntimeError, "a shared object of _verodavi needed itself while being created");
        }
        PyMutex_Lock(&mutex_);
        if (T *v = peek()) {
            PyMutex_Unlock(&mutex_);
            return v;
        }
        maker_.store(me, std::memory_order_relaxed);
        T *v = nullptr;
        try {
            v = make(*this);
        } catch (...) {
            finish();
            throw;
        }
        value_.store(v, std::memory_order_release);
        finish();
        return v;
    }

    void finish() noexcept {
        building_.store(nullptr, std::memory_order_relaxed);
        maker_.store(0, std::memory_order_relaxed);
        PyMutex_Unlock(&mutex_);
    }

    std::atomic<T *> value_{nullptr};
    std::atomic<T *> building_{nullptr};
    std::atomic<unsigned long> maker_{0};
    PyMutex mutex_{};
};

// An interned string made once (attribute and keyword names the frame looks up often).
class Interned {
public:
    constexpr explicit Interned(const char *text) noexcept : text_(text) {}
    PyObject *get() {
        return cell_.get(
            [this](OnceCell<PyObject> &) { return Ref::checked(PyUnicode_InternFromString(text_)).release(); });
    }

private:
    const char *text_;
    OnceCell<PyObject> cell_;
};

}  // namespace verodavi
