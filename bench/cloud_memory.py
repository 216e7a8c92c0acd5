"""Memory of building, keeping and decoding point clouds, beside cKDTree over the same points.

Each figure is taken in a process of its own, so that nothing an earlier measurement allocated or
freed is counted: the process loads its input from a file made beforehand, notes its resident set,
resets the kernel's high-water mark of it (where the kernel allows; else the mark of the whole
process counts, which the loaded input bounds), runs the one step, and reports what stayed resident
and the high-water mark, both over the resident set before the step (MB = 10^6 bytes).

    ./dev python bench/cloud_memory.py
"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

ROOM_POINTS = 1_000_000
COINCIDENT = 1 << 21
R_RANGE = (0.04, 0.08)
# Decoded states (points, count, r_range): the room scanned for the robot's radii, and the room's
# volume filled with points and built for the default range, whose point tree fits the cloud's
# budget, so that its state holds long lanes of afforded points besides the points.
STATES = [("room", 300_000, R_RANGE), ("volume", 300_000, (0.0, 0.0))]


def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def high_water():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmHWM in /proc/self/status")


def reset_high_water():
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pass


def step(kind, path):
    """Runs one step in this process; returns (kept, peak) bytes over the resident set before."""
    if kind == "decode":
        with open(path, "rb") as f:
            data = f.read()
    else:
        data = np.load(path)
    from _verodavi import Pointcloud
    make = {
        "cloud": lambda: Pointcloud(data, r_range=R_RANGE),
        "kdtree": lambda: __import__("scipy.spatial", fromlist=["cKDTree"]).cKDTree(data),
        "from_numpy": lambda: Pointcloud.from_numpy(data),
        "decode": lambda: Pointcloud(__pickle_state__=data),
    }[kind]
    before = resident()
    reset_high_water()
    made = make()
    kept, peak = resident() - before, high_water() - before
    del made
    return kept, peak


def measure(kind, path):
    out = subprocess.run([sys.executable, __file__, "--step", kind, path], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def main():
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "examples"))
    from arm import room_points
    from _verodavi import Pointcloud

    with tempfile.TemporaryDirectory(prefix="cloud_memory_") as d:
        room = os.path.join(d, "room.npy")
        np.save(room, room_points(ROOM_POINTS))
        coincident = os.path.join(d, "coincident.npy")
        np.save(coincident, np.full((COINCIDENT, 3), 0.5))
        states = []
        for kind, n, r_range in STATES:
            pts = room_points(n) if kind == "room" else np.random.default_rng(3).uniform((0, 0, 0), (4, 5, 2.5), (n, 3))
            states.append((kind, n, r_range, os.path.join(d, f"{kind}.state")))
            with open(states[-1][3], "wb") as f:
                f.write(Pointcloud(pts, r_range=r_range).__getnewargs_ex__()[1]["__pickle_state__"])

        mb = 1e6
        missed = []
        print("memory over the process's resident set before the step (MB = 10^6 bytes; target in brackets, * missed)")
        kept, peak = measure("cloud", room)
        mark = "*" if kept / ROOM_POINTS >= 400 else ""
        print(f"Pointcloud, {ROOM_POINTS} room points, r_range {R_RANGE}: kept {kept / mb:8.1f} MB "
              f"({kept / ROOM_POINTS:6.0f} B/point [< 400]{mark}), peak {peak / mb:8.1f} MB ({peak / ROOM_POINTS:6.0f} B/point)")
        if mark:
            missed.append("bytes per point kept")
        kept, peak = measure("kdtree", room)
        print(f"cKDTree, {ROOM_POINTS} room points:               kept {kept / mb:8.1f} MB "
              f"({kept / ROOM_POINTS:6.0f} B/point), peak {peak / mb:8.1f} MB ({peak / ROOM_POINTS:6.0f} B/point)")
        _, peak = measure("from_numpy", coincident)
        size = COINCIDENT * 3 * 8
        mark = "*" if peak > 500 * mb else ""
        print(f"Pointcloud.from_numpy, 2^21 coincident rows: input {size / mb:.1f} MB, "
              f"peak {peak / mb:8.1f} MB [< 500]{mark} ({peak / size:.1f}x the input)")
        if mark:
            missed.append("peak of coincident points")
        for kind, n, r_range, state in states:
            _, peak = measure("decode", state)
            size = os.path.getsize(state)
            mark = "*" if peak > 2 * size else ""
            print(f"decoding the state of a {n}-point {kind} cloud, r_range {r_range}: state {size / mb:8.1f} MB "
                  f"({size / n:.0f} B/point), "
                  f"peak {peak / mb:8.1f} MB ({peak / size:.2f}x the state [<= 2]{mark})")
            if mark:
                missed.append(f"peak of decoding the {kind} cloud")
        if missed:
            print("\ntarget missed: " + ", ".join(missed))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--step":
        print(json.dumps(step(sys.argv[2], sys.argv[3])))
    else:
        main()
