"""EulerRot and the Euler-angle conversions of Quat, Mat3 and Mat4, against SciPy's Rotation."""
import math
import warnings

import numpy as np
import pytest
from scipy.spatial.transform import Rotation

from _verodavi import EulerRot, Mat3, Mat4, Quat
from rotutil import close, flat, rng, same

NAMES = ["ZYX", "ZXY", "YXZ", "YZX", "XYZ", "XZY", "ZYZ", "ZXZ", "YXY", "YZY", "XYX", "XZX",
         "ZYXEx", "ZXYEx", "YXZEx", "YZXEx", "XYZEx", "XZYEx", "ZYZEx", "ZXZEx", "YXYEx", "YZYEx", "XYXEx", "XZXEx"]
ORDERS = [getattr(EulerRot, n) for n in NAMES]


def scipy_seq(order):
    """SciPy names intrinsic sequences in upper case and extrinsic ones in lower case."""
    name = repr(order)[len("EulerRot."):]
    return name[:3].lower() if name.endswith("Ex") else name[:3]


def repeated(order):
    name = repr(order)[len("EulerRot."):]
    return name[0] == name[2]


def negated(order):
    """The middle axis follows the first in the cycle X -> Y -> Z -> X (for the applied sequence)."""
    name = repr(order)[len("EulerRot."):]
    seq = name[:3][::-1] if name.endswith("Ex") else name[:3]
    return "XYZXY".index(seq[1], "XYZXY".index(seq[0])) == "XYZXY".index(seq[0]) + 1


def wrap(a):
    return math.remainder(a, 2 * math.pi)


# ---- the enumeration ------------------------------------------------------------------------------

def test_members_values_and_text():
    assert [int(o) for o in ORDERS] == list(range(24))
    assert int(EulerRot.ZYX) == 0 and int(EulerRot.XYZ) == 4 and int(EulerRot.XZXEx) == 23
    assert repr(EulerRot.YXZEx) == "EulerRot.YXZEx" == str(EulerRot.YXZEx)
    for name, order in zip(NAMES, ORDERS):
        assert repr(order) == "EulerRot." + name
        assert order is getattr(EulerRot, name)
    assert {n for n in dir(EulerRot) if not n.startswith("_")} == set(NAMES)
    assert not hasattr(EulerRot, "__dataclass_fields__")
    assert not hasattr(EulerRot, "__getnewargs_ex__")


def test_comparison_and_hash():
    assert EulerRot.XYZ == 4
    assert EulerRot.XYZ == EulerRot.XYZ
    assert EulerRot.XYZ != EulerRot.XZY
    assert EulerRot.ZXY == True  # noqa: E712 - the bool converts to 1
    assert not (EulerRot.XYZ == 4.0)
    assert EulerRot.XYZ != "XYZ"
    with pytest.raises(TypeError):
        EulerRot.XYZ < EulerRot.XZY
    with pytest.raises(TypeError):
        hash(EulerRot.XYZ)
    with pytest.raises(TypeError):
        {EulerRot.XYZ}
    with pytest.raises(TypeError):
        EulerRot()
    with pytest.raises(TypeError):
        type("Sub", (EulerRot,), {})


def test_the_members_are_cached_across_threads():
    import threading
    seen = []
    barrier = threading.Barrier(8)

    def grab():
        barrier.wait()
        seen.append([getattr(EulerRot, n) for n in NAMES])

    threads = [threading.Thread(target=grab) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(all(a is b for a, b in zip(s, ORDERS)) for s in seen)


# ---- composition ---------------------------------------------------------------------------------

ANGLES = [(0.3, 0.5, 0.7), (-1.2, 2.0, 0.1), (3.0, -0.4, -2.9), (0.0, 0.0, 0.0)]


@pytest.mark.parametrize("order", ORDERS, ids=NAMES)
def test_composition_matches_scipy(order):
    for a, b, c in ANGLES:
        want = Rotation.from_euler(scipy_seq(order), [a, b, c])
        q = Quat.from_euler(order, a, b, c)
        wq = want.as_quat()
        assert close(q, wq, 1e-14) or close(q, -wq, 1e-14)
        m = Mat3.from_euler(order, a, b, c)
        assert np.allclose(np.asarray(m), want.as_matrix(), atol=1e-14, rtol=0)
        assert close(Mat3.from_quat(q), flat(m), 1e-14)
        assert Mat4.from_euler(order, a, b, c) == Mat4.from_mat3(m)


@pytest.mark.parametrize("order", ORDERS, ids=NAMES)
def test_named_composition_of_axis_rotations(order):
    """The quaternion is the Hamilton product of the half-angle quaternions, sign included."""
    name = repr(order)[len("EulerRot."):]
    axis = {"X": Quat.from_rotation_x, "Y": Quat.from_rotation_y, "Z": Quat.from_rotation_z}
    a, b, c = 0.3, -1.1, 2.4
    r1, r2, r3 = axis[name[0]](a), axis[name[1]](b), axis[name[2]](c)
    want = r3 * r2 * r1 if name.endswith("Ex") else r1 * r2 * r3
    assert close(Quat.from_euler(order, a, b, c), flat(want), 1e-15)


# ---- decomposition -------------------------------------------------------------------------------

@pytest.mark.parametrize("order", ORDERS, ids=NAMES)
def test_decomposition_matches_scipy(order):
    r = rng(int(order) + 100)
    for _ in range(25):
        rot = Rotation.random(random_state=r.randrange(1 << 30))
        m = Mat3.from_numpy(rot.as_matrix())
        want = rot.as_euler(scipy_seq(order))
        for got in (m.to_euler(order), Quat(*rot.as_quat()).to_euler(order), Mat4.from_mat3(m).to_euler(order)):
            if repeated(order) and negated(order):
                # The middle angle is kept in [-pi, 0]: the same rotation as SciPy's, written
                # (a - pi, -b, c - pi).
                assert -math.pi <= got[1] <= 0
                got = (wrap(got[0] + math.pi), -got[1], wrap(got[2] + math.pi))
            for g, w in zip(got, want):
                assert abs(wrap(g - w)) < 1e-10, (got, want)
            assert np.allclose(Rotation.from_euler(scipy_seq(order), m.to_euler(order)).as_matrix(),
                               rot.as_matrix(), atol=1e-12)


@pytest.mark.parametrize("order", ORDERS, ids=NAMES)
def test_round_trip_of_the_angles(order):
    got = Quat.from_euler(order, 0.3, 0.5, 0.7).to_euler(order)
    if repeated(order) and negated(order):
        want = (0.3 - math.pi, -0.5, 0.7 - math.pi)
    else:
        want = (0.3, 0.5, 0.7)
    assert np.allclose(got, want, atol=1e-13, rtol=0)


@pytest.mark.parametrize("order", ORDERS, ids=NAMES)
def test_gimbal_lock_folds_the_outer_turns(order):
    """At lock the turn about the first and last axes goes into one outer angle, the other is 0."""
    middle = 0.0 if repeated(order) else math.pi / 2
    for sign in (1, -1):
        m = Mat3.from_euler(order, 0.4, sign * middle, 0.25)
        a, b, c = m.to_euler(order)
        locked = a if repr(order).endswith("Ex") else c
        assert locked == 0.0
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            recomposed = Rotation.from_euler(scipy_seq(order), [a, b, c]).as_matrix()
        assert np.allclose(recomposed, np.asarray(m), atol=1e-12)


def test_xyz_quarter_turn_about_y_takes_the_gimbal_branch():
    a, b, c = Mat3.from_rotation_y(math.pi / 2).to_euler(EulerRot.XYZ)
    assert same(Quat(a, b, c, 0), (a, math.pi / 2, -0.0, 0)) and b == math.pi / 2
    m = Mat3.from_rotation_x(0.3) * Mat3.from_rotation_y(math.pi / 2) * Mat3.from_rotation_z(0.2)
    a, b, c = m.to_euler(EulerRot.XYZ)
    assert abs(a - 0.5) < 1e-12 and same(Quat(c, 0, 0, 0), (-0.0, 0, 0, 0))


def test_non_rotation_decomposes_to_zeros():
    assert all(x == 0.0 for x in Mat3.ZERO.to_euler(EulerRot.XYZ))
    assert all(x == 0.0 for x in Quat(0, 0, 0, 0).to_euler(EulerRot.ZYZ)[1:2])


def test_scaled_matrix_is_decomposed_as_given():
    m = Mat3.from_euler(EulerRot.ZYX, 0.3, 0.2, 0.1) * 2.0
    got = m.to_euler(EulerRot.ZYX)
    assert np.allclose(got, (0.3, math.atan2(-m.x_axis.z, math.hypot(m.x_axis.x, m.x_axis.y)), 0.1), atol=1e-14)
