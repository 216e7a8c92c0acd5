// The math classes: the value type each class's objects hold and the class's name (its ClassOf).
// Each class's own .cpp defines its LazyClass; src/module.cpp adds them to the module in its order.
#pragma once

#include <linal/affine3.hpp>
#include <linal/euler.hpp>
#include <linal/mat3.hpp>
#include <linal/mat4.hpp>
#include <linal/quat.hpp>
#include <linal/vec.hpp>

#include "frame/klass.hpp"

namespace verodavi {

template <>
struct ClassOf<linal::EulerRot> {
    static constexpr FixedString name = "EulerRot";
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DVec2> {
    static constexpr FixedString name = "Vec2";
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DVec3> {
    static constexpr FixedString name = "Vec3";
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DVec4> {
    static constexpr FixedString name = "Vec4";
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DQuat> {
    static constexpr FixedString name = "Quat";
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DMat3> {
    static constexpr FixedString name = "Mat3";
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DMat4> {
    static constexpr FixedString name = "Mat4";
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DAffine3> {
    static constexpr FixedString name = "Affine3";
    static LazyClass cls;
};

}  // namespace verodavi
