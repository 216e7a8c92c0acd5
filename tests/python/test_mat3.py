"""Mat3: storage, construction, conversion, operators, exchange forms and the matrix method family."""
import copy
import dataclasses
import json
import math
import pickle

import numpy as np
import pytest
from scipy.spatial.transform import Rotation

from _verodavi import Affine3, EulerRot, Mat3, Mat4, Quat, Vec2, Vec3, Vec4
from rotutil import INF, NAN, Foreign, bits, close, flat, mat3_of, random_mat, rng, same, survives_pickle_and_copy

MAT3_NAMES = {
    "x_axis", "y_axis", "z_axis", "IDENTITY", "ZERO", "NAN",
    "col", "row", "to_cols_array", "to_cols_array_2d", "from_cols_array", "from_cols_array_2d",
    "to_dict", "from_dict", "try_from_dict", "to_json", "from_json", "try_from_json", "to_numpy", "from_numpy",
    "from_cols", "from_diagonal", "from_quat", "from_axis_angle", "from_scaled_axis", "from_rotation_x",
    "from_rotation_y", "from_rotation_z", "from_euler", "to_euler", "from_mat4", "from_mat4_minor", "from_angle",
    "from_translation", "from_scale", "from_scale_angle_translation", "look_to_lh", "look_to_rh",
    "transform_point2", "transform_vector2", "mul_vec3", "mul_transpose_vec3", "mul_mat3", "add_mat3", "sub_mat3",
    "mul_scalar", "div_scalar", "mul_diagonal_scale", "transpose", "determinant", "inverse", "try_inverse",
    "inverse_or_zero", "abs", "recip", "diagonal", "is_finite", "is_nan", "abs_diff_eq",
}

M = Mat3((1, 2, 3), [4, 5, 6], Vec3(7, 8, 10))


def test_dir_lists_exactly_the_members():
    assert {n for n in dir(Mat3) if not n.startswith("_")} == MAT3_NAMES
    for dunder in ("__getnewargs_ex__", "__array__", "__dataclass_fields__", "__add__", "__sub__", "__mul__",
                   "__rmul__", "__truediv__", "__neg__", "__eq__", "__hash__", "__repr__"):
        assert hasattr(Mat3, dunder), dunder
    for absent in ("__len__", "__getitem__", "__pos__", "__abs__", "__matmul__", "__iter__"):
        assert not hasattr(Mat3, absent), absent


def test_construction():
    assert Mat3.__text_signature__ == "(x_axis=None, y_axis=None, z_axis=None, *, __pickle_state__=None)"
    for args in ((), (Vec3(1, 0, 0), Vec3(0, 1, 0)), (None, None, None)):
        with pytest.raises(ValueError) as e:
            Mat3(*args)
        assert str(e.value) == "Mat3 requires x_axis, y_axis, z_axis arguments"
    state = Mat3.IDENTITY.__getnewargs_ex__()[1]["__pickle_state__"]
    assert Mat3(None, None, None, __pickle_state__=state) == Mat3.IDENTITY
    with pytest.raises(AttributeError) as e:
        Mat3("a", None, None, __pickle_state__=state)
    assert e.value.__notes__ == ["while processing 'x_axis'"]
    m = Mat3((1, 2, 3), [4, 5, 6], Vec3(7, 8, 9))
    assert m.row(0) == Vec3(1, 4, 7)
    assert m.to_cols_array() == [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0]
    assert m.to_numpy().tolist() == [[1, 4, 7], [2, 5, 8], [3, 6, 9]]
    assert m.x_axis == Vec3(1, 2, 3) and type(m.z_axis) is Vec3
    assert m.__dict__ == {"x_axis": Vec3(1, 2, 3), "y_axis": Vec3(4, 5, 6), "z_axis": Vec3(7, 8, 9)}
    assert list(Mat3.__dataclass_fields__) == ["x_axis", "y_axis", "z_axis"] and dataclasses.is_dataclass(Mat3)
    assert repr(Mat3.IDENTITY) == "Mat3([1, 0, 0], [0, 1, 0], [0, 0, 1])" == str(Mat3.IDENTITY)
    assert Mat3.NAN.to_cols_array() != Mat3.NAN.to_cols_array()
    assert bits(flat(Mat3.NAN)) == bytes.fromhex("000000000000f87f") * 9


def test_pickle_state():
    state = Mat3.IDENTITY.__getnewargs_ex__()[1]["__pickle_state__"]
    assert len(state) == 86 and state[:6] == bytes([0x80, 0x03, 0x28, 0x47, 0x3F, 0xF0])
    assert pickle.loads(state) == tuple(Mat3.IDENTITY.to_cols_array())
    odd = Mat3.from_cols_array([-0.0, NAN, INF, -INF, 1e-300, 5, 6, 7, 8])
    assert survives_pickle_and_copy(odd, copy.copy)
    with pytest.raises(ValueError) as e:
        Mat3(__pickle_state__=pickle.dumps(tuple(range(8)), protocol=3))
    assert str(e.value) == ("pickle decode failed: decoding error: invalid length 8, "
                            "expected a sequence of 9 f64values")


def test_parameter_conversion():
    f = Foreign([1, 0, 0, 0, 1, 0, 0, 0, 1])
    assert Mat3.IDENTITY == f
    assert Mat3.IDENTITY.mul_mat3(f) == Mat3.IDENTITY
    with pytest.raises(ValueError) as e:
        Mat3.IDENTITY.mul_mat3(Foreign([0] * 8))
    assert str(e.value) == "expected a sequence of length 9 (got 8)"
    assert e.value.__notes__ == ["while processing 'rhs'"]
    assert not (Mat3.IDENTITY == Foreign([0] * 8))
    with pytest.raises(TypeError) as e:
        Mat3.IDENTITY.mul_mat3(Foreign(5))
    assert str(e.value) == "'int' object is not an instance of 'Sequence'"
    with pytest.raises(AttributeError):
        Mat3.IDENTITY.mul_mat3([[1, 0, 0], [0, 1, 0], [0, 0, 1]])
    with pytest.raises(ValueError):
        Mat3.IDENTITY.mul_mat3(Mat4.IDENTITY)
    with pytest.raises(ValueError):
        Mat3.IDENTITY.add_mat3(Affine3.IDENTITY)
    assert Mat3.IDENTITY != [1, 0, 0, 0, 1, 0, 0, 0, 1]


def test_operators():
    v = Vec3(1, 2, 3)
    assert M * v == M * (1, 2, 3) == M * [1, 2, 3] == M.mul_vec3(v)
    assert type(M * v) is Vec3
    with pytest.raises(TypeError, match="unsupported operand type for \\*"):
        v * M
    assert M * 2 == 2 * M == M.mul_scalar(2)
    assert M * True == M
    for bad in ("x",):
        with pytest.raises(TypeError) as e:
            M * bad
        assert str(e.value) == "unsupported operand type for *"
        with pytest.raises(TypeError) as e:
            bad * M
        assert str(e.value) == "unsupported operand type for *"
    with pytest.raises(TypeError):
        M + 1
    with pytest.raises(TypeError):
        1 + M
    with pytest.raises(TypeError):
        1 / M
    assert M + M == M.add_mat3(M) and M - M == Mat3.ZERO == M.sub_mat3(M)
    assert same(M / 0.0, [INF] * 8 + [INF])
    assert same(Mat3.ZERO / 0.0, [NAN] * 9)
    assert same(-Mat3.ZERO, [-0.0] * 9)
    # A quaternion has attributes x, y, z: it becomes a matrix-vector product.
    assert M * Quat(1, 2, 3, 4) == M * v
    with pytest.raises(TypeError):
        abs(M)
    n = M
    n *= 2
    assert n == M * 2 and M.x_axis == Vec3(1, 2, 3)


def test_comparison_and_hash():
    neg_zero = Mat3.from_cols_array([-0.0] * 9)
    assert Mat3.ZERO == neg_zero and hash(Mat3.ZERO) != hash(neg_zero)
    assert Mat3.NAN != Mat3.NAN
    with pytest.raises(TypeError):
        M < M


def test_columns_rows_and_indices():
    assert M.col(2) == Vec3(7, 8, 10) and M.col(True) == M.y_axis
    with pytest.raises(IndexError, match="^column index out of range$"):
        M.col(3)
    with pytest.raises(IndexError, match="^row index out of range$"):
        M.row(5)
    with pytest.raises(OverflowError) as e:
        M.col(-1)
    assert e.value.__notes__ == ["while processing 'index'"]
    with pytest.raises(TypeError) as e:
        M.col(1.0)
    assert e.value.__notes__ == ["while processing 'index'"]
    assert M.col(np.int64(1)) == M.y_axis


def test_flat_and_nested_forms():
    assert Mat3.from_cols_array(M.to_cols_array()) == M
    assert Mat3.from_cols_array_2d(M.to_cols_array_2d()) == M
    assert M.to_cols_array_2d() == [[1, 2, 3], [4, 5, 6], [7, 8, 10]]
    with pytest.raises(ValueError) as e:
        Mat3.from_cols_array_2d([[1, 2, 3], [4, 5, 6]])
    assert str(e.value) == "expected a sequence of length 3 (got 2)" and e.value.__notes__ == ["while processing 'm'"]
    with pytest.raises(ValueError) as e:
        Mat3.from_cols_array_2d([[1, 2, 3], [4, 5], [7, 8, 9]])
    assert str(e.value) == "expected a sequence of length 3 (got 2)"
    with pytest.raises(TypeError) as e:
        Mat3.from_cols_array(5)
    assert e.value.__notes__ == ["while processing 'm'"]


def test_dict_and_json_forms():
    assert M.to_dict() == tuple(M.to_cols_array())
    assert Mat3.from_dict(M.to_dict()) == M
    with pytest.raises(ValueError) as e:
        Mat3.from_dict((1, 2))
    assert str(e.value) == "expected sequence of length 9, got 2"
    with pytest.raises(ValueError) as e:
        Mat3.from_dict({"a": 1})
    assert str(e.value) == "'dict' object is not an instance of 'Sequence'"
    with pytest.raises(ValueError) as e:
        Mat3.from_dict([1, 2, 3, 4, 5, 6, 7, 8, "9"])
    assert str(e.value).startswith("TypeError: ")
    assert Mat3.try_from_dict(np.zeros(9)) is None
    text = Mat3.IDENTITY.to_json()
    assert text == "[1.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,1.0]"
    assert Mat3.from_json(text) == Mat3.IDENTITY
    with pytest.raises(ValueError) as e:
        Mat3.from_json("[1,2,3,4,5,6,7,8]")
    assert str(e.value).startswith("invalid length 8, expected a sequence of 9 f64values")
    with pytest.raises(ValueError) as e:
        Mat3.from_json("{}")
    assert str(e.value).startswith("invalid type: map, expected a sequence of 9 f64values")
    with pytest.raises(ValueError, match="trailing characters"):
        Mat3.from_json("[1,2,3,4,5,6,7,8,9,10]")
    assert Mat3.try_from_json("no json") is None
    with pytest.raises(TypeError) as e:
        Mat3.try_from_json(5)
    assert e.value.__notes__ == ["while processing 'json'"]
    assert Mat3.NAN.to_json() == "[" + ",".join(["null"] * 9) + "]"
    r = rng(7)
    m = mat3_of(random_mat(r, 3, -1e10, 1e10))
    assert bits(flat(Mat3.from_json(m.to_json()))) == bits(flat(m))
    assert json.loads(m.to_json()) == m.to_cols_array()


def test_numpy_forms():
    a = M.to_numpy()
    assert a.dtype == np.float64 and a.shape == (3, 3) and a.flags.c_contiguous
    assert np.array_equal(np.asarray(M), a) and np.array_equal(np.array(M), a)
    assert all(a[r][c] == M.col(c)[r] for r in range(3) for c in range(3))
    assert Mat3.from_numpy(a) == M
    assert Mat3.from_numpy(np.arange(9).reshape(3, 3).T) == Mat3((0, 1, 2), (3, 4, 5), (6, 7, 8))
    assert Mat3.from_numpy([[1, 0, 0], [0, 1, 0], [0, 0, 1]]) == Mat3.IDENTITY
    with pytest.raises(ValueError, match=r"^Mat3.from_numpy expected shape \(3, 3\)$"):
        Mat3.from_numpy(np.zeros((3, 4)))
    with pytest.raises(TypeError) as e:
        Mat3.from_numpy(np.zeros(9))
    assert e.value.__notes__ == ["while processing 'array'"]


@pytest.mark.parametrize("cls, bad", [
    (Mat3, [[1, 2, 3], [4, "a", 6], [7, 8, 9]]),
    (Mat3, [[1, 2, 3], [4, 5], [7, 8, 9]]),
    (Mat4, [[1, 2, 3, 4]] * 3 + [["x", 2, 3, 4]]),
    (Affine3, "abc"),
])
def test_matrix_from_numpy_passes_numpys_own_error_on(cls, bad):
    # The matrices hand NumPy's own conversion failure on, its type and text unchanged.
    with pytest.raises(Exception) as want:
        np.asarray(bad, dtype=np.float64)
    with pytest.raises(type(want.value)) as got:
        cls.from_numpy(bad)
    assert type(got.value) is type(want.value) and str(got.value) == str(want.value)
    assert got.value.__notes__ == ["while processing 'array'"]


# ---- the method family against NumPy and SciPy ---------------------------------------------------

def test_products_inverse_and_determinant_against_numpy():
    r = rng(8)
    for _ in range(50):
        a, b = random_mat(r, 3), random_mat(r, 3)
        ma, mb = mat3_of(a), mat3_of(b)
        v = np.array([r.uniform(-3, 3) for _ in range(3)])
        assert np.allclose(np.asarray(ma * mb), a @ b, atol=1e-13)
        assert np.allclose(list(ma * v.tolist()), a @ v, atol=1e-13)
        assert np.allclose(list(ma.mul_transpose_vec3(v.tolist())), a.T @ v, atol=1e-13)
        assert np.allclose(np.asarray(ma.transpose()), a.T, atol=0)
        assert abs(ma.determinant() - np.linalg.det(a)) < 1e-11
        if abs(np.linalg.det(a)) > 0.1:
            assert np.allclose(np.asarray(ma.inverse()), np.linalg.inv(a), atol=1e-10)
            assert np.allclose(np.asarray(ma.try_inverse()), np.linalg.inv(a), atol=1e-10)
        assert np.allclose(np.asarray(ma.mul_diagonal_scale(v.tolist())), a @ np.diag(v), atol=1e-14)
        assert ma.diagonal() == Vec3(*np.diag(a))


def test_singular_input_gives_ieee_values():
    assert Mat3.ZERO.determinant() == 0.0
    assert Mat3.ZERO.try_inverse() is None
    assert Mat3.ZERO.inverse_or_zero() == Mat3.ZERO
    assert same(Mat3.ZERO.inverse(), [NAN] * 9)
    assert same(Mat3.NAN.try_inverse(), [NAN] * 9)
    assert Mat3.from_cols((2, 0, 0), (0, 4, 0), (0, 0, 8)).inverse().diagonal() == Vec3(0.5, 0.25, 0.125)


def test_rotation_constructors_against_scipy():
    r = rng(9)
    for _ in range(20):
        axis = np.array([r.gauss(0, 1) for _ in range(3)])
        axis /= np.linalg.norm(axis)
        t = r.uniform(-3, 3)
        want = Rotation.from_rotvec(axis * t).as_matrix()
        assert np.allclose(np.asarray(Mat3.from_axis_angle(axis.tolist(), t)), want, atol=1e-14)
        assert np.allclose(np.asarray(Mat3.from_scaled_axis((axis * t).tolist())), want, atol=1e-14)
    for f, ax in ((Mat3.from_rotation_x, "x"), (Mat3.from_rotation_y, "y"), (Mat3.from_rotation_z, "z")):
        assert np.allclose(np.asarray(f(0.7)), Rotation.from_euler(ax, 0.7).as_matrix(), atol=1e-15)
    for t in (0.0, 0.3, -2.0, 3.0):
        assert same(Mat3.from_rotation_z(t), flat(Mat3.from_angle(t)))
    assert same(Quat(Mat3.from_rotation_x(0.0).z_axis.y, 0, 0, 0), (-0.0, 0, 0, 0))
    assert Mat3.from_quat(Quat(0, 0, 0, 2)) == Mat3.IDENTITY
    assert Mat3.from_quat(Quat(1, 0, 0, 1)) == Mat3((1, 0, 0), (0, -1, 2), (0, -2, -1))
    assert Mat3.from_scaled_axis(Vec3(0, 0, 0)) == Mat3.IDENTITY
    assert close(Mat3.from_scaled_axis(Vec3(0, 0, math.pi / 2)), flat(Mat3.from_rotation_z(math.pi / 2)), 1e-15)
    assert Mat3.from_axis_angle(Vec3(0, 0, 2), math.pi).z_axis.z == 7.0
    assert Mat3.from_diagonal((1, 2, 3)) == Mat3((1, 0, 0), (0, 2, 0), (0, 0, 3))


def test_plane_transforms():
    m = Mat3.from_scale_angle_translation(Vec2(1, 1), 0.3, Vec2(5, 6))
    assert m.transform_point2(Vec2(0, 0)) == Vec2(5, 6)
    k = Mat3.from_scale_angle_translation(Vec2(2, 3), 0.5, Vec2(1, -1))
    want = np.array([[math.cos(0.5), -math.sin(0.5)], [math.sin(0.5), math.cos(0.5)]]) @ np.diag([2, 3])
    p = np.array([0.7, -1.3])
    assert np.allclose(list(k.transform_point2(Vec2(*p))), want @ p + [1, -1], atol=1e-15)
    assert np.allclose(list(k.transform_vector2(Vec2(*p))), want @ p, atol=1e-15)
    with pytest.raises(AttributeError):
        Mat3.from_scale((2, 3))
    assert Mat3.from_scale(Vec2(2, 3)) == Mat3((2, 0, 0), (0, 3, 0), (0, 0, 1))
    assert Mat3.from_translation(Vec2(2, 3)) == Mat3((1, 0, 0), (0, 1, 0), (2, 3, 1))


def test_look_to_and_minor():
    assert Mat3.look_to_rh(Vec3(0, 0, -1), Vec3(0, 1, 0)) == Mat3.IDENTITY
    assert Mat3.look_to_lh(Vec3(0, 0, 1), Vec3(0, 1, 0)) == Mat3.IDENTITY
    bad = Mat3.look_to_rh(Vec3(0, 1, 0), Vec3(0, 1, 0))
    assert all(math.isnan(c) for c in list(bad.row(0)) + list(bad.row(1)))
    m4 = Mat4.from_cols_array(list(range(16)))
    assert Mat3.from_mat4_minor(Mat4.IDENTITY, 3, 3) == Mat3.IDENTITY
    a = np.asarray(m4)
    assert np.array_equal(np.asarray(Mat3.from_mat4_minor(m4, 1, 2)), np.delete(np.delete(a, 2, 0), 1, 1))
    assert Mat3.from_mat4(m4) == Mat3.from_mat4_minor(m4, 3, 3)
    with pytest.raises(BaseException) as e:
        Mat3.from_mat4_minor(m4, 4, 0)
    assert type(e.value).__name__ == "PanicException" and not isinstance(e.value, Exception)
    assert str(e.value) == "index out of bounds"
    with pytest.raises(OverflowError) as e:
        Mat3.from_mat4_minor(m4, -1, 0)
    assert e.value.__notes__ == ["while processing 'i'"]


def test_element_wise_and_tests():
    m = Mat3((-1, 2, -0.0), (4, -5, 6), (NAN, 8, 9))
    assert same(m.abs(), [1, 2, 0, 4, 5, 6, NAN, 8, 9])
    assert m.recip().x_axis.z == -INF
    assert m.is_nan() and not m.is_finite() and Mat3.IDENTITY.is_finite()
    assert not M.abs_diff_eq(M, -1.0)
    assert M.abs_diff_eq(M, 0.0) and not m.abs_diff_eq(m, 1.0)
    assert not Mat3.from_diagonal((INF, 1, 1)).abs_diff_eq(Mat3.from_diagonal((INF, 1, 1)), 0.0)
    assert M.abs_diff_eq(M + Mat3.IDENTITY * 1e-9, 1e-8)
    assert M.div_scalar(2) == M / 2
