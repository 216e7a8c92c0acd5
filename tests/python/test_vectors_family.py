"""The vector method family on Vec2, Vec3 and Vec4, against math, NumPy and closed forms."""
import decimal
import math
import random

import numpy as np
import pytest

from _verodavi import Vec2, Vec3, Vec4
from vecutil import CLASSES, INF, NAN, SIZE, comps, pdot, random_values, random_vectors, same, same_float

PI = math.pi


def round_half_away(c):
    return float(decimal.Decimal(c).quantize(decimal.Decimal(1), rounding=decimal.ROUND_HALF_UP))


def keep_zero_sign(f):
    """The C rounding functions keep the sign of a zero result (trunc(-0.5) is -0.0)."""
    return lambda c: math.copysign(float(f(c)), c)


# name -> (oracle per component, input range)
UNARY = {
    "abs": (math.fabs, (-100, 100)),
    "signum": (lambda c: math.copysign(1.0, c), (-100, 100)),
    "floor": (keep_zero_sign(math.floor), (-100, 100)),
    "ceil": (keep_zero_sign(math.ceil), (-100, 100)),
    "trunc": (keep_zero_sign(math.trunc), (-100, 100)),
    "round": (round_half_away, (-100, 100)),
    "fract": (lambda c: c - keep_zero_sign(math.trunc)(c), (-100, 100)),
    "fract_gl": (lambda c: c - keep_zero_sign(math.floor)(c), (-100, 100)),
    "exp": (math.exp, (-50, 50)),
    "exp2": (math.exp2, (-50, 50)),
    "ln": (math.log, (1e-3, 1e6)),
    "log2": (math.log2, (1e-3, 1e6)),
    "sqrt": (math.sqrt, (0, 1e6)),
    "sin": (math.sin, (-100, 100)),
    "cos": (math.cos, (-100, 100)),
    "recip": (lambda c: 1.0 / c, (0.5, 100)),
    "saturate": (lambda c: min(max(c, 0.0), 1.0), (-2, 2)),
}


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("name", sorted(UNARY))
def test_component_wise_functions_match_math(cls, name):
    oracle, (lo, hi) = UNARY[name]
    rng = random.Random(hash(name) & 0xFFFF)
    for _ in range(200):
        values = random_values(rng, SIZE[cls], lo, hi)
        got = getattr(cls(*values), name)()
        assert type(got) is cls
        assert same(got, [oracle(c) for c in values]), (name, values)


@pytest.mark.parametrize("cls", CLASSES)
def test_component_wise_special_values(cls):
    n = SIZE[cls]

    def v(*c):
        return cls(*(c + (0.0,) * (n - len(c))))

    assert same(v(-1.25, 1.25).fract(), (-0.25, 0.25) + (0.0,) * (n - 2))
    assert same(v(-1.25, -0.0).fract(), (-0.25, 0.0) + (0.0,) * (n - 2))
    assert same(v(-1.25, 1.25).fract_gl(), (0.75, 0.25) + (0.0,) * (n - 2))
    assert same(v(2.5, -2.5).round(), (3, -3) + (0.0,) * (n - 2))
    assert same(v(0.5, -0.5).round(), (1, -1) + (0.0,) * (n - 2))
    assert same(v(0.0, -0.0).signum(), (1, -1) + (1.0,) * (n - 2))
    assert math.isnan(v(NAN).signum().x)
    assert same(v(-0.0, -INF).abs(), (0.0, INF) + (0.0,) * (n - 2))
    assert same(v(NAN, -0.0).saturate(), (0.0,) * n)
    assert same(v(-INF, INF).saturate(), (0.0, 1.0) + (0.0,) * (n - 2))
    assert same(v(0.0, -0.0).recip(), (INF, -INF) + (INF,) * (n - 2))


@pytest.mark.parametrize("cls", CLASSES)
def test_sin_cos_is_a_tuple_of_two_vectors(cls):
    v = cls(*[0.5 * (i + 1) for i in range(SIZE[cls])])
    s, c = v.sin_cos()
    assert type(s) is cls and type(c) is cls
    assert same(s, [math.sin(x) for x in comps(v)])
    assert same(c, [math.cos(x) for x in comps(v)])


@pytest.mark.parametrize("cls", CLASSES)
def test_binary_component_wise_against_oracles(cls):
    rng = random.Random(3)
    n = SIZE[cls]
    for _ in range(200):
        a = random_values(rng, n, -20, 20)
        b = random_values(rng, n, -20, 20)
        c = random_values(rng, n, -20, 20)
        va, vb, vc = cls(*a), cls(*b), cls(*c)
        assert same(va.powf(1.5), [math.pow(x, 1.5) if x >= 0 else NAN for x in a])
        assert same(va.copysign(vb), [math.copysign(x, y) for x, y in zip(a, b)])
        assert same(va.step(vb), [0.0 if y < x else 1.0 for x, y in zip(a, b)])
        assert same(va.min(vb), np.minimum(a, b))
        assert same(va.max(vb), np.maximum(a, b))
        assert same(va.clamp(vb.min(vc), vb.max(vc)), np.clip(a, np.minimum(b, c), np.maximum(b, c)))
        assert same(va.mul_add(vb, vc), [math.fma(x, y, z) for x, y, z in zip(a, b, c)])
        q, r = va.div_euclid(vb), va.rem_euclid(vb)
        assert same(r, [math.fmod(x, y) + abs(y) if math.fmod(x, y) < 0 else math.fmod(x, y) for x, y in zip(a, b)])
        for x, y, qi, ri in zip(a, b, comps(q), comps(r)):
            assert qi == math.floor(qi) and 0 <= ri < abs(y)
            assert math.isclose(y * qi + ri, x, abs_tol=1e-12)


def test_euclid_closed_forms():
    assert same(Vec3(-7, 7, -7).rem_euclid((3, 3, -3)), (2, 1, 2))
    assert same(Vec3(-7, 7, -7).div_euclid((3, 3, -3)), (-3, 2, 3))


def test_mul_add_is_fused():
    a, b = 1.0 + 2.0 ** -52, 1.0 - 2.0 ** -52
    assert Vec2(a, 0).mul_add(Vec2(b, 0), Vec2(-1, 0)).x == -(2.0 ** -104)


def test_selections_with_nan():
    assert same(Vec3(1, 2, 3).min((3, 2, 1)), (1, 2, 1))
    assert same(Vec3(NAN, 0, 0).max(Vec3(5, 0, 0)), (5, 0, 0))
    assert same(Vec3(5, 0, 0).max(Vec3(NAN, 0, 0)), (NAN, 0, 0))
    assert same(Vec3(NAN, 0, 0).saturate(), (0, 0, 0))
    assert same(Vec3(NAN, 0, 0).clamp(Vec3.ZERO, Vec3.ONE), (0, 0, 0))
    assert same(Vec3(NAN, 1, 1).step(Vec3(0, NAN, 0)), (1, 1, 0))
    assert same(Vec4(0.0, 0, 0, 0).min(Vec4(-0.0, 0, 0, 0)), (-0.0, 0, 0, 0))  # ties give rhs's


@pytest.mark.parametrize("cls", CLASSES)
def test_with_and_splat(cls):
    n = SIZE[cls]
    v = cls(*range(1, n + 1))
    for i, name in enumerate("xyzw"[:n]):
        w = getattr(v, f"with_{name}")(-0.0)
        expected = list(range(1, n + 1))
        expected[i] = -0.0
        assert type(w) is cls and same(w, expected)
    assert same(cls.splat(7), (7,) * n)
    assert same(cls.splat(True), (1,) * n)


def test_with_exists_only_for_own_components():
    assert not hasattr(Vec2, "with_z") and not hasattr(Vec3, "with_w")
    assert hasattr(Vec4, "with_w")


# ---- products, lengths and distances ------------------------------------------------------------

@pytest.mark.parametrize("cls", CLASSES)
def test_products_and_lengths(cls):
    for a, b in zip(random_vectors(11, cls), random_vectors(12, cls)):
        d = a.dot(b)
        assert d == pdot(a, b)
        assert math.isclose(d, float(np.dot(comps(a), comps(b))), rel_tol=1e-12, abs_tol=1e-9)
        assert a.length_squared() == pdot(a, a)
        assert a.length() == math.sqrt(pdot(a, a))
        assert math.isclose(a.length(), math.hypot(*comps(a)), rel_tol=1e-14)
        assert a.length_recip() == 1.0 / a.length()
        diff = tuple(x - y for x, y in zip(comps(a), comps(b)))
        assert a.distance(b) == math.sqrt(pdot(diff, diff))
        assert a.distance_squared(b) == pdot(diff, diff)
        assert math.isclose(a.distance(b), math.dist(comps(a), comps(b)), rel_tol=1e-14)


@pytest.mark.parametrize("cls", CLASSES)
def test_element_sum_and_product_left_to_right(cls):
    for v in random_vectors(13, cls):
        c = comps(v)
        s, p = c[0] + c[1], c[0] * c[1]
        for x in c[2:]:
            s, p = s + x, p * x
        assert v.element_sum() == s
        assert v.element_product() == p
    # big + 1 drops the 1: only the left-to-right sum gives 0
    assert Vec3(1e17, 1, -1e17).element_sum() == 0.0
    assert Vec4(1, 1e17, 1, -1e17).element_sum() == 0.0


def test_cross_against_numpy():
    for a, b in zip(random_vectors(14, Vec3), random_vectors(15, Vec3)):
        c = a.cross(b)
        x, y, z = comps(a)
        rx, ry, rz = comps(b)
        assert same(c, (y * rz - z * ry, z * rx - x * rz, x * ry - y * rx))
        assert np.allclose(comps(c), np.cross(comps(a), comps(b)), rtol=1e-12, atol=1e-9)


def test_angle_between():
    assert Vec3.X.angle_between(Vec3.Y) == PI / 2
    assert Vec3.X.angle_between((-2, 0, 0)) == PI
    assert Vec3(1, 1, 1).angle_between(Vec3(2, 2, 2)) == 0.0
    assert math.isnan(Vec3.ZERO.angle_between(Vec3.X))
    for a, b in zip(random_vectors(16, Vec3), random_vectors(17, Vec3)):
        expected = math.atan2(a.cross(b).length(), a.dot(b))
        assert math.isclose(a.angle_between(b), expected, abs_tol=1e-7)
    assert not hasattr(Vec2, "angle_between") and not hasattr(Vec4, "angle_between")
    assert not hasattr(Vec2, "cross") and not hasattr(Vec4, "cross")


REDUCTIONS = [
    # class, components, min_element, max_element, min_position, max_position
    (Vec3, (5, 5, 1), 1, 5, 2, 0),
    (Vec3, (1, 5, 5), 1, 5, 0, 1),
    (Vec3, (2, 1, 1), 1, 2, 1, 0),
    (Vec3, (NAN, 1, 2), 1, 2, 0, 0),
    (Vec3, (1, 2, NAN), NAN, NAN, 0, 1),
    (Vec4, (5, 5, 1, 5), 1, 5, 2, 0),
    (Vec4, (NAN, 1, 2, 0), 0, 2, 0, 0),
    (Vec4, (1, 3, 3, 2), 1, 3, 0, 1),
    (Vec4, (4, 3, 3, 2), 2, 4, 3, 0),
    (Vec4, (1, NAN, 2, 0), 0, 2, 3, 2),
    (Vec2, (3, 3), 3, 3, 0, 0),
    (Vec2, (NAN, 3), 3, 3, 1, 1),
    (Vec2, (3, NAN), NAN, NAN, 1, 1),
    (Vec2, (1, 2), 1, 2, 0, 1),
]


@pytest.mark.parametrize("cls, c, mn, mx, mnp, mxp", REDUCTIONS)
def test_reductions_table(cls, c, mn, mx, mnp, mxp):
    v = cls(*c)
    assert same_float(v.min_element(), mn)
    assert same_float(v.max_element(), mx)
    assert v.min_position() == mnp and type(v.min_position()) is int
    assert v.max_position() == mxp


@pytest.mark.parametrize("cls", CLASSES)
def test_reductions_against_numpy(cls):
    for v in random_vectors(18, cls):
        c = comps(v)
        assert v.min_element() == min(c) and v.max_element() == max(c)
        assert v.min_position() == int(np.argmin(c)) and v.max_position() == int(np.argmax(c))


# ---- normalisation ------------------------------------------------------------------------------

@pytest.mark.parametrize("cls", CLASSES)
def test_normalize_multiplies_by_the_reciprocal(cls):
    for v in random_vectors(19, cls):
        r = 1.0 / math.sqrt(pdot(v, v))
        n = v.normalize()
        assert same(n, [c * r for c in comps(v)])
        assert same(v.try_normalize(), comps(n))
        assert same(v.normalize_or_zero(), comps(n))
        assert same(v.normalize_or(cls.ONE), comps(n))
        n2, length = v.normalize_and_length()
        assert same(n2, comps(n)) and length == v.length()
        assert n.is_normalized()
        assert np.allclose(comps(n), np.asarray(comps(v)) / np.linalg.norm(comps(v)), rtol=1e-15, atol=0)


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("bad", [0.0, INF, NAN, 1e-320])
def test_normalize_without_a_usable_reciprocal(cls, bad):
    v = cls(bad, *[0.0] * (SIZE[cls] - 1))
    n = SIZE[cls]
    assert v.try_normalize() is None
    assert same(v.normalize_or_zero(), (0,) * n)
    assert same(v.normalize_or(cls.ONE), (1,) * n)
    unit, length = v.normalize_and_length()
    assert same(unit, (1,) + (0,) * (n - 1)) and same_float(length, 0.0)


def test_normalize_edge_cases():
    assert Vec3(3, 4, 0).length() == 5.0
    assert Vec3(3, 4, 0).normalize().abs_diff_eq((0.6, 0.8, 0), 1e-15)
    assert all(math.isnan(c) for c in Vec3.ZERO.normalize())
    assert same(Vec3.ZERO.normalize_or((0, 0, 1)), (0, 0, 1))
    assert Vec3(1, 0, 0).is_normalized()
    assert Vec3(1.00009, 0, 0).is_normalized()
    assert not Vec3(1.0001, 0, 0).is_normalized()
    assert not Vec3(NAN, 0, 0).is_normalized()
    # A squared length that underflows leaves no usable reciprocal; a small normal one still works.
    assert Vec2(1e-170, 0).try_normalize() is None
    assert same(Vec2(1e-150, 0).try_normalize(), (1, 0))
    assert same(Vec4(0, 0, 0, 2).normalize(), (0, 0, 0, 1))


@pytest.mark.parametrize("cls", CLASSES)
def test_length_clamps(cls):
    n = SIZE[cls]
    v = cls(3, 4, *[0] * (n - 2))
    assert same(v.clamp_length(1, 2), [c / 5.0 * 2.0 for c in comps(v)])
    assert same(v.clamp_length(6, 8), [c / 5.0 * 6.0 for c in comps(v)])
    assert same(v.clamp_length(1, 6), comps(v))
    assert same(v.clamp_length_max(2), [c / 5.0 * 2.0 for c in comps(v)])
    assert same(v.clamp_length_max(5), comps(v))
    assert same(v.clamp_length_min(10), [c / 5.0 * 10.0 for c in comps(v)])
    assert same(v.clamp_length_min(1), comps(v))
    assert all(math.isnan(c) for c in cls.ZERO.clamp_length_min(1))
    for w in random_vectors(20, cls, 50):
        assert math.isclose(w.clamp_length(1, 2).length(), min(max(w.length(), 1), 2), rel_tol=1e-14)


# ---- interpolation, projection and optics -------------------------------------------------------

@pytest.mark.parametrize("cls", CLASSES)
def test_lerp_and_midpoint(cls):
    rng = random.Random(21)
    for a, b in zip(random_vectors(22, cls), random_vectors(23, cls)):
        s = rng.uniform(-1, 2)
        assert same(a.lerp(b, s), [x * (1 - s) + y * s for x, y in zip(comps(a), comps(b))])
        assert np.allclose(comps(a.lerp(b, s)), np.asarray(comps(a)) + s * (np.asarray(comps(b)) - comps(a)),
                           rtol=1e-12, atol=1e-10)
        assert same(a.midpoint(b), [(x + y) * 0.5 for x, y in zip(comps(a), comps(b))])
    assert same(cls.ZERO.lerp(cls.ONE, 2), (2,) * SIZE[cls])


@pytest.mark.parametrize("cls", CLASSES)
def test_move_towards(cls):
    n = SIZE[cls]
    start, target = cls(1, *[0] * (n - 1)), cls(10, *[0] * (n - 1))
    assert same(start.move_towards(target, 20), comps(target))
    assert same(start.move_towards(target, 2), (3,) + (0,) * (n - 1))
    assert same(start.move_towards(target, -1), (0,) * n)
    near = cls(0.1, *[0.0] * (n - 1))
    assert same(cls(0.1 + 5e-5, *[0.0] * (n - 1)).move_towards(near, 0), comps(near))
    assert all(math.isnan(c) for c in cls(NAN, *[0] * (n - 1)).move_towards(target, 1))
    for a, b in zip(random_vectors(24, cls), random_vectors(25, cls)):
        m = a.move_towards(b, 1.0)
        assert math.isclose(a.distance(m), 1.0, rel_tol=1e-12)
        assert math.isclose(m.distance(b), a.distance(b) - 1.0, rel_tol=1e-12)


@pytest.mark.parametrize("cls", CLASSES)
def test_projections(cls):
    for a, b in zip(random_vectors(26, cls), random_vectors(27, cls)):
        rcp = 1.0 / pdot(b, b)
        d = pdot(a, b)
        p, r = a.project_onto(b), a.reject_from(b)
        assert same(p, [y * (d * rcp) for y in comps(b)])
        assert same(r, [x - rcp * (y * pdot(b, a)) for x, y in zip(comps(a), comps(b))])
        scale = a.length() * b.length()
        assert abs(r.dot(b)) <= 1e-12 * scale
        assert (p + r).abs_diff_eq(a, 1e-12 * a.length())
        u = b.normalize()
        assert same(a.project_onto_normalized(u), [y * pdot(a, u) for y in comps(u)])
        assert same(a.reject_from_normalized(u), [x - y * pdot(a, u) for x, y in zip(comps(a), comps(u))])
    assert all(math.isnan(c) for c in cls.ONE.project_onto(cls.ZERO))


def test_reflect_and_refract():
    assert same(Vec3(1, -1, 0).reflect((0, 1, 0)), (1, 1, 0))
    assert same(Vec3(1, -1, 0).reflect((0, 2, 0)), (1, 7, 0))
    assert same(Vec3(0, -1, 0).refract((0, 1, 0), 1.0), (0, -1, 0))
    assert same(Vec3(0.8, -0.6, 0).refract((0, 1, 0), 1.5), (0, 0, 0))
    assert same(Vec2(0.8, -0.6).refract(Vec2(0, 1), NAN), (0, 0))
    rng = random.Random(28)
    for _ in range(200):
        th, eta = rng.uniform(0, 1.5), rng.uniform(0.3, 1.0)
        out = Vec4(math.sin(th), -math.cos(th), 0, 0).refract((0, 1, 0, 0), eta)
        assert math.isclose(out.length(), 1.0, rel_tol=1e-14)
        assert math.isclose(out.x, eta * math.sin(th), rel_tol=1e-13, abs_tol=1e-15)


@pytest.mark.parametrize("cls", CLASSES)
def test_tests(cls):
    n = SIZE[cls]
    assert cls.ONE.is_finite() and not cls.ONE.is_nan()
    assert not cls(*[0] * (n - 1), INF).is_finite()
    assert cls(*[0] * (n - 1), NAN).is_nan() and not cls(*[0] * (n - 1), NAN).is_finite()
    assert cls.ONE.abs_diff_eq(cls.splat(1.5), 0.5)
    assert not cls.ONE.abs_diff_eq(cls.splat(1.5), 0.4999)
    assert not cls.NAN.abs_diff_eq(cls.NAN, INF)
    assert not cls.ONE.abs_diff_eq(cls.ONE, NAN)


def test_dimension_changes():
    assert type(Vec3(1, 2, 3).extend(4)) is Vec4 and same(Vec3(1, 2, 3).extend(4), (1, 2, 3, 4))
    assert type(Vec3(1, 2, 3).truncate()) is Vec2 and same(Vec3(1, 2, 3).truncate(), (1, 2))
    assert type(Vec2(1, 2).extend(3)) is Vec3 and same(Vec2(1, 2).extend(3), (1, 2, 3))
    assert type(Vec4(1, 2, 3, 4).truncate()) is Vec3 and same(Vec4(1, 2, 3, 4).truncate(), (1, 2, 3))
    assert not hasattr(Vec2, "truncate") and not hasattr(Vec4, "extend")


# ---- arguments ----------------------------------------------------------------------------------

def notes(excinfo):
    return getattr(excinfo.value, "__notes__", [])


def test_vector_parameter_errors_carry_the_note():
    with pytest.raises(AttributeError, match="'int' object has no attribute 'x'") as e:
        Vec3(1, 2, 3).dot(5)
    assert notes(e) == ["while processing 'rhs'"]
    with pytest.raises(TypeError) as e:
        Vec3(1, 2, 3).powf("2")
    assert notes(e) == ["while processing 'n'"]
    with pytest.raises(AttributeError, match="object has no attribute 'z'") as e:
        Vec3.ONE.clamp(Vec3.ZERO, Vec2.ONE)
    assert notes(e) == ["while processing 'max'"]
    with pytest.raises(AttributeError, match="object has no attribute 'w'") as e:
        Vec4.ONE.mul_add(Vec4.ONE, Vec3.ONE)
    assert notes(e) == ["while processing 'b'"]
    with pytest.raises(TypeError) as e:
        Vec4.ONE.lerp(Vec4.ONE, None)
    assert notes(e) == ["while processing 's'"]


def test_vec2_refuses_plain_sequences():
    for seq in [(1, 2), [1, 2], np.array([1.0, 2.0])]:
        with pytest.raises(AttributeError, match="object has no attribute 'x'") as e:
            Vec2(1, 2).dot(seq)
        assert notes(e) == ["while processing 'rhs'"]
    # Any object with x and y passes, other attributes ignored.
    assert Vec2(1, 2).dot(Vec3(3, 4, 100)) == 11.0
    assert Vec2(1, 2).dot(Vec4(3, 4, 100, 100)) == 11.0


def test_vec3_and_vec4_accept_sequences():
    assert Vec3(1, 2, 3).dot([1, 1, 1]) == 6.0
    assert Vec3(1, 2, 3).dot(np.array([1, 1, 1])) == 6.0
    assert Vec3(1, 2, 3).dot(Vec4(1, 1, 1, 9)) == 6.0
    assert Vec4(1, 2, 3, 4).dot((1, 1, 1, 1)) == 10.0
    # A wrong length falls through to the attributes, and a list has none.
    with pytest.raises(AttributeError, match="'list' object has no attribute 'x'"):
        Vec4(1, 2, 3, 4).dot([1, 1, 1])


def test_argument_parsing():
    with pytest.raises(TypeError, match=r"^Vec2.dot\(\) missing 1 required positional argument: 'rhs'$"):
        Vec2.ONE.dot()
    with pytest.raises(TypeError, match=r"^Vec4.lerp\(\) takes 2 positional arguments but 3 were given$"):
        Vec4.ONE.lerp(Vec4.ONE, 0.5, 1)
    assert same(Vec4.ZERO.lerp(s=0.5, rhs=Vec4.ONE), (0.5,) * 4)
    assert same(Vec2.ONE.clamp_length(max=0.5, min=0.1), Vec2.ONE.normalize() * 0.5)
    assert same(Vec3.splat(v=2), (2, 2, 2))


# ---- signatures ---------------------------------------------------------------------------------

FAMILY = {
    **{name: "($self)" for name in [
        "abs", "signum", "floor", "ceil", "trunc", "round", "fract", "fract_gl", "exp", "exp2", "ln", "log2",
        "sqrt", "sin", "cos", "recip", "saturate", "sin_cos", "length", "length_squared", "length_recip",
        "element_sum", "element_product", "min_element", "max_element", "min_position", "max_position",
        "normalize", "try_normalize", "normalize_or_zero", "normalize_and_length", "is_normalized",
        "is_finite", "is_nan", "to_array", "to_list", "to_numpy", "__getnewargs_ex__"]},
    **{name: "($self, rhs)" for name in [
        "copysign", "step", "min", "max", "div_euclid", "rem_euclid", "dot", "distance", "distance_squared",
        "midpoint", "project_onto", "reject_from", "project_onto_normalized", "reject_from_normalized"]},
    "powf": "($self, n)",
    "clamp": "($self, min, max)",
    "mul_add": "($self, a, b)",
    "with_x": "($self, x)",
    "with_y": "($self, y)",
    "splat": "(v)",
    "normalize_or": "($self, fallback)",
    "clamp_length": "($self, min, max)",
    "clamp_length_max": "($self, max)",
    "clamp_length_min": "($self, min)",
    "lerp": "($self, rhs, s)",
    "move_towards": "($self, rhs, d)",
    "reflect": "($self, normal)",
    "refract": "($self, normal, eta)",
    "abs_diff_eq": "($self, rhs, max_abs_diff)",
    "__array__": "($self, dtype=None, copy=None)",
    "from_array": "(a)",
    "from_numpy": "(array)",
}

OWN = {
    Vec2: {"perp": "($self)", "perp_dot": "($self, rhs)", "rotate": "($self, rhs)", "angle_to": "($self, rhs)",
           "rotate_towards": "($self, rhs, max_angle)", "extend": "($self, z)"},
    Vec3: {"with_z": "($self, z)", "cross": "($self, rhs)", "angle_between": "($self, rhs)", "extend": "($self, w)",
           "truncate": "($self)", "to_dict": "($self)", "from_dict": "(obj)", "try_from_dict": "(obj)",
           "to_json": "($self)", "from_json": "(json)", "try_from_json": "(json)"},
    Vec4: {"with_z": "($self, z)", "with_w": "($self, w)", "truncate": "($self)"},
}


@pytest.mark.parametrize("cls", CLASSES)
def test_every_method_has_its_text_signature(cls):
    for name, sig in {**FAMILY, **OWN[cls]}.items():
        assert getattr(cls, name).__text_signature__ == sig, name


@pytest.mark.parametrize("cls", [Vec2, Vec4])
def test_no_method_beyond_the_listed_ones(cls):
    methods = {name for name, member in vars(cls).items()
               if callable(member) and not name.startswith("__") and not isinstance(member, cls)}
    assert methods == {name for name in {**FAMILY, **OWN[cls]} if not name.startswith("__")}
