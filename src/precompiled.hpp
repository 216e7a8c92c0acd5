// The interpreter's API, the first header every file of the module sees: it is precompiled with the
// standard headers (src/CMakeLists.txt) and goes ahead of each file's own includes, so it is made
// as src/frame/core.hpp makes it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
