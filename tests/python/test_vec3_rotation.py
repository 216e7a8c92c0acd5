"""Vec3's rotation, interpolation, orthonormal and homogeneous helpers."""
import math

import numpy as np
import pytest
from scipy.spatial.transform import Rotation

from _verodavi import Mat3, Quat, Vec3, Vec4
from rotutil import INF, NAN, close, flat, rng, same

HELPERS = {"angle", "from_spherical", "rotate_towards", "slerp", "rotate_axis", "rotate_x", "rotate_y", "rotate_z",
           "any_orthogonal_vector", "any_orthonormal_vector", "any_orthonormal_pair", "to_homogeneous",
           "from_homogeneous"}


VEC3_FAMILY = {
    "x", "y", "z", "ZERO", "ONE", "NEG_ONE", "X", "Y", "Z", "NEG_X", "NEG_Y", "NEG_Z", "INFINITY", "NEG_INFINITY",
    "NAN", "abs", "signum", "floor", "ceil", "trunc", "round", "fract", "fract_gl", "exp", "exp2", "ln", "log2",
    "sqrt", "sin", "cos", "recip", "saturate", "sin_cos", "powf", "copysign", "step", "min", "max", "clamp",
    "div_euclid", "rem_euclid", "mul_add", "with_x", "with_y", "with_z", "splat", "dot", "cross", "length",
    "length_squared", "length_recip", "distance", "distance_squared", "element_sum", "element_product",
    "min_element", "max_element", "min_position", "max_position", "angle_between", "normalize", "try_normalize",
    "normalize_or", "normalize_or_zero", "normalize_and_length", "is_normalized", "clamp_length",
    "clamp_length_max", "clamp_length_min", "lerp", "midpoint", "move_towards", "project_onto", "reject_from",
    "project_onto_normalized", "reject_from_normalized", "reflect", "refract", "is_finite", "is_nan",
    "abs_diff_eq", "extend", "truncate", "to_dict", "from_dict", "try_from_dict", "to_json", "from_json",
    "try_from_json", "to_numpy", "from_numpy", "from_array", "to_array", "to_list",
}


def test_dir_of_vec3_is_the_family_and_the_helpers():
    assert {n for n in dir(Vec3) if not n.startswith("_")} == VEC3_FAMILY | HELPERS


def test_the_helpers_signatures():
    assert Vec3.angle.__text_signature__ == "($self, ref_axis=None)"
    assert Vec3.from_spherical.__text_signature__ == "(rotation, radius)"


def test_angle():
    m = Vec3(0, 1, 0).angle()
    assert type(m) is Mat3 and close(m, (0, 1, 0, -1, 0, 0, 0, 0, 1), 1e-15)
    assert Vec3(0, 1, 0).angle(None) == m
    assert same(Vec3(2, 0, 0).angle(), flat(Mat3.IDENTITY))
    assert same(Vec3(-1, 0, 0).angle(), flat(Mat3.from_quat(Quat(0, 0, 1, 6.123233995736766e-17))))
    with pytest.raises(ValueError) as e:
        Vec3(0, 0, 0).angle()
    assert str(e.value) == "Rotation undefined for zero translation vector."
    with pytest.raises(ValueError) as e:
        Vec3(1, 0, 0).angle((0, 0, 0))
    assert str(e.value) == "ref_axis must be non-zero"
    with pytest.raises(ValueError) as e:
        Vec3(0, 0, 0).angle((0, 0, 0))
    assert str(e.value) == "Rotation undefined for zero translation vector."
    with pytest.raises(AttributeError) as e:
        Vec3(1, 0, 0).angle(5)
    assert e.value.__notes__ == ["while processing 'ref_axis'"]
    r = rng(30)
    for _ in range(30):
        a = np.array([r.gauss(0, 1) for _ in range(3)])
        b = np.array([r.gauss(0, 1) for _ in range(3)])
        m = Vec3(*a).angle(b.tolist())
        # The rotation turning b's direction onto a's by the least angle: SciPy's alignment.
        rot, _ = Rotation.align_vectors([a], [b])
        assert np.allclose(np.asarray(m), rot.as_matrix(), atol=1e-12)


def test_from_spherical():
    assert Vec3.from_spherical(Mat3.IDENTITY, 2) == Vec3(2, 0, 0)
    m = Mat3((1, 0, 0), (0, 1, INF), (0, 0, 1))
    assert math.isnan(Vec3.from_spherical(m, 1.0).z)
    with pytest.raises(AttributeError) as e:
        Vec3.from_spherical((1, 0, 0), 1.0)
    assert e.value.__notes__ == ["while processing 'rotation'"]
    r = Mat3.from_rotation_z(0.5)
    assert close(Vec3.from_spherical(r, 3), (3 * math.cos(0.5), 3 * math.sin(0.5), 0), 1e-15)


def test_rotate_towards():
    assert close(Vec3(1, 0, 0).rotate_towards((0, 1, 0), 10), (0, 1, 0), 1e-15)
    assert close(Vec3(1, 0, 0).rotate_towards((0, 1, 0), 0), (1, 0, 0), 0)
    assert close(Vec3(1, 0, 0).rotate_towards((-1, 0, 0), 1), (math.cos(1), math.sin(1), 0), 1e-15)
    assert close(Vec3(1, 0, 0).rotate_towards((0, 1, 0), -10), (0, -1, 0), 1e-15)
    assert close(Vec3(2, 0, 0).rotate_towards((0, 5, 0), math.pi / 4), (math.sqrt(2), math.sqrt(2), 0), 1e-15)
    # A zero vector has no angle to anything: the turn's limits are undefined, an internal assertion.
    for a, b in (((0, 0, 0), (1, 0, 0)), ((1, NAN, 0), (1, 0, 0))):
        with pytest.raises(BaseException) as e:
            Vec3(*a).rotate_towards(b, 1.0)
        assert type(e.value).__name__ == "PanicException" and not isinstance(e.value, Exception)
        assert str(e.value) == "min > max, or either was NaN. min = NaN, max = NaN"


def test_slerp():
    s = Vec3(1, 0, 0).slerp((0, 2, 0), 0.5)
    assert abs(s.length() - 1.5) < 1e-15 and close(s.normalize(), (math.sqrt(0.5), math.sqrt(0.5), 0), 1e-15)
    assert same(Vec3(1, 0, 0).slerp((1, 0, 0), 0.3), (1, 0, 0))
    assert close(Vec3(1, 0, 0).slerp((-1, 0, 0), 0.5), (0, 1, 0), 1e-15)
    # A zero length makes the cosine NaN, which takes the linear branch.
    assert Vec3(0, 0, 0).slerp((1, 0, 0), 0.5) == Vec3(0.5, 0, 0)
    a, b = Vec3(1, 2, 3).normalize(), Vec3(-2, 0.5, 1).normalize()
    for t in (0.1, 0.4, 0.9):
        assert abs(a.angle_between(a.slerp(b, t)) - t * a.angle_between(b)) < 1e-14


def test_axis_rotations_against_scipy():
    v = Vec3(1, 2, 3)
    assert close(v.rotate_z(math.pi / 2), (-2, 1, 3), 1e-15)
    for t in (0.3, -1.7, 2.9):
        assert close(v.rotate_x(t), Rotation.from_euler("x", t).apply([1, 2, 3]), 1e-14)
        assert close(v.rotate_y(t), Rotation.from_euler("y", t).apply([1, 2, 3]), 1e-14)
        assert close(v.rotate_z(t), Rotation.from_euler("z", t).apply([1, 2, 3]), 1e-14)
        axis = np.array([0.3, -0.5, 0.8])
        axis /= np.linalg.norm(axis)
        assert close(v.rotate_axis(axis.tolist(), t), Rotation.from_rotvec(axis * t).apply([1, 2, 3]), 1e-14)
    assert abs(Vec3(1, 0, 0).rotate_axis((0, 0, 2), 0.5).length() - (1 + 3 * math.sin(0.25) ** 2)) < 1e-15


def test_orthonormal_helpers():
    assert same(Vec3(0, 0, 1).any_orthonormal_vector(), (-0.0, 1, -0.0))
    a, b = Vec3(0, 0, 1).any_orthonormal_pair()
    assert same(a, (1, -0.0, -0.0)) and same(b, (-0.0, 1, -0.0))
    assert same(Vec3(3, 1, 0).any_orthogonal_vector(), (-0.0, 0, 3))
    assert same(Vec3(1, 3, 0).any_orthogonal_vector(), (0, 0, -3))
    r = rng(31)
    for _ in range(50):
        v = Vec3(*(r.gauss(0, 1) for _ in range(3))).normalize()
        a, b = v.any_orthonormal_pair()
        basis = np.array([list(a), list(b), list(v)])
        assert np.allclose(basis @ basis.T, np.eye(3), atol=1e-14)
        assert abs(np.linalg.det(basis) - 1) < 1e-14
        assert v.any_orthonormal_vector() == b
        assert abs(v.any_orthogonal_vector().dot(v)) < 1e-15


@pytest.mark.parametrize("x, y, z", [(1.0, 2.0, NAN), (-1.0, 0.0, NAN), (0.0, 0.0, -NAN), (0.5, -3.0, NAN)])
def test_orthonormal_helpers_take_a_nan_sign_from_a_nan_z(x, y, z):
    # The sign of z is NaN when z is, so it reaches every term it multiplies, -sign*x included.
    first, second = Vec3(x, y, z).any_orthonormal_pair()
    assert same(first, (NAN, NAN, NAN))
    assert same(second, (NAN, NAN, -y))
    assert same(Vec3(x, y, z).any_orthonormal_vector(), (NAN, NAN, -y))


def test_homogeneous_forms():
    assert Vec3(1, 2, 3).to_homogeneous() == Vec4(1, 2, 3, 1) and type(Vec3(1, 2, 3).to_homogeneous()) is Vec4
    assert Vec3.from_homogeneous((2, 4, 6, 2)) == Vec3(1, 2, 3)
    assert Vec3.from_homogeneous(Vec4(1, 1, 1, 0)) == Vec3(INF, INF, INF)
    with pytest.raises(AttributeError) as e:
        Vec3.from_homogeneous((1, 2, 3))
    assert e.value.__notes__ == ["while processing 'v'"]
