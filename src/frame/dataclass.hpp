// The dataclass view: __dataclass_fields__ of a class, so that dataclasses.fields() and
// dataclasses.is_dataclass() treat it as a dataclass.
#pragma once

#include <span>

#include "frame/core.hpp"

namespace verodavi {

// The __dataclass_fields__ dict of a throwaway dataclass made by dataclasses.make_dataclass from
// the field names. Returns a new reference or throws.
PyObject *make_dataclass_fields(std::span<const char *const> names);

}  // namespace verodavi
