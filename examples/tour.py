"""A short tour of what _verodavi can do."""
import _verodavi

print("_verodavi loaded from", _verodavi.__file__)
print("classes:", ", ".join(_verodavi.__all__))

# Vec3: an immutable double-precision 3-vector. Every operation returns a new object; tuples,
# lists and anything with x, y, z attributes are accepted wherever a Vec3 is expected.
import copy
import dataclasses
import pickle

from _verodavi import Vec3

a = Vec3(1.0, 2.0, 3.0)
b = Vec3(z=0.5)
print(repr(a), "+", b, "=", a + b, "; 2 * a =", 2 * a, "; a / (1, 2, 4) =", a / (1, 2, 4))
print("a == (1, 2, 3):", a == (1, 2, 3), "; hash:", hash(a), "; a[-1] =", a[-1], "; list:", list(a))
x, y, z = a
print("unpacked", x, y, z, "; fields", [f.name for f in dataclasses.fields(Vec3)], a.__dict__)
print("pickled and copied bit for bit:", pickle.loads(pickle.dumps(-Vec3.ZERO)), copy.deepcopy(Vec3.NAN))
try:
    a + "abc"
except TypeError as e:
    print("a + 'abc' ->", e)

# Vectors: the same method family on two, three and four components.
from _verodavi import Vec2, Vec3, Vec4

v = Vec3(3.0, 4.0, 0.0)
print("length of", v, "is", v.length(), "; normalized", v.normalize_or_zero())
print("cross", Vec3.X.cross(Vec3.Y), "; reflect", Vec3(1, -1, 0).reflect(Vec3.Y))
print("lerp halfway", Vec4.ZERO.lerp(Vec4(2, 4, 6, 8), 0.5), "; truncate", Vec4(1, 2, 3, 4).truncate())
print("Vec2 quarter turn", Vec2(1, 0).perp(), "; angle to Y", Vec2.X.angle_to(Vec2.Y))
print("JSON", v.to_json(), "->", Vec3.from_json("[1, 2.5, -3]"))
try:
    print("NumPy", Vec3(1, 2, 3).to_numpy(), "<-", Vec2.from_numpy([5, 6]))
except ImportError as e:
    print("NumPy forms unavailable:", e)

# Rotations, matrices and transforms: quaternions, Euler orders, 3x3 and 4x4 matrices, affine maps.
import math

from _verodavi import Affine3, EulerRot, Mat3, Mat4, Quat

q = Quat.from_euler(EulerRot.XYZ, 0.1, 0.2, 0.3)
print("Euler XYZ", q, "-> back", q.to_euler(EulerRot.XYZ), "; as ZYZEx", q.to_euler(EulerRot.ZYZEx))
turn = Quat.from_axis_angle(Vec3.Z, math.pi / 2)
print("a quarter turn about z takes x to", turn * Vec3.X, "; halfway there", Quat().slerp(turn, 0.5) * Vec3.X)
print("shortest arc x -> y", Quat.from_rotation_arc(Vec3.X, Vec3.Y), "; axis-angle", turn.to_axis_angle())
m = Mat3.from_quat(turn)
print(m, "; det", m.determinant(), "; inverse * m == identity:", m.inverse() * m == Mat3.IDENTITY)
print("columns", m.x_axis, m.col(1), "; rows", m.row(0), "; NumPy\n", m.to_numpy())
proj = Mat4.perspective_rh(math.radians(60), 16 / 9, 0.1, 100.0)
view = Mat4.look_at_rh(Vec3(0, 2, 5), Vec3.ZERO, Vec3.Y)
clip = (proj * view).project_point3(Vec3(0, 0, 0))
print("the origin seen from (0, 2, 5) lands at", clip, "in normalised device coordinates")
place = Affine3.from_scale_rotation_translation(Vec3(2, 2, 2), turn, Vec3(1, 0, 0))
print(repr(place))
print("moves (1, 0, 0) to", place.transform_point3(Vec3.X), "; undone by its inverse:",
      place.inverse().transform_point3(place.transform_point3(Vec3.X)))
print("decomposed:", place.to_scale_rotation_translation())
print("Vec3 helpers: rotate_z", Vec3(1, 0, 0).rotate_z(math.pi / 2), "; towards y by 0.5 rad",
      Vec3.X.rotate_towards(Vec3.Y, 0.5), "; frame", Vec3.Z.any_orthonormal_pair())

# Collision shapes (single precision): pair tests, sweeps and a scene of obstacles.
from _verodavi import Capsule, Collider, Cuboid, Plane, Pointcloud, Sphere

ball = Sphere((0, 0, 0), 1.0)
rod = Capsule((2, 0, 0), (3, 0, 0), 0.5)
box = Cuboid.from_aabb((-1, -1, -1), (1, 1, 1))
print(ball, "touches", rod, ":", ball.collides(rod), "; after moving 0.6 along x:",
      ball.translated((0.6, 0, 0)).collides(rod))
(swept,) = ball.stretch((5, 0, 0))
print("a sphere swept along (5, 0, 0) is", swept._0, "and meets the rod:", rod.collides(swept))
scene = Collider()
for obstacle in (rod, box.translated((0, 5, 0)), Plane((0, 0, 1), -3.0)):
    scene.add(obstacle)
print(scene, "; a small ball at (0, 5, 1.2) hits:", scene.collides(Sphere((0, 5, 1.2), 0.25)),
      "; at (0, -5, 0):", scene.collides(Sphere((0, -5, 0), 0.25)))
cloud = Pointcloud.from_list([[x * 0.1, 0.0, 0.0] for x in range(100)], 0.01)
print("a cloud of 100 points is within 0.05 of (5, 0.04, 0):", cloud.collides(Sphere((5, 0.04, 0), 0.05)))

# Curves: Bezier curves, Catmull-Rom splines and polylines over the parameter range [0, 1].
from _verodavi import CubicBezier, Polyline, Spline

arch = CubicBezier((0, 0, 0), (1, 2, 0), (2, 2, 0), (3, 0, 0))
print(arch, "midpoint", arch.point(0.5), "; length", arch.length(), "; nearest to (1.5, 3, 0):",
      arch.nearest((1.5, 3, 0)))
path = Polyline([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
print("polyline length", path.length(), "; halfway along it", path.point_at_distance(1.0))
print("a spline through four points passes", Spline([(0, 0, 0), (1, 1, 0), (2, 0, 0), (3, 1, 0)]).point(0.5),
      "at its middle")
