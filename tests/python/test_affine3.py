"""Affine3: class conventions, composition, conversion, exchange forms, constructors and operations."""
import copy
import json
import math
import pickle

import numpy as np
import pytest

from _verodavi import Affine3, Mat3, Mat4, Quat, Vec3, Vec4
from rotutil import (INF, NAN, close, flat, parts_match, random_mat, random_scale_rotation_translation, rng, same,
                     survives_pickle_and_copy)

AFFINE3_NAMES = {
    "matrix3", "translation", "IDENTITY", "ZERO", "NAN",
    "to_dict", "from_dict", "try_from_dict", "to_json", "from_json", "try_from_json",
    "from_cols", "from_cols_array", "from_cols_array_2d", "from_mat3", "from_mat3_translation", "from_mat4",
    "from_quat", "from_axis_angle", "from_rotation_x", "from_rotation_y", "from_rotation_z",
    "from_rotation_translation", "from_scale", "from_scale_rotation_translation", "from_translation", "just",
    "look_to_rh", "look_to_lh", "look_at_rh", "look_at_lh", "transform_point3", "transform_vector3", "inverse",
    "to_scale_rotation_translation", "to_cols_array", "to_cols_array_2d", "to_numpy", "from_numpy",
    "is_finite", "is_nan", "abs_diff_eq",
}


def test_dir_lists_exactly_the_members():
    assert {n for n in dir(Affine3) if not n.startswith("_")} == AFFINE3_NAMES
    assert hasattr(Affine3, "__mul__") and hasattr(Affine3, "__array__") and hasattr(Affine3, "__getnewargs_ex__")
    for absent in ("__add__", "__sub__", "__truediv__", "__neg__", "__matmul__", "__len__"):
        assert not hasattr(Affine3, absent), absent


def test_construction():
    assert Affine3.__text_signature__ == "(translation=None, rotation=None, *, __pickle_state__=None)"
    for args in ((), (Vec3(1, 2, 3),)):
        with pytest.raises(ValueError) as e:
            Affine3(*args)
        assert str(e.value) == "Affine3 requires translation and rotation arguments"
    assert Affine3(rotation=Mat3.IDENTITY, translation=(1, 2, 3)) == Affine3((1, 2, 3), Mat3.IDENTITY)
    with pytest.raises(AttributeError) as e:
        Affine3(Mat3.IDENTITY, Vec3(1, 2, 3))
    assert e.value.__notes__ == ["while processing 'translation'"]
    doubled = Affine3((0, 0, 0), Mat3.from_cols((2, 0, 0), (0, 2, 0), (0, 0, 2)))
    assert doubled.matrix3 == Mat3.IDENTITY * 2
    a = Affine3((1, 2, 3), Mat3.from_rotation_z(0.3))
    assert type(a.matrix3) is Mat3 and type(a.translation) is Vec3
    assert a.__dict__ == {"matrix3": a.matrix3, "translation": Vec3(1, 2, 3)}
    assert list(Affine3.__dataclass_fields__) == ["matrix3", "translation"]


def test_pickle_state():
    state = Affine3.IDENTITY.__getnewargs_ex__()[1]["__pickle_state__"]
    assert len(state) == 113
    values = pickle.loads(state)
    assert values[0] == values[4] == values[8] == 1.0 and values[9:] == (0.0, 0.0, 0.0)
    odd = Affine3.from_cols_array([-0.0, NAN, INF, -INF, 1, 2, 3, 4, 5, 6, 7, 8])
    assert survives_pickle_and_copy(odd, copy.deepcopy)
    with pytest.raises(ValueError) as e:
        Affine3(__pickle_state__=pickle.dumps(tuple(range(11)), protocol=3))
    assert str(e.value).endswith("invalid length 11, expected a sequence of 12 f64values")


def test_text_form_uses_the_debug_number_layout():
    assert repr(Affine3.IDENTITY) == (
        "Affine3(matrix3=DMat3 { x_axis: DVec3(1.0, 0.0, 0.0), y_axis: DVec3(0.0, 1.0, 0.0), "
        "z_axis: DVec3(0.0, 0.0, 1.0) }, translation=DVec3(0.0, 0.0, 0.0))")
    assert repr(Affine3.from_translation(Vec3(1e-5, 1e16, 0.5))).endswith("translation=DVec3(1e-5, 1e16, 0.5))")
    assert repr(Vec3(1e-5, 1e16, 0.5)) == "Vec3(0.00001, 10000000000000000, 0.5)"
    cases = {-0.0: "-0.0", 100.0: "100.0", 0.0001: "0.0001", 1.5e-5: "1.5e-5", 9999999999999998.0: "9999999999999998.0",
             -2.5e20: "-2.5e20", 1e-300: "1e-300", NAN: "NaN", INF: "inf", -INF: "-inf", 0.1 + 0.2: "0.30000000000000004"}
    for value, text in cases.items():
        assert repr(Affine3.from_translation((value, 0, 0))).endswith(f"translation=DVec3({text}, 0.0, 0.0))")
    assert str(Affine3.IDENTITY) == repr(Affine3.IDENTITY)


def test_composition():
    a = Affine3.from_translation(Vec3(1, 0, 0))
    b = Affine3.from_rotation_z(math.pi / 2)
    assert (a * b).translation == Vec3(1, 0, 0)
    assert close((b * a).translation, (0, 1, 0), 1e-16)
    with pytest.raises(TypeError):
        a * Vec3(1, 2, 3)
    with pytest.raises(TypeError):
        a * 2
    with pytest.raises(TypeError):
        2 * a
    assert not (a == Mat3.IDENTITY)
    r = rng(20)
    for _ in range(20):
        x = Affine3.from_mat3_translation(Mat3.from_numpy(random_mat(r, 3)), [r.uniform(-3, 3) for _ in range(3)])
        y = Affine3.from_mat3_translation(Mat3.from_numpy(random_mat(r, 3)), [r.uniform(-3, 3) for _ in range(3)])
        p = [r.uniform(-3, 3) for _ in range(3)]
        assert close((x * y).transform_point3(p), list(x.transform_point3(y.transform_point3(p))), 1e-12)
        mx, my = np.vstack([x.to_numpy(), [0, 0, 0, 1]]), np.vstack([y.to_numpy(), [0, 0, 0, 1]])
        assert np.allclose(np.vstack([(x * y).to_numpy(), [0, 0, 0, 1]]), mx @ my, atol=1e-12)


class Duck:
    matrix3 = Mat3.IDENTITY
    translation = (1, 2, 3)


class Half:
    matrix3 = Mat3.IDENTITY


def test_parameter_conversion_is_duck_typed():
    assert Affine3.from_translation((1, 2, 3)) == Duck()
    assert Affine3.IDENTITY * Duck() == Affine3.from_translation((1, 2, 3))
    assert Affine3.IDENTITY.abs_diff_eq(Duck(), 10)
    with pytest.raises(AttributeError) as e:
        Affine3.IDENTITY.abs_diff_eq(Half(), 1)
    assert e.value.__notes__ == ["while processing 'rhs'"]
    with pytest.raises(AttributeError) as e:
        Quat.from_affine3(Half())
    assert e.value.__notes__ == ["while processing 'a'"]


def test_exchange_forms():
    a = Affine3.from_cols((1, 0, 0), (0, 1, 0), (0, 0, 1), (5, 6, 7))
    assert a == Affine3.from_translation(Vec3(5, 6, 7))
    assert a.to_cols_array() == [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 5.0, 6.0, 7.0]
    assert a.to_cols_array_2d()[-1] == [5.0, 6.0, 7.0] and len(a.to_cols_array_2d()) == 4
    assert a.to_numpy().tolist() == [[1, 0, 0, 5], [0, 1, 0, 6], [0, 0, 1, 7]]
    assert np.array_equal(np.asarray(a), a.to_numpy()) and np.array_equal(np.array(a), a.to_numpy())
    assert Affine3.from_cols_array_2d(a.to_cols_array_2d()) == a
    with pytest.raises(ValueError) as e:
        Affine3.from_cols_array(list(range(11)))
    assert str(e.value) == "expected a sequence of length 12 (got 11)" and e.value.__notes__ == ["while processing 'm'"]
    with pytest.raises(ValueError, match=r"^Affine3.from_numpy expected shape \(3, 4\)$"):
        Affine3.from_numpy(np.zeros((4, 4)))
    assert Affine3.from_numpy(np.eye(3, 4)) == Affine3.IDENTITY
    assert Affine3.from_numpy(a.to_numpy()) == a
    assert a.to_dict() == tuple(a.to_cols_array())
    assert Affine3.from_dict(a.to_dict()) == a
    with pytest.raises(ValueError) as e:
        Affine3.from_dict(tuple(range(9)))
    assert str(e.value) == "expected sequence of length 12, got 9"
    assert Affine3.try_from_dict("text") is None
    assert Affine3.from_json(Affine3.IDENTITY.to_json()) == Affine3.IDENTITY
    assert json.loads(a.to_json()) == a.to_cols_array()
    with pytest.raises(ValueError) as e:
        Affine3.from_json("[1,2,3]")
    assert str(e.value).startswith("invalid length 3, expected a sequence of 12 f64values")
    assert Affine3.try_from_json("[") is None


def test_just():
    assert Affine3.just((1, 2, 3)) == Affine3.from_translation((1, 2, 3))
    assert Affine3.just(Mat3.IDENTITY * 2) == Affine3.from_mat3(Mat3.IDENTITY * 2)
    for bad in ([1] * 9, Affine3.IDENTITY, Mat4.IDENTITY):
        with pytest.raises(TypeError) as e:
            Affine3.just(bad)
        assert str(e.value) == "expected Vec3 or Mat3" and not hasattr(e.value, "__notes__")


def test_inverse_and_decomposition():
    assert Affine3.from_scale(Vec3(2, 4, 8)).inverse().matrix3.diagonal() == Vec3(0.5, 0.25, 0.125)
    x = Affine3.from_translation(Vec3(1, 2, 3))
    assert x.inverse().translation == Vec3(-1, -2, -3)
    assert x * x.inverse() == Affine3.IDENTITY
    assert same(Affine3.ZERO.inverse().matrix3, [NAN] * 9)
    assert Affine3.IDENTITY.transform_point3((0, 0, 0)) == Vec3(0, 0, 0)
    assert x.transform_point3(Vec3(0, 0, 0)) == Vec3(1, 2, 3) and x.transform_vector3((4, 5, 6)) == Vec3(4, 5, 6)
    s, q, t = Affine3.from_scale_rotation_translation(Vec3(-1, 1, 1), Quat(), Vec3(0, 0, 0)).to_scale_rotation_translation()
    assert s == Vec3(-1, 1, 1) and q == Quat()
    s, q, t = Affine3.from_scale(Vec3(1, -1, 1)).to_scale_rotation_translation()
    assert s == Vec3(-1, 1, 1) and abs(q.angle_between(Quat()) - math.pi) < 1e-15
    r = rng(21)
    for scale, rot, trans, linear in random_scale_rotation_translation(r, 30):
        a = Affine3.from_scale_rotation_translation(scale, rot, trans)
        assert np.allclose(np.asarray(a)[:, :3], linear, atol=1e-13)
        assert parts_match(a.to_scale_rotation_translation(), scale, rot, trans)
        inv = np.linalg.inv(np.vstack([a.to_numpy(), [0, 0, 0, 1]]))
        assert np.allclose(np.asarray(a.inverse()), inv[:3], atol=1e-11)


def test_constructors():
    q = Quat.from_rotation_y(0.4)
    assert Affine3.from_quat(q).matrix3 == Mat3.from_quat(q)
    assert Affine3.from_rotation_translation(q, (1, 2, 3)) == Affine3((1, 2, 3), Mat3.from_quat(q))
    assert Affine3.from_axis_angle((0, 0, 1), 0.5) == Affine3.from_mat3(Mat3.from_axis_angle((0, 0, 1), 0.5))
    assert Affine3.from_rotation_x(0.5).matrix3 == Mat3.from_rotation_x(0.5)
    assert Affine3.from_rotation_z(0.5).translation == Vec3(0, 0, 0)
    m4 = Mat4.from_cols((1, 2, 3, 4), (5, 6, 7, 8), (9, 10, 11, 12), (13, 14, 15, 16))
    assert Affine3.from_mat4(m4) == Affine3.from_cols((1, 2, 3), (5, 6, 7), (9, 10, 11), (13, 14, 15))
    assert Affine3.from_mat3_translation(Mat3.IDENTITY, (1, 2, 3)) == Affine3.from_translation((1, 2, 3))


def test_view_transforms():
    v = Affine3.look_at_rh(Vec3(0, 0, 5), Vec3(0, 0, 0), Vec3(0, 1, 0))
    assert close(v.transform_point3((0, 0, 0)), (0, 0, -5), 1e-15) and close(v.transform_point3((0, 0, 5)), (0, 0, 0))
    assert v.matrix3 == Mat3.IDENTITY
    assert Affine3.look_to_rh(Vec3(1, 1, 1), Vec3(0, 0, 0), Vec3(0, 1, 0)).matrix3.is_nan()
    eye, center, up = (1, -2, 4), (-3, 0.5, 1), (0, 1, 0)
    assert Affine3.look_at_rh(eye, center, up).abs_diff_eq(Affine3.from_mat4(Mat4.look_at_rh(eye, center, up)), 1e-15)
    assert Affine3.look_at_lh(eye, center, up).abs_diff_eq(Affine3.from_mat4(Mat4.look_at_lh(eye, center, up)), 1e-15)
    # The direction is normalised here (unlike Mat4.look_to_rh).
    assert Affine3.look_to_rh((0, 0, 0), (0, 0, -2), (0, 1, 0)).matrix3 == Mat3.IDENTITY


def test_tests():
    assert Affine3.IDENTITY.is_finite() and not Affine3.NAN.is_finite() and Affine3.NAN.is_nan()
    assert not Affine3.from_translation((INF, 0, 0)).is_finite() and not Affine3.IDENTITY.is_nan()
    assert Affine3.IDENTITY.abs_diff_eq(Affine3.from_translation((1e-9, 0, 0)), 1e-8)
    assert not Affine3.NAN.abs_diff_eq(Affine3.NAN, 1.0)
    assert hash(Affine3.ZERO) != hash(Affine3.from_cols_array([-0.0] * 12)) and \
        Affine3.ZERO == Affine3.from_cols_array([-0.0] * 12)
