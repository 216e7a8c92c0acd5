"""Mat4: class conventions, operators, array forms, inversion, decomposition, projections and views."""
import copy
import math
import pickle

import numpy as np
import pytest

from _verodavi import EulerRot, Mat3, Mat4, Quat, Vec3, Vec4
from rotutil import (INF, NAN, Foreign, flat, mat4_of, parts_match, random_mat, random_scale_rotation_translation,
                     rng, same, survives_pickle_and_copy)

MAT4_NAMES = {
    "x_axis", "y_axis", "z_axis", "w_axis", "IDENTITY", "ZERO", "NAN",
    "col", "row", "to_cols_array", "to_cols_array_2d", "from_cols", "from_cols_array", "from_cols_array_2d",
    "to_numpy", "from_numpy", "mul_mat4", "add_mat4", "sub_mat4", "mul_scalar", "div_scalar", "mul_vec4",
    "mul_transpose_vec4", "mul_diagonal_scale", "abs_diff_eq", "abs", "recip", "is_nan", "is_finite", "diagonal",
    "transpose", "from_diagonal", "from_axis_angle", "from_rotation_x", "from_rotation_y", "from_rotation_z",
    "determinant", "inverse", "try_inverse", "inverse_or_zero", "from_mat3", "from_mat3_translation",
    "from_translation", "from_scale", "from_quat", "from_rotation_translation", "from_scale_rotation_translation",
    "to_scale_rotation_translation", "from_euler", "to_euler", "transform_point3", "transform_vector3",
    "project_point3", "perspective_lh", "perspective_rh", "perspective_rh_gl", "perspective_infinite_lh",
    "perspective_infinite_rh", "perspective_infinite_reverse_lh", "perspective_infinite_reverse_rh",
    "orthographic_lh", "orthographic_rh", "orthographic_rh_gl", "frustum_lh", "frustum_rh", "frustum_rh_gl",
    "look_at_lh", "look_at_rh", "look_to_lh", "look_to_rh",
}

M = Mat4.from_cols_array([2, 1, 0, 0, 0, 3, 1, 0, 1, 0, 4, 0, 5, 6, 7, 1])


def test_dir_lists_exactly_the_members():
    assert {n for n in dir(Mat4) if not n.startswith("_")} == MAT4_NAMES
    for absent in ("to_dict", "to_json", "from_json", "__len__", "__getitem__", "__pos__", "__abs__"):
        assert not hasattr(Mat4, absent), absent


def test_construction_state_and_text():
    assert Mat4.__text_signature__ == "(x_axis=None, y_axis=None, z_axis=None, w_axis=None, *, __pickle_state__=None)"
    for args in ((), (None, None, None, None)):
        with pytest.raises(ValueError) as e:
            Mat4(*args)
        assert str(e.value) == "Mat4 requires x_axis, y_axis, z_axis, w_axis arguments"
    m = Mat4(x_axis=(1, 2, 3, 4), y_axis=[5, 6, 7, 8], z_axis=Vec4(9, 10, 11, 12), w_axis=(13, 14, 15, 16))
    assert m.to_cols_array() == [float(i) for i in range(1, 17)]
    state = m.__getnewargs_ex__()[1]["__pickle_state__"]
    assert len(state) == 149 and state[:4] == bytes([0x80, 0x03, 0x28, 0x47])
    with pytest.raises(AttributeError) as e:
        Mat4(5, (0, 0, 0, 0), (0, 0, 0, 0), (0, 0, 0, 0), __pickle_state__=state)
    assert e.value.__notes__ == ["while processing 'x_axis'"]
    assert Mat4(Vec4(), Vec4(), Vec4(), Vec4(), __pickle_state__=state) == m
    odd = Mat4.from_cols_array([-0.0, NAN, INF] + [1.0] * 13)
    assert survives_pickle_and_copy(odd, copy.deepcopy)
    with pytest.raises(ValueError) as e:
        Mat4(__pickle_state__=pickle.dumps(tuple(range(15)), protocol=3))
    assert str(e.value).endswith("invalid length 15, expected a sequence of 16 f64values")
    assert repr(Mat4.IDENTITY) == "Mat4([1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1])"
    assert type(m.w_axis) is Vec4 and m.__dict__["w_axis"] == Vec4(13, 14, 15, 16)


def test_conversion_and_operators():
    assert not (Mat4.IDENTITY == Mat4.IDENTITY.to_cols_array())
    assert Mat4.IDENTITY == Foreign(Mat4.IDENTITY.to_cols_array())
    with pytest.raises(ValueError) as e:
        M.add_mat4(Mat3.IDENTITY)
    assert str(e.value) == "expected a sequence of length 16 (got 9)" and e.value.__notes__ == ["while processing 'rhs'"]
    with pytest.raises(TypeError):
        M + Mat3.IDENTITY
    assert type(M * (1, 2, 3, 4)) is Vec4
    # A quaternion has attributes x, y, z, w: it becomes a matrix-vector product.
    assert M * Quat(1, 2, 3, 4) == M * Vec4(1, 2, 3, 4)
    assert M * (1, 2, 3, 4) == M.mul_vec4(Vec4(1, 2, 3, 4))
    for bad in ([1, 2, 3], "x"):
        with pytest.raises(TypeError) as e:
            M * bad
        assert str(e.value) == "unsupported operand type for *"
    with pytest.raises(TypeError) as e:
        [1, 2] * M
    assert str(e.value) == "unsupported operand type for *"
    assert 2 * M == M * 2
    assert same(Mat4.IDENTITY / 0, [INF, NAN, NAN, NAN, NAN, INF, NAN, NAN, NAN, NAN, INF, NAN, NAN, NAN, NAN, INF])
    with pytest.raises(TypeError):
        1 / M
    assert same(-Mat4.ZERO, [-0.0] * 16) and -Mat4.ZERO == Mat4.ZERO and hash(-Mat4.ZERO) != hash(Mat4.ZERO)
    assert Mat4.NAN != Mat4.NAN and not (Mat4.NAN == Mat4.NAN)
    assert M - M == Mat4.ZERO and M + M == M * 2


def test_columns_rows_and_arrays():
    assert M.col(3) == M.w_axis
    with pytest.raises(IndexError, match="^column index out of range$"):
        M.col(4)
    assert M.row(3) == Vec4(0, 0, 0, 1)
    assert Mat4.from_numpy(M.to_numpy()) == M
    assert Mat4.from_numpy(M.to_numpy().T) == M.transpose()
    assert Mat4.from_numpy(M.to_numpy().astype(np.float32)) == M
    with pytest.raises(TypeError):
        Mat4.from_numpy(np.zeros(16))
    with pytest.raises(ValueError, match=r"^Mat4.from_numpy expected shape \(4, 4\)$"):
        Mat4.from_numpy(np.zeros((4, 3)))
    assert np.array_equal(np.asarray(M), M.to_numpy()) and np.array_equal(np.array(M), M.to_numpy())
    assert Mat4.from_cols_array(M.to_cols_array()) == M and Mat4.from_cols_array_2d(M.to_cols_array_2d()) == M
    with pytest.raises(ValueError) as e:
        Mat4.from_cols_array_2d([[1, 2, 3, 4]] * 3 + [[1, 2, 3]])
    assert str(e.value) == "expected a sequence of length 4 (got 3)"
    assert Mat4.from_cols(*(M.col(i) for i in range(4))) == M


def test_algebra_against_numpy():
    r = rng(11)
    for _ in range(50):
        a, b = random_mat(r, 4), random_mat(r, 4)
        ma, mb = mat4_of(a), mat4_of(b)
        v = np.array([r.uniform(-3, 3) for _ in range(4)])
        assert np.allclose(np.asarray(ma * mb), a @ b, atol=1e-12)
        assert np.allclose(list(ma * v.tolist()), a @ v, atol=1e-12)
        assert np.allclose(list(ma.mul_transpose_vec4(v.tolist())), a.T @ v, atol=1e-12)
        assert np.allclose(np.asarray(ma.mul_diagonal_scale(v.tolist())), a @ np.diag(v), atol=1e-14)
        assert abs(ma.determinant() - np.linalg.det(a)) < 1e-10
        if abs(np.linalg.det(a)) > 0.5:
            assert np.allclose(np.asarray(ma.inverse()), np.linalg.inv(a), atol=1e-10)
            assert (ma.mul_mat4(ma.inverse())).abs_diff_eq(Mat4.IDENTITY, 1e-10)
        p = [r.uniform(-3, 3) for _ in range(3)]
        h = a @ (p + [1])
        assert np.allclose(list(ma.transform_point3(p)), (a[:3, :3] @ p) + a[:3, 3], atol=1e-13)
        assert np.allclose(list(ma.transform_vector3(p)), a[:3, :3] @ p, atol=1e-13)
        assert np.allclose(list(ma.project_point3(p)), h[:3] / h[3], rtol=1e-9, atol=1e-9)


def test_inverses_of_singular_and_nan_matrices():
    assert Mat4.IDENTITY.inverse() == Mat4.IDENTITY
    assert Mat4.ZERO.try_inverse() is None
    assert Mat4.ZERO.inverse_or_zero() == Mat4.ZERO
    assert Mat4.ZERO.inverse().is_nan()
    m = Mat4.IDENTITY.to_cols_array()
    m[5] = NAN
    nan_m = Mat4.from_cols_array(m)
    assert math.isnan(nan_m.determinant())
    assert nan_m.try_inverse() is not None and nan_m.try_inverse().is_nan()
    assert Mat4.from_scale((2, 3, 4)).determinant() == 24.0


def test_affine_constructors_and_decomposition():
    m = Mat4.from_scale_rotation_translation((-2, 1, 1), Quat(), (1, 2, 3))
    assert same(m.x_axis, (-2, -0.0, -0.0, -0.0)) and m.w_axis == Vec4(1, 2, 3, 1)
    s, q, t = m.to_scale_rotation_translation()
    assert s == Vec3(-2, 1, 1) and q == Quat() and t == Vec3(1, 2, 3)
    s, q, t = Mat4.from_diagonal((1, -1, 1, 1)).to_scale_rotation_translation()
    assert s == Vec3(-1, 1, 1) and q == Quat(0, 0, 1, 0) and t == Vec3(0, 0, 0)
    r = rng(12)
    for scale, rot, trans, linear in random_scale_rotation_translation(r, 30):
        m = Mat4.from_scale_rotation_translation(scale, rot, trans)
        want = np.eye(4)
        want[:3, :3] = linear
        want[:3, 3] = trans
        assert np.allclose(np.asarray(m), want, atol=1e-13)
        s, q, t = m.to_scale_rotation_translation()
        assert parts_match((s, q, t), scale, rot, trans)
        back = Mat4.from_scale_rotation_translation(s, q, t)
        assert back.abs_diff_eq(m, 1e-12)
    assert Mat4.from_quat(Quat(0, 0, 0, 2)) == Mat4.IDENTITY
    assert Mat4.from_quat(Quat(1, 0, 0, 1)).y_axis.y == -1
    assert Mat4.from_translation((1, 2, 3)).transform_point3((0, 0, 0)) == Vec3(1, 2, 3)
    assert Mat4.from_translation((1, 2, 3)).transform_vector3((4, 5, 6)) == Vec3(4, 5, 6)
    assert Mat4.from_mat3_translation(Mat3.from_rotation_z(1), (1, 2, 3)).abs_diff_eq(
        Mat4.from_rotation_translation(Quat.from_rotation_z(1), (1, 2, 3)), 1e-15)
    assert Mat4.from_mat3(Mat3.IDENTITY * 2) == Mat4.from_diagonal((2, 2, 2, 1))
    assert Mat4.from_rotation_x(0.5) == Mat4.from_mat3(Mat3.from_rotation_x(0.5))
    assert Mat4.from_axis_angle((0, 1, 0), 0.5) == Mat4.from_mat3(Mat3.from_axis_angle((0, 1, 0), 0.5))
    assert Mat4.from_euler(EulerRot.XYZ, 0.1, 0.2, 0.3).to_euler(EulerRot.XYZ) == \
        Mat3.from_euler(EulerRot.XYZ, 0.1, 0.2, 0.3).to_euler(EulerRot.XYZ)


# ---- projections ---------------------------------------------------------------------------------

def gl_perspective(fov, aspect, n, f):
    t = 1 / math.tan(fov / 2)
    return np.array([[t / aspect, 0, 0, 0], [0, t, 0, 0],
                     [0, 0, (f + n) / (n - f), 2 * f * n / (n - f)], [0, 0, -1, 0]])


def zo_perspective_rh(fov, aspect, n, f):
    t = 1 / math.tan(fov / 2)
    return np.array([[t / aspect, 0, 0, 0], [0, t, 0, 0], [0, 0, f / (n - f), f * n / (n - f)], [0, 0, -1, 0]])


def zo_perspective_lh(fov, aspect, n, f):
    t = 1 / math.tan(fov / 2)
    return np.array([[t / aspect, 0, 0, 0], [0, t, 0, 0], [0, 0, f / (f - n), -f * n / (f - n)], [0, 0, 1, 0]])


def gl_frustum(l, r, b, t, n, f):
    return np.array([[2 * n / (r - l), 0, (r + l) / (r - l), 0], [0, 2 * n / (t - b), (t + b) / (t - b), 0],
                     [0, 0, -(f + n) / (f - n), -2 * f * n / (f - n)], [0, 0, -1, 0]])


def gl_ortho(l, r, b, t, n, f):
    return np.array([[2 / (r - l), 0, 0, -(r + l) / (r - l)], [0, 2 / (t - b), 0, -(t + b) / (t - b)],
                     [0, 0, -2 / (f - n), -(f + n) / (f - n)], [0, 0, 0, 1]])


def zo_ortho_rh(l, r, b, t, n, f):
    return np.array([[2 / (r - l), 0, 0, -(r + l) / (r - l)], [0, 2 / (t - b), 0, -(t + b) / (t - b)],
                     [0, 0, -1 / (f - n), -n / (f - n)], [0, 0, 0, 1]])


def zo_ortho_lh(l, r, b, t, n, f):
    return np.array([[2 / (r - l), 0, 0, -(r + l) / (r - l)], [0, 2 / (t - b), 0, -(t + b) / (t - b)],
                     [0, 0, 1 / (f - n), -n / (f - n)], [0, 0, 0, 1]])


@pytest.mark.parametrize("fov,aspect,n,f", [(1.0, 1.5, 0.1, 100.0), (0.3, 0.75, 2.0, 7.0), (2.5, 2.0, 0.01, 1e4)])
def test_perspective_matches_the_standard_formulas(fov, aspect, n, f):
    assert np.allclose(np.asarray(Mat4.perspective_rh_gl(fov, aspect, n, f)), gl_perspective(fov, aspect, n, f),
                       rtol=1e-13, atol=1e-13)
    assert np.allclose(np.asarray(Mat4.perspective_rh(fov, aspect, n, f)), zo_perspective_rh(fov, aspect, n, f),
                       rtol=1e-13, atol=1e-13)
    assert np.allclose(np.asarray(Mat4.perspective_lh(fov, aspect, n, f)), zo_perspective_lh(fov, aspect, n, f),
                       rtol=1e-13, atol=1e-13)
    rh, lh = Mat4.perspective_rh(fov, aspect, n, f), Mat4.perspective_lh(fov, aspect, n, f)
    assert rh.x_axis == lh.x_axis and rh.y_axis == lh.y_axis and same(rh.x_axis, flat(lh.x_axis))
    assert Mat4.perspective_rh(fov, aspect, n, f).project_point3((0, 0, -n)).z == 0.0
    assert abs(Mat4.perspective_rh(fov, aspect, n, f).project_point3((0, 0, -f)).z - 1) < 1e-12
    assert Mat4.perspective_lh(fov, aspect, n, f).project_point3((0, 0, n)).z == 0.0
    assert abs(Mat4.perspective_lh(fov, aspect, n, f).project_point3((0, 0, f)).z - 1) < 1e-12
    gl = Mat4.perspective_rh_gl(fov, aspect, n, f)
    assert abs(gl.project_point3((0, 0, -n)).z + 1) < 1e-12 and abs(gl.project_point3((0, 0, -f)).z - 1) < 1e-12
    big = 1e15
    assert abs(Mat4.perspective_infinite_rh(fov, aspect, n).project_point3((0, 0, -n)).z) < 1e-15
    assert abs(Mat4.perspective_infinite_rh(fov, aspect, n).project_point3((0, 0, -big)).z - 1) < 1e-12
    assert abs(Mat4.perspective_infinite_lh(fov, aspect, n).project_point3((0, 0, big)).z - 1) < 1e-12
    assert Mat4.perspective_infinite_reverse_rh(fov, aspect, n).project_point3((0, 0, -n)).z == 1.0
    assert Mat4.perspective_infinite_reverse_lh(fov, aspect, n).project_point3((0, 0, n)).z == 1.0
    assert abs(Mat4.perspective_infinite_reverse_rh(fov, aspect, n).project_point3((0, 0, -big)).z) < 1e-12


def test_degenerate_perspectives_do_not_raise():
    assert not Mat4.perspective_rh(1.0, 1.0, 1.0, 1.0).is_finite()
    m = Mat4.perspective_lh(0.0, 1.0, 0.1, 10.0)
    assert m.x_axis.x == INF and m.y_axis.y == INF
    assert Mat4.perspective_rh(fov_y_radians=1.0, aspect_ratio=1.5, z_near=0.1, z_far=100.0) == \
        Mat4.perspective_rh(1.0, 1.5, 0.1, 100.0)
    with pytest.raises(TypeError) as e:
        Mat4.perspective_rh(1.0, "wide", 0.1, 100.0)
    assert e.value.__notes__ == ["while processing 'aspect_ratio'"]


@pytest.mark.parametrize("planes", [(-0.3, 0.5, -0.2, 0.4, 0.1, 50.0), (0, 2, -1, 1, 1, 10), (-1, 1, -1, 1, 0.5, 3)])
def test_frusta_and_orthographic_match_the_standard_formulas(planes):
    l, r, b, t, n, f = planes
    assert np.allclose(np.asarray(Mat4.frustum_rh_gl(*planes)), gl_frustum(*planes), atol=1e-13)
    rh = np.asarray(Mat4.frustum_rh(*planes))
    assert np.allclose(rh[:, :2], gl_frustum(*planes)[:, :2], atol=1e-13)
    assert np.allclose(rh[2:, 2:], [[-f / (f - n), -f * n / (f - n)], [-1, 0]], atol=1e-13)
    # The left-handed frustum keeps the plus sign of the off-centre terms.
    lh = np.asarray(Mat4.frustum_lh(*planes))
    assert lh[0, 2] == rh[0, 2] == np.asarray(Mat4.frustum_rh_gl(*planes))[0, 2]
    assert lh[1, 2] == rh[1, 2]
    assert np.allclose(lh[2:, 2:], [[f / (f - n), -f * n / (f - n)], [1, 0]], atol=1e-13)
    assert np.allclose(np.asarray(Mat4.orthographic_rh_gl(*planes)), gl_ortho(*planes), atol=1e-13)
    assert np.allclose(np.asarray(Mat4.orthographic_rh(*planes)), zo_ortho_rh(*planes), atol=1e-13)
    assert np.allclose(np.asarray(Mat4.orthographic_lh(*planes)), zo_ortho_lh(*planes), atol=1e-13)


def test_frustum_and_orthographic_edge_cases():
    assert [Mat4.frustum_lh(0, 2, -1, 1, 1, 10).z_axis.x, Mat4.frustum_rh(0, 2, -1, 1, 1, 10).z_axis.x,
            Mat4.frustum_rh_gl(0, 2, -1, 1, 1, 10).z_axis.x] == [1.0, 1.0, 1.0]
    n, f, fov, aspect = 0.1, 100.0, 1.0, 1.5
    top = n * math.tan(fov / 2)
    right = top * aspect
    sym = Mat4.frustum_rh(-right, right, -top, top, n, f)
    assert sym.abs_diff_eq(Mat4.perspective_rh(fov, aspect, n, f), 1e-12)
    assert sym.z_axis.x == 0 and sym.z_axis.y == 0
    assert Mat4.orthographic_lh(-1, 1, -1, 1, 0, 1) == Mat4.IDENTITY
    assert same(Mat4.orthographic_lh(-1, 1, -1, 1, 0, 1).w_axis, (-0.0, -0.0, -0.0, 1))
    assert Mat4.orthographic_rh(-1, 1, -1, 1, 0, 1) == Mat4.from_diagonal((1, 1, -1, 1))
    assert Mat4.orthographic_rh_gl(-1, 1, -1, 1, -1, 1) == Mat4.from_diagonal((1, 1, -1, 1))


def test_view_matrices():
    assert Mat4.look_at_rh((0, 0, 0), (0, 0, -1), (0, 1, 0)) == Mat4.IDENTITY
    assert Mat4.look_at_lh((0, 0, 0), (0, 0, 1), (0, 1, 0)) == Mat4.IDENTITY
    assert Mat4.look_to_rh((0, 0, 0), (0, 0, -2), (0, 1, 0)) == Mat4.from_diagonal((1, 2, 2, 1))
    assert Mat4.look_at_rh((1, 2, 3), (1, 2, 3), (0, 1, 0)).is_nan()
    assert Mat4.look_to_rh((1, 2, 3), (0, 1, 0), (0, 1, 0)).is_nan()
    assert Mat4.look_at_rh((1, 2, 3), (1, 2, 2), (0, 1, 0)).w_axis == Vec4(-1, -2, -3, 1)
    # The textbook view matrix: rows s, u, -f and the eye moved to the origin.
    eye, center, up = np.array([1.0, -2.0, 4.0]), np.array([-3.0, 0.5, 1.0]), np.array([0.0, 1.0, 0.0])
    fwd = (center - eye) / np.linalg.norm(center - eye)
    s = np.cross(fwd, up)
    s /= np.linalg.norm(s)
    u = np.cross(s, fwd)
    want = np.eye(4)
    want[0, :3], want[1, :3], want[2, :3] = s, u, -fwd
    want[:3, 3] = -want[:3, :3] @ eye
    assert np.allclose(np.asarray(Mat4.look_at_rh(eye.tolist(), center.tolist(), up.tolist())), want, atol=1e-14)
    lh = np.asarray(Mat4.look_at_lh(eye.tolist(), center.tolist(), up.tolist()))
    assert np.allclose(lh @ np.append(center, 1), [0, 0, np.linalg.norm(center - eye), 1], atol=1e-13)
    d = (Vec3(*center) - Vec3(*eye)).normalize()
    assert same(Mat4.look_at_lh(eye.tolist(), center.tolist(), up.tolist()),
                flat(Mat4.look_to_lh(eye.tolist(), d, up.tolist())))
