# Mutants of the sweeps' guards: each changes one threshold or bound, so that the guard keeps written
# results it should mend, or mends results it should keep. Every one should make a sweep test fail.
# (name, file, the snippet as it stands, exactly once in the file; what it becomes)

TESTS = ["brisel_stretch_guard_test", "brisel_sweep_oracle_test", "brisel_stretch_holds_test", "brisel_stretch_test",
         "brisel_try_stretch_test", "brisel_stretch_overreach_test"]

STRETCH = "brisel/src/stretch.cpp"

MUTANTS = [
    ("near-duplicate points always merged", STRETCH,
     "if (gap <= allow(norm(x), len_d(t))) continue;",
     "if (gap <= allow(norm(x), len_d(t)) || true) continue;"),
    ("quick extension test without its end-rounding bound", STRETCH,
     "if (!(0.7f * points <= room + 2.0f * max_abs(t))) return false;",
     "static_cast<void>(points), static_cast<void>(room);"),
    ("sphere's quick room branch accepts any stray", STRETCH,
     "return room > 0x1p-20f * (lf + s.radius) && g2 <= QUICK * (room * room);",
     "return room > 0x1p-20f * (lf + s.radius);"),
    ("cylinder cap-tilt quick bound x4", STRETCH,
     "return turn <= QUICK * tt * dd * length_sq(dir);",
     "return turn <= 4.0f * (QUICK * tt * dd * length_sq(dir));"),
    ("near-duplicate allowance x16", STRETCH,
     "if (gap <= allow(norm(x), len_d(t))) continue;",
     "if (gap <= 16.0 * allow(norm(x), len_d(t))) continue;"),
    ("end room 0.7 -> 0.3", STRETCH,
     "if (!(0.7f * points <= room + 2.0f * max_abs(t))) return false;",
     "if (!(0.3f * points <= room + 2.0f * max_abs(t))) return false;"),
    ("box extension allowance x4", STRETCH,
     "return stray <= allow(room, tl);",
     "return stray <= 4.0 * allow(room, tl);"),
    ("triangle's first bound x4", STRETCH,
     "if (delta <= allow(std::fmax(0.0, H - r - delta), tl)) return true;",
     "if (delta <= 4.0 * allow(std::fmax(0.0, H - r - delta), tl)) return true;"),
]
