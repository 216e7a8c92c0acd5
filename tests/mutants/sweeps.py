# Mutants of the sweeps' guards: each changes one threshold or bound, so that the guard keeps written
# results it should mend, or mends results it should keep. Every one should make a sweep test fail.
# (name, file, the snippet as it stands, exactly once in the file; what it becomes)

TESTS = ["brisel_stretch_guard_test", "brisel_sweep_oracle_test", "brisel_stretch_holds_test", "brisel_stretch_test",
         "brisel_try_stretch_test", "brisel_stretch_overreach_test"]

SWEEP = "brisel/src/sweep/sweep.hpp"
MEASURE = "brisel/src/sweep/measure.cpp"
MEND = "brisel/src/sweep/mend.cpp"

MUTANTS = [
    ("near-duplicate points always merged", MEND,
     "if (gap <= allow(norm(x), len_d(t))) continue;",
     "if (gap <= allow(norm(x), len_d(t)) || true) continue;"),
    ("quick extension test without its end-rounding bound", SWEEP,
     "if (!(need <= ends)) {",
     "if (false && !(need <= ends)) {"),
    ("sphere's quick room branch accepts any stray", SWEEP,
     "if (room > DISTANCE_ROUNDING * (lf + s.radius) && g2 <= ROOM_QUICK * (room * room)) return true;",
     "if (room > DISTANCE_ROUNDING * (lf + s.radius)) return true;"),
    # (x4 here keeps the caps' turn and the across stray within the whole |t| term, which the
    # measured bound grants too where the rim runs through the origin: no sweep can tell it apart.)
    ("cylinder cap-tilt quick bound x16", SWEEP,
     "return across * dl + turn <= QUICK_TOGETHER * tt * dd * dl;",
     "return across * dl + turn <= 16.0f * (QUICK_TOGETHER * tt * dd * dl);"),
    ("cylinder cap bound (turn and across stray together) x4", MEASURE,
     "return e <= a0 + c * std::fmax(0.0, room);",
     "return e <= 4.0 * (a0 + c * std::fmax(0.0, room));"),
    ("path edge's band room ignored where the lens bound fails", MEASURE,
     "return lens <= allow(std::fmax(0.0, std::fmax(near, room - slip)), tl);",
     "return lens <= allow(std::fmax(0.0, std::fmax(near, room - slip)), tl) || true;"),
    ("near-duplicate allowance x16", MEND,
     "if (gap <= allow(norm(x), len_d(t))) continue;",
     "if (gap <= 16.0 * allow(norm(x), len_d(t))) continue;"),
    ("end room's share of the points 0.7 -> 0.3 (x3/7)", SWEEP,
     "const float need = END_POINTS * points - END_MOVE * max_abs(t);",
     "const float need = (0.3f / 0.7f) * END_POINTS * points - END_MOVE * max_abs(t);"),
    ("box extension allowance x4", MEASURE,
     "if (!(std::sqrt(stray) <= allow(std::fmax(room, plane[f]), tl))) return false;",
     "if (!(std::sqrt(stray) <= 4.0 * allow(std::fmax(room, plane[f]), tl))) return false;"),
    ("triangle's first bound x4", MEASURE,
     "if (delta <= allow(std::fmax(shell, std::sqrt(across * across + g.G * g.G) - less), tl)) return true;",
     "if (delta <= 4.0 * allow(std::fmax(shell, std::sqrt(across * across + g.G * g.G) - less), tl)) return true;"),
    ("extension's corner bound at the shell x4", MEASURE,
     "if (most <= allow(std::fmax(0.0, x.shell), x.tl)) return true;",
     "if (most <= 4.0 * allow(std::fmax(0.0, x.shell), x.tl)) return true;"),
    ("path edge's lens bound x4", MEASURE,
     "return lens <= allow(std::fmax(0.0, std::fmax(near, room - slip)), tl);",
     "return lens <= 4.0 * allow(std::fmax(0.0, std::fmax(near, room - slip)), tl);"),
    ("ball's room bound x4", MEASURE,
     "if (e <= allow(room, tl)) return true;",
     "if (e <= 4.0 * allow(room, tl)) return true;"),
    ("box's single-precision room x4", SWEEP,
     "return need <= room - margin;",
     "return need <= 4.0f * room - margin;"),
    ("sphere step mended without looking at its length", SWEEP,
     "if (!(tl > STEP_BEYOND * far && far < POS_INF)) return false;",
     "if (!(far < POS_INF)) return false;"),
    ("in-plane rounding's single-precision bound x4", SWEEP,
     "const auto fits = [&](float room) { return e <= PLANE_ROOM * (room - margin) + PLANE_HALF_MOVE * tl; };",
     "const auto fits = [&](float room) { return e <= 4.0f * (PLANE_ROOM * (room - margin) + PLANE_HALF_MOVE * tl); };"),
    ("in-plane rounding's measured bound x4", MEASURE,
     "return !(stray > a0 + c * std::fmax(0.0, at * (1.0 - double(DISTANCE_ROUNDING))));",
     "return !(stray > 4.0 * (a0 + c * std::fmax(0.0, at * (1.0 - double(DISTANCE_ROUNDING)))));"),
    ("polygon corner cut by an edge x4", MEASURE,
     "if (!(by <= at) && !(corner_depth(j, i, by) <= at)) return false;",
     "if (!(by <= 4.0 * at) && !(corner_depth(j, i, by) <= 4.0 * at)) return false;"),
]
