"""Quat: storage, construction, conversion, operators, exchange forms, constructors and operations."""
import copy
import dataclasses
import json
import math
import pickle

import numpy as np
import pytest
from scipy.spatial.transform import Rotation, Slerp

from _verodavi import Affine3, EulerRot, Mat3, Mat4, Quat, Vec2, Vec3, Vec4
from rotutil import INF, NAN, bits, close, flat, random_unit_quat, rng, same, survives_pickle_and_copy, xyzw_to_scipy

QUAT_NAMES = {
    "x", "y", "z", "w", "IDENTITY", "NAN",
    "to_dict", "from_dict", "try_from_dict", "to_json", "from_json", "try_from_json",
    "to_numpy", "from_numpy", "from_array", "to_array",
    "from_xyzw", "from_axis_angle", "from_scaled_axis", "from_rotation_x", "from_rotation_y",
    "from_rotation_z", "from_euler", "from_rotation_axes", "from_mat3", "from_mat4", "from_affine3",
    "from_rotation_arc", "from_rotation_arc_colinear", "from_rotation_arc_2d",
    "look_to_rh", "look_to_lh", "look_at_rh", "look_at_lh",
    "conjugate", "inverse", "dot", "length_squared", "length", "length_recip", "normalize",
    "mul_quat", "mul_vec3", "is_finite", "is_nan", "is_normalized", "is_near_identity",
    "abs_diff_eq", "lerp", "slerp", "rotate_towards", "angle_between", "to_axis_angle",
    "to_scaled_axis", "to_euler", "xyz",
}


def test_dir_lists_exactly_the_members():
    assert {n for n in dir(Quat) if not n.startswith("_")} == QUAT_NAMES
    for dunder in ("__getnewargs_ex__", "__array__", "__dataclass_fields__", "__mul__", "__rmul__",
                   "__add__", "__sub__", "__truediv__", "__neg__", "__eq__", "__hash__", "__repr__", "__str__"):
        assert hasattr(Quat, dunder), dunder
    for absent in ("__len__", "__getitem__", "__iter__", "__pos__", "__abs__", "__matmul__", "__mod__", "__pow__"):
        assert not hasattr(Quat, absent), absent


def test_construction_and_text():
    assert Quat() == Quat.IDENTITY
    assert repr(Quat()) == "Quat(0, 0, 0, 1)"
    assert str(Quat()) == "[0, 0, 0, 1]"
    assert same(Quat(1, 2, 3, 4), (1, 2, 3, 4))
    assert same(Quat(w=2, x=True), (1, 0, 0, 2))
    assert Quat.__text_signature__ == "(x=0.0, y=0.0, z=0.0, w=1.0, *, __pickle_state__=None)"
    assert Quat.slerp.__text_signature__ == "($self, end, s)"
    assert Quat.from_euler.__text_signature__ == "(order, a, b, c)"
    with pytest.raises(TypeError) as e:
        Quat(None)
    assert e.value.__notes__ == ["while processing 'x'"]
    with pytest.raises(TypeError) as e:
        Quat(1, 2, 3, "w")
    assert e.value.__notes__ == ["while processing 'w'"]
    assert all(math.isnan(c) for c in flat(Quat.NAN))
    assert bits(flat(Quat.NAN)) == bytes.fromhex("000000000000f87f") * 4
    assert Quat.IDENTITY is Quat.IDENTITY


def test_dataclass_view():
    assert list(Quat.__dataclass_fields__) == ["x", "y", "z", "w"]
    assert dataclasses.is_dataclass(Quat)
    q = Quat(1, 2, 3, 4)
    assert q.__dict__ == {"x": 1.0, "y": 2.0, "z": 3.0, "w": 4.0}
    assert q.__dict__ is not q.__dict__
    with pytest.raises(AttributeError):
        q.x = 5


def test_pickle_state_and_round_trips():
    args, kwargs = Quat().__getnewargs_ex__()
    state = kwargs["__pickle_state__"]
    assert args == () and list(kwargs) == ["__pickle_state__"]
    assert len(state) == 41 and state[:4] == bytes([0x80, 0x03, 0x28, 0x47])
    assert pickle.loads(state) == (0.0, 0.0, 0.0, 1.0)
    assert Quat(1, 2, 3, 4, __pickle_state__=state) == Quat.IDENTITY
    odd = Quat(-0.0, NAN, INF, -INF)
    assert survives_pickle_and_copy(odd, copy.deepcopy)
    assert Quat(__pickle_state__=pickle.dumps((1, 2, 3, 4, 5), protocol=3)) == Quat(1, 2, 3, 4)
    with pytest.raises(ValueError, match=r"^pickle decode failed: decoding error: invalid length 3, "
                                         r"expected a sequence of 4 f64 values$"):
        Quat(__pickle_state__=pickle.dumps((1.0, 2.0, 3.0), protocol=3))
    with pytest.raises(ValueError, match="trailing bytes found$"):
        Quat(__pickle_state__=state + b"\0")
    with pytest.raises(TypeError) as e:
        Quat(None, __pickle_state__=state)
    assert e.value.__notes__ == ["while processing 'x'"]


def test_hash_is_siphash_of_the_components():
    assert hash(Quat(0, 0, 0, 1)) == hash(Quat(0, 0, 0, 1))
    assert Quat(0, 0, 0, 1) == Quat(-0.0, 0, 0, 1)
    assert hash(Quat(0, 0, 0, 1)) != hash(Quat(-0.0, 0, 0, 1))
    assert hash(Quat.NAN) == hash(Quat.NAN)


# ---- conversion and operators -------------------------------------------------------------------

class Duck:
    def __init__(self, x, y, z, w):
        self.x, self.y, self.z, self.w = x, y, z, w


def test_comparison_through_the_conversion():
    q = Quat()
    assert q == (0, 0, 0, 1) and q == [0, 0, 0, 1] and q == Vec4(0, 0, 0, 1) and q == Duck(0, 0, 0, 1)
    assert q == np.array([0.0, 0.0, 0.0, 1.0])
    assert not (q == (0, 0, 1))
    assert q != (0, 0, 1)
    assert not (q == "abcd")
    assert Quat.NAN != Quat.NAN
    with pytest.raises(TypeError):
        q < q


def test_multiplication_tries_quat_then_vector_then_number():
    q = Quat.from_rotation_z(1.0)
    r = q * [1, 0, 0]
    assert type(r) is Vec3
    assert close(r, (math.cos(1.0), math.sin(1.0), 0), 1e-15)
    assert type(q * (1, 0, 0, 0)) is Quat and type(q * Vec4(1, 0, 0, 0)) is Quat
    assert q * Vec3(1, 0, 0) == r
    assert q * 2 == Quat(*(2 * c for c in flat(q))) == 2 * q
    assert q * True == q
    with pytest.raises(TypeError, match="^unsupported operand type for \\*$"):
        q * "abc"
    with pytest.raises(TypeError, match="^unsupported operand type for \\*$"):
        "abc" * q
    # The Hamilton product of the basis units.
    i, j, k = Quat(1, 0, 0, 0), Quat(0, 1, 0, 0), Quat(0, 0, 1, 0)
    assert i * j == k and j * i == -k


def test_add_subtract_divide_negate():
    q = Quat(1, 2, 3, 4)
    assert q + (0, 0, 0, 1) == Quat(1, 2, 3, 5)
    assert q - Quat(1, 1, 1, 1) == Quat(0, 1, 2, 3)
    with pytest.raises(TypeError):
        q + 1
    with pytest.raises(TypeError):
        (0, 0, 0, 1) - q
    assert same(q / 0.0, (INF, INF, INF, INF))
    assert same(Quat(0, 0, 0, 0) / 0.0, (NAN,) * 4)
    with pytest.raises(TypeError):
        1 / q
    assert same(-Quat(0, 0, 0, 0), (-0.0,) * 4)
    with pytest.raises(TypeError):
        q[0]
    with pytest.raises(TypeError):
        len(q)
    p = q
    p += (0, 0, 0, 1)
    assert p == Quat(1, 2, 3, 5) and q == Quat(1, 2, 3, 4)


def test_rotation_of_vectors_against_scipy():
    r = rng(1)
    for _ in range(50):
        q = random_unit_quat(r)
        v = Vec3(r.uniform(-5, 5), r.uniform(-5, 5), r.uniform(-5, 5))
        want = Rotation.from_quat(xyzw_to_scipy(q)).apply(list(v))
        assert close(q * v, want, 1e-13)
        assert close(q.mul_vec3(v), want, 1e-13)
        assert close(Mat3.from_quat(q) * v, want, 1e-13)
        assert np.allclose(np.asarray(Mat3.from_quat(q)), Rotation.from_quat(xyzw_to_scipy(q)).as_matrix(), atol=1e-14)
    # A non-unit quaternion also scales by its squared norm.
    assert close(Quat(0, 0, 0, 2) * Vec3(1, 2, 3), (4, 8, 12))


# ---- exchange forms -------------------------------------------------------------------------------

def test_dict_form():
    assert Quat().to_dict() == (0.0, 0.0, 0.0, 1.0)
    assert Quat.from_dict([0, 0, 0, 1]) == Quat()
    with pytest.raises(ValueError, match="^unexpected type: 'dict' object is not an instance of 'Sequence'$"):
        Quat.from_dict({"x": 1})
    with pytest.raises(ValueError, match=r"^expected sequence of length 4, got 3$"):
        Quat.from_dict([1, 2, 3])
    with pytest.raises(ValueError, match=r"^TypeError: "):
        Quat.from_dict([1, 2, 3, "w"])
    assert Quat.try_from_dict(5) is None
    assert Quat.try_from_dict((1, 2)) is None


def test_json_form():
    assert Quat().to_json() == "[0.0,0.0,0.0,1.0]"
    assert Quat.NAN.to_json() == "[null,null,null,null]"
    with pytest.raises(ValueError):
        Quat.from_json(Quat.NAN.to_json())
    assert Quat.from_json("[0,0,0,1]") == Quat()
    assert Quat.from_json(" [ 1 , 2 , 3 , 4 ] ") == Quat(1, 2, 3, 4)
    with pytest.raises(ValueError, match=r"^invalid length 3, expected a sequence of 4 f64 values at line 1 column 7$"):
        Quat.from_json("[0,0,0]")
    with pytest.raises(ValueError, match="trailing characters"):
        Quat.from_json("[0,0,0,1,2]")
    with pytest.raises(ValueError, match="EOF while parsing a list"):
        Quat.from_json("[0,0,0,1")
    assert Quat.try_from_json("[0,0,0]") is None
    with pytest.raises(TypeError):
        Quat.try_from_json(5)
    r = rng(2)
    for _ in range(20):
        q = Quat(*(r.uniform(-1e20, 1e20) for _ in range(4)))
        assert bits(flat(Quat.from_json(q.to_json()))) == bits(flat(q))
        assert json.loads(q.to_json()) == list(flat(q))


def test_numpy_and_list_forms():
    q = Quat(1, 2, 3, 4)
    a = q.to_numpy()
    assert a.dtype == np.float64 and a.shape == (4,) and list(a) == [1, 2, 3, 4]
    assert np.array_equal(np.asarray(q), a) and np.array_equal(np.array(q), a)
    assert np.asarray(q, dtype=np.float32).dtype == np.float32
    assert Quat.from_numpy(np.arange(8.0)[::2]) == Quat(0, 2, 4, 6)
    assert Quat.from_numpy(np.arange(4)) == Quat(0, 1, 2, 3)
    with pytest.raises(ValueError, match=r"^Quat.from_numpy expected shape \(4,\)$"):
        Quat.from_numpy(np.zeros(3))
    assert q.to_array() == [1.0, 2.0, 3.0, 4.0]
    assert Quat.from_array((1, 2, 3, 4)) == q
    with pytest.raises(ValueError) as e:
        Quat.from_array([1, 2, 3])
    assert str(e.value) == "expected a sequence of length 4 (got 3)"
    assert e.value.__notes__ == ["while processing 'a'"]
    with pytest.raises(TypeError) as e:
        Quat.from_array(5)
    assert str(e.value) == "'int' object is not an instance of 'Sequence'"


# ---- constructors and operations ----------------------------------------------------------------

def test_inverse_normalize_and_axis_angle():
    assert same(Quat(0, 0, 0, 2).inverse(), (-0.0, -0.0, -0.0, 2))
    assert same(Quat(0, 0, 0, 2).conjugate(), (-0.0, -0.0, -0.0, 2))
    assert same(Quat(0, 0, 0, 0).normalize(), (NAN,) * 4)
    assert same(Quat.from_scaled_axis((0, 0, 0)), (0, 0, 0, 1))
    q = Quat.from_axis_angle((0, 0, 2), math.pi)
    assert q.z == 2.0 and q.w == 6.123233995736766e-17
    axis, angle = Quat().to_axis_angle()
    assert axis == Vec3(1, 0, 0) and angle == 0.0
    assert Quat(0, 0, 0, -1).to_axis_angle() == (Vec3(1, 0, 0), 0.0)
    axis, angle = Quat(0, 0, 0.6, -0.8).to_axis_angle()
    assert axis == Vec3(0, 0, 1) and angle == 2 * math.atan2(0.6, -0.8)
    assert Quat(NAN, 0, 0, 1).to_axis_angle() == (Vec3(1, 0, 0), 0.0)
    assert Quat(NAN, 0, 0, 1).to_scaled_axis() == Vec3(0, 0, 0)
    assert Quat(1, 2, 3, 4).xyz() == Vec3(1, 2, 3)
    assert Quat.from_xyzw(1, 2, 3, 4) == Quat(1, 2, 3, 4)


def test_scaled_axis_against_scipy_rotvec():
    r = rng(3)
    for _ in range(30):
        v = [r.uniform(-2, 2) for _ in range(3)]
        q = Quat.from_scaled_axis(v)
        want = Rotation.from_rotvec(v).as_quat()
        assert close(q, want, 1e-14) or close(q, -want, 1e-14)
        assert close(q.to_scaled_axis(), v, 1e-13)


def test_tests_and_norms():
    assert not Quat(0, 0, 0, 1.0001).is_normalized()
    assert Quat(0, 0, 0, 1.00009).is_normalized()
    assert Quat.from_rotation_x(1e-7).is_near_identity()
    assert not Quat.from_rotation_x(1e-6).is_near_identity()
    assert Quat(0, 0, 0, -1).is_near_identity()
    # The minimum with 1 lets NaN through: a NaN quaternion is not near the identity.
    assert not Quat(0, 0, 0, NAN).is_near_identity()
    assert math.isnan(Quat(NAN, 0, 0, 1).angle_between(Quat()))
    assert Quat(1, 2, 3, 4).abs_diff_eq(Quat(1, 2, 3, 4), 0)
    assert not Quat(1, 2, 3, 4).abs_diff_eq(Quat(1, 2, 3, 4.000001), 0)
    assert not Quat(NAN, 0, 0, 1).abs_diff_eq(Quat(NAN, 0, 0, 1), 1)
    assert Quat(1, 2, 3, 4).is_finite() and not Quat(INF, 0, 0, 1).is_finite()
    assert Quat(NAN, 0, 0, 1).is_nan()
    q = Quat(1, 2, 3, 4)
    assert q.dot(q) == q.length_squared() == 30.0
    assert q.length() == math.sqrt(30.0) and q.length_recip() == 1 / math.sqrt(30.0)
    assert q.mul_quat(q) == q * q


def test_rotation_arcs():
    assert Quat.from_rotation_arc((1, 0, 0), (1, 0, 0)) == Quat()
    assert same(Quat.from_rotation_arc((1, 0, 0), (-1, 0, 0)), (-0.0, 1.0, -0.0, 6.123233995736766e-17))
    assert Quat.from_rotation_arc_colinear((1, 0, 0), (-1, 0, 0)) == Quat()
    assert same(Quat.from_rotation_arc_2d(Vec2(1, 0), Vec2(-1, 0)), (0, 0, 1, 0))
    with pytest.raises(AttributeError) as e:
        Quat.from_rotation_arc_2d((1, 0), (-1, 0))
    assert e.value.__notes__ == ["while processing 'from'"]
    r = rng(4)
    for _ in range(30):
        a = np.array([r.gauss(0, 1) for _ in range(3)])
        b = np.array([r.gauss(0, 1) for _ in range(3)])
        a /= np.linalg.norm(a)
        b /= np.linalg.norm(b)
        q = Quat.from_rotation_arc(a.tolist(), b.tolist())
        # The shortest arc: the rotation that aligns a with b with the least angle.
        rot, _ = Rotation.align_vectors([b], [a])
        assert close(q * a.tolist(), b, 1e-12)
        assert abs(q.angle_between(Quat()) - rot.magnitude()) < 1e-12
        c = Quat.from_rotation_arc_colinear(a.tolist(), b.tolist())
        assert close(c * a.tolist(), b if a @ b >= 0 else -b, 1e-12)


def test_look_rotations():
    assert Quat.look_to_rh((0, 0, -1), (0, 1, 0)) == Quat()
    assert same(Quat.look_to_rh((0, 1, 0), (0, 1, 0)), (NAN,) * 4)
    d = np.array([1.0, -2.0, 0.5])
    d /= np.linalg.norm(d)
    assert close(Quat.look_to_rh(d.tolist(), (0, 1, 0)) * d.tolist(), (0, 0, -1), 1e-14)
    assert close(Quat.look_to_lh(d.tolist(), (0, 1, 0)) * d.tolist(), (0, 0, 1), 1e-14)
    assert close(Quat.look_at_rh((1, 2, 3), (2, 0, 3.5), (0, 1, 0)),
                 flat(Quat.look_to_rh(d.tolist(), (0, 1, 0))), 1e-14)


def test_matrix_constructors_ignore_the_rest():
    q = Quat.from_rotation_y(0.7)
    m4 = Mat4.from_rotation_translation(q, (1, 2, 3))
    m4 = Mat4.from_cols(m4.x_axis, m4.y_axis, m4.z_axis, (9, 9, 9, 9))
    assert close(Quat.from_mat4(m4), flat(q), 1e-15)
    assert close(Quat.from_affine3(Affine3.from_rotation_translation(q, (5, 6, 7))), flat(q), 1e-15)
    assert close(Quat.from_mat3(Mat3.from_quat(q)), flat(q), 1e-15)
    m = Mat3.from_quat(q)
    assert Quat.from_rotation_axes(m.x_axis, m.y_axis, m.z_axis) == Quat.from_mat3(m)
    r = rng(5)
    for _ in range(40):
        q = random_unit_quat(r)
        back = Quat.from_mat3(Mat3.from_quat(q))
        assert abs(abs(back.dot(q)) - 1) < 1e-13
        assert close(back, Rotation.from_matrix(np.asarray(Mat3.from_quat(q))).as_quat(), 1e-13) or \
            close(back, -Rotation.from_matrix(np.asarray(Mat3.from_quat(q))).as_quat(), 1e-13)


def test_interpolation_against_scipy_slerp():
    r = rng(6)
    for _ in range(30):
        a, b = random_unit_quat(r), random_unit_quat(r)
        slerp = Slerp([0, 1], Rotation.from_quat([xyzw_to_scipy(a), xyzw_to_scipy(b)]))
        for s in (0.0, 0.25, 0.5, 0.9, 1.0):
            got = a.slerp(b, s)
            want = slerp([s]).as_quat()[0]
            assert close(got, want, 1e-12) or close(got, -want, 1e-12)
            assert abs(a.lerp(b, s).length() - 1) < 1e-15
    q = Quat.from_rotation_z(0.4)
    for s in (0.0, 0.3, 1.0):
        assert close(q.slerp(-q, s), flat(q), 1e-15)
    assert close(Quat.from_rotation_z(0.2).slerp(Quat.from_rotation_z(1.4), 2.0),
                 flat(Quat.from_rotation_z(2.6)), 1e-14)


def test_rotate_towards():
    a = Quat.from_rotation_x(0.1)
    b = a * Quat.from_rotation_x(5e-5)
    assert same(a.rotate_towards(b, 1.0), flat(b))
    c = Quat.from_rotation_x(1.1)
    assert close(a.rotate_towards(c, 0.25), flat(Quat.from_rotation_x(0.35)), 1e-14)
    assert close(a.rotate_towards(c, 10), flat(c), 1e-14)
    assert close(a.rotate_towards(c, -0.25), flat(Quat.from_rotation_x(-0.15)), 1e-14)


def test_order_parameter_takes_only_eulerrot():
    with pytest.raises(TypeError) as e:
        Quat.from_euler(4, 0, 0, 0)
    assert str(e.value) == "'int' object is not an instance of 'EulerRot'"
    assert e.value.__notes__ == ["while processing 'order'"]
    with pytest.raises(TypeError) as e:
        Quat().to_euler("XYZ")
    assert e.value.__notes__ == ["while processing 'order'"]


def test_argument_notes():
    with pytest.raises(AttributeError) as e:
        Quat().dot(5)
    assert e.value.__notes__ == ["while processing 'rhs'"]
    with pytest.raises(TypeError) as e:
        Quat().slerp(Quat(), "s")
    assert e.value.__notes__ == ["while processing 's'"]
    with pytest.raises(AttributeError) as e:
        Quat.from_mat3([1, 0, 0, 0, 1, 0, 0, 0, 1])
    assert e.value.__notes__ == ["while processing 'mat'"]
    with pytest.raises(AttributeError) as e:
        Quat.from_affine3(Mat3.IDENTITY)
    assert e.value.__notes__ == ["while processing 'a'"]
    with pytest.raises(TypeError, match=r"Quat.slerp\(\) missing 1 required positional argument: 's'"):
        Quat().slerp(Quat())
