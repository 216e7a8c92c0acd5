"""A robot arm checked for collisions, as a motion planner does it.

A 6-joint arm stands beside a table in a room. Its links are modelled by 30 spheres (radii 0.04 to
0.08 m). For random joint configurations the script places the spheres by forward kinematics and
asks whether the arm touches

- the clutter around it: 200 boxes and cylinders held in one `Collider`, and
- the room as a depth camera sees it: a `Pointcloud` of points scanned from the floor, the four
  walls and the table top, built for the radii it will be asked (`r_range`).

    ./dev python examples/arm.py [CONFIGURATIONS] [ROOM_POINTS]

bench/bench.py times the same steps beside NumPy and SciPy.
"""
import math
import sys
import time

import numpy as np

from _verodavi import Affine3, Collider, Cuboid, Cylinder, Pointcloud, Quat, Sphere, Vec3

# The arm: each joint turns about its axis and sits at a fixed offset from the joint before it (in
# that joint's turned frame). The first joint stands on a pedestal at BASE.
BASE = Vec3(2.0, 2.1, 0.0)
JOINTS = [  # (offset from the previous joint, axis, lower limit, upper limit)
    (Vec3(0.0, 0.0, 0.35), Vec3.Z, -math.pi, math.pi),  # base yaw, on top of the pedestal
    (Vec3(0.0, 0.0, 0.10), Vec3.Y, -2.0, 2.0),  # shoulder pitch
    (Vec3(0.0, 0.0, 0.45), Vec3.Y, -2.5, 2.5),  # elbow pitch
    (Vec3(0.0, 0.0, 0.40), Vec3.Z, -math.pi, math.pi),  # forearm roll
    (Vec3(0.0, 0.0, 0.10), Vec3.Y, -2.0, 2.0),  # wrist pitch
    (Vec3(0.0, 0.0, 0.08), Vec3.Z, -math.pi, math.pi),  # flange roll
]
TOOL = Vec3(0.0, 0.0, 0.15)  # the gripper, beyond the flange

# Five spheres along each link, from its joint to the next joint (the last link: to the tool's
# tip), thinner towards the hand.
LINK_RADII = [0.08, 0.075, 0.065, 0.055, 0.045, 0.04]
LINK_SPHERES = [
    [(end * (k / 4.0), r) for k in range(5)]
    for end, r in zip([j[0] for j in JOINTS[1:]] + [TOOL], LINK_RADII)
]


def arm_spheres(q):
    """The 30 spheres of the arm at joint angles q (six floats), in the world."""
    frame = Affine3.from_translation(BASE)
    spheres = []
    for (offset, axis, _, _), angle, link in zip(JOINTS, q, LINK_SPHERES):
        frame = frame * Affine3.from_rotation_translation(Quat.from_axis_angle(axis, angle), offset)
        spheres.extend(Sphere(frame.transform_point3(p), r) for p, r in link)
    return spheres


def random_configurations(n, seed=0):
    """n joint configurations drawn uniformly within the joint limits, as an (n, 6) array."""
    lo = np.array([j[2] for j in JOINTS])
    hi = np.array([j[3] for j in JOINTS])
    return np.random.default_rng(seed).uniform(lo, hi, size=(n, len(JOINTS)))


# The clutter: boxes and cylinders of 3 to 10 cm (half sizes) around the arm, at 0.45 to 1.2 m from
# its axis and 0.2 to 1.6 m high, turned every which way.
def clutter(count=200, seed=1):
    rng = np.random.default_rng(seed)
    shapes = []
    for i in range(count):
        bearing, reach = rng.uniform(-math.pi, math.pi), rng.uniform(0.45, 1.2)
        centre = BASE + Vec3(reach * math.cos(bearing), reach * math.sin(bearing), rng.uniform(0.2, 1.6))
        turn = Quat.from_axis_angle(Vec3(*rng.normal(size=3)).normalize(), rng.uniform(0.0, math.pi))
        if i % 2 == 0:
            axes = (turn * Vec3.X, turn * Vec3.Y, turn * Vec3.Z)
            shapes.append(Cuboid(centre, axes, tuple(rng.uniform(0.03, 0.1, size=3))))
        else:
            half = turn * Vec3(0.0, 0.0, rng.uniform(0.03, 0.1))
            shapes.append(Cylinder(centre - half, centre + half, rng.uniform(0.03, 0.1)))
    return shapes


def clutter_scene(shapes):
    scene = Collider()
    for shape in shapes:
        scene.add(shape)
    return scene


# The room, 4 x 5 m and 2.5 m high, with a table top 0.75 m high in front of the arm; its surfaces as
# rectangles (corner, edge, edge).
ROOM_SURFACES = [
    ((0.0, 0.0, 0.0), (4.0, 0.0, 0.0), (0.0, 5.0, 0.0)),  # floor
    ((0.0, 0.0, 0.0), (0.0, 5.0, 0.0), (0.0, 0.0, 2.5)),  # walls
    ((4.0, 0.0, 0.0), (0.0, 5.0, 0.0), (0.0, 0.0, 2.5)),
    ((0.0, 0.0, 0.0), (4.0, 0.0, 0.0), (0.0, 0.0, 2.5)),
    ((0.0, 5.0, 0.0), (4.0, 0.0, 0.0), (0.0, 0.0, 2.5)),
    ((1.4, 2.6, 0.75), (1.2, 0.0, 0.0), (0.0, 0.8, 0.0)),  # table top
]


def room_points(n, seed=2):
    """n points spread uniformly over the room's surfaces, as an (n, 3) array."""
    rng = np.random.default_rng(seed)
    corner, u, v = (np.array([s[k] for s in ROOM_SURFACES]) for k in range(3))
    area = np.linalg.norm(u, axis=1) * np.linalg.norm(v, axis=1)
    which = rng.choice(len(ROOM_SURFACES), size=n, p=area / area.sum())
    s, t = rng.random((2, n, 1))
    return corner[which] + s * u[which] + t * v[which]


def room_cloud(points):
    """The room's cloud, built for the arm's sphere radii."""
    return Pointcloud(points, r_range=(min(LINK_RADII), max(LINK_RADII)))


def in_collision(obstacles, spheres):
    """Whether any sphere touches the obstacles (a Collider or a Pointcloud); stops at the first."""
    return any(map(obstacles.collides, spheres))


def main(configurations=10_000, points=100_000):
    qs = random_configurations(configurations)
    scene = clutter_scene(clutter())
    t = time.perf_counter()
    room = room_cloud(room_points(points))
    print(f"room cloud of {points} points built in {time.perf_counter() - t:.2f} s")

    t = time.perf_counter()
    arms = [arm_spheres(q) for q in qs]
    fk = time.perf_counter() - t
    t = time.perf_counter()
    hits_clutter = [in_collision(scene, spheres) for spheres in arms]
    clutter_time = time.perf_counter() - t
    t = time.perf_counter()
    hits_room = [in_collision(room, spheres) for spheres in arms]
    room_time = time.perf_counter() - t

    free = sum(not (a or b) for a, b in zip(hits_clutter, hits_room))
    print(f"{configurations} configurations: {sum(hits_clutter)} touch the clutter, {sum(hits_room)} the room, "
          f"{free} are free")
    for what, seconds in [("forward kinematics", fk), ("clutter check", clutter_time), ("room check", room_time)]:
        print(f"  {what:20} {seconds / configurations * 1e6:8.2f} us per configuration")


if __name__ == "__main__":
    main(*(int(a) for a in sys.argv[1:]))
