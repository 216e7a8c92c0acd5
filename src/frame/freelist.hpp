// The memory of the value classes' objects: blocks freed by a deallocation are kept, up to a cap
// for each size, and handed to the next object of that size, as the interpreter does for its own
// floats. A result object (a property's Vec3, the sum of two vectors, a constructor's value) then
// costs a pop and a push where PyObject_Malloc and PyObject_Free cost several times that.
//
// The lists are shared state under the interpreter lock, so they exist only where there is one:
// a free-threaded build, and a build under the address sanitizer (which must see every object's
// memory come and go), allocate and free each object.
#pragma once

#include <Python.h>

#include <cstddef>

namespace verodavi::freelist {

#if defined(Py_GIL_DISABLED) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool enabled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool enabled = false;
#else
inline constexpr bool enabled = true;
#endif
#else
inline constexpr bool enabled = true;
#endif

// Blocks of up to max_size bytes, in multiples of 8: one list per size, so that a block is only
// ever handed to an object of the size it was allocated for.
inline constexpr std::size_t max_size = 256;

struct List {
    void *head = nullptr;  // each free block's first word links to the next
    unsigned count = 0;
};

// How many blocks a list keeps.
inline constexpr unsigned keep = 100;

// Like the classes, the lists live as long as the process.
extern List lists[max_size / 8 + 1];

// A block of N bytes from PyObject_Malloc, or nullptr.
template <std::size_t N>
[[gnu::always_inline]] inline void *take() noexcept {
    if constexpr (enabled && N <= max_size && N % 8 == 0) {
        List &l = lists[N / 8];
        if (void *p = l.head) {
            l.head = *static_cast<void **>(p);
            --l.count;
            return p;
        }
    }
    return PyObject_Malloc(N);
}

// Gives back a block of n bytes that came from take<n>() (or PyObject_Malloc(n)).
inline void give(void *p, std::size_t n) noexcept {
    if constexpr (enabled) {
        if (n <= max_size && n % 8 == 0) {
            List &l = lists[n / 8];
            if (l.count < keep) {
                *static_cast<void **>(p) = l.head;
                l.head = p;
                ++l.count;
                return;
            }
        }
    }
    PyObject_Free(p);
}

}  // namespace verodavi::freelist
