// Random configurations of a pair against the double-precision oracle. An exact test must agree
// with every decided verdict; a conservative test must report every contact (Hit); a sampling
// test must report only real contacts (never a Miss).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "brisel_collide_gen.hpp"

namespace check {

// Chooses which decided verdicts against_oracle holds the test to; Unsure cases are skipped under
// every value.
enum class Sided { exact, conservative, sampling };

// The oracle's view of a generated shape.
inline const oracle::Shape &oshape(const gen::Gen::Polytope &p) { return p.shape; }
// Other shapes are converted with oracle::of and returned by value; the polytope overload above
// returns its stored oracle shape by reference.
template <class T>
oracle::Shape oshape(const T &x) {
    return oracle::of(x);
}
// Gives the brisel object handed to the test: a generated polytope's record, or any other shape
// unchanged.
inline const brisel::ConvexPolytope &record(const gen::Gen::Polytope &p) { return p.record; }
template <class T>
const T &record(const T &x) {
    return x;
}

// Nine significant digits are enough to read a float back exactly, so a failing case can be
// rebuilt from the message.
inline std::string text(brisel::Vec3 v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(%.9g, %.9g, %.9g)", v.x, v.y, v.z);
    return buf;
}
inline std::string text(const brisel::Sphere &s) {
    return "Sphere" + text(s.center) + " r=" + std::to_string(s.radius);
}
inline std::string text(const brisel::Capsule &c) {
    return "Capsule p1=" + text(c.p1) + " dir=" + text(c.dir) + " r=" + std::to_string(c.radius);
}
inline std::string text(const brisel::Cylinder &c) {
    return "Cylinder p1=" + text(c.p1) + " dir=" + text(c.dir) + " r=" + std::to_string(c.radius);
}
inline std::string text(const brisel::Cuboid &b) {
    return "Cuboid c=" + text(b.center) + " axes=" + text(b.axes[0]) + text(b.axes[1]) + text(b.axes[2]) +
           " h=" + text(brisel::Vec3{b.half_extents[0], b.half_extents[1], b.half_extents[2]}) +
           (b.axis_aligned ? " aligned" : "");
}
inline std::string text(const brisel::Plane &p) { return "Plane n=" + text(p.normal) + " d=" + std::to_string(p.d); }
inline std::string text(const wendle::Line &l) { return "Line o=" + text(l.origin) + " dir=" + text(l.dir); }
inline std::string text(const wendle::Ray &l) { return "Ray o=" + text(l.origin) + " dir=" + text(l.dir); }
inline std::string text(const wendle::LineSegment &l) { return "Segment " + text(l.start) + " " + text(l.end); }
inline std::string text(const brisel::ConvexPolygon &p) {
    std::string s = "Polygon c=" + text(p.center) + " n=" + text(p.normal) + " v=";
    for (const auto &v : p.vertices_3d) s += text(v);
    return s;
}
// Only the record's vertices are printed, not its planes.
inline std::string text(const gen::Gen::Polytope &p) {
    std::string s = "Polytope v=";
    for (const auto &v : p.record.vertices) s += text(v);
    return s;
}

// Decided hits and misses, and the Unsure cases that were skipped.
struct Tally {
    int hit = 0, miss = 0, unsure = 0;
};

// n random pairs from make_a, make_b; test(record a, record b) against the oracle.
template <class MakeA, class MakeB, class Test>
Tally against_oracle(std::uint64_t seed, int n, MakeA make_a, MakeB make_b, Test test, Sided sided, double extent = 1.6,
                     double margin = 1e-3) {
    // The seed fixes the whole sequence of pairs, so a reported case number can be reproduced;
    // extent is set before any shape is made.
    gen::Gen g(seed);
    g.extent = extent;
    Tally t;
    int failures = 0;
    // Stops after five failures so that a broken test does not flood the log, though the tally
    // then covers fewer than n pairs.
    for (int i = 0; i < n && failures < 5; ++i) {
        const auto a = make_a(g);
        const auto b = make_b(g);
        const oracle::Verdict v = oracle::verdict(oshape(a), oshape(b), margin);
        if (v == oracle::Verdict::Unsure) {
            ++t.unsure;
            continue;
        }
        // The test runs only on decided cases, and each decided case is tallied whether or not it
        // is checked.
        const bool got = test(record(a), record(b));
        (v == oracle::Verdict::Hit ? t.hit : t.miss)++;
        // For example, under conservative with an oracle Miss, must_agree is false, so a test that
        // reports true is accepted.
        const bool must_agree = sided == Sided::exact || (sided == Sided::conservative && v == oracle::Verdict::Hit) ||
                                (sided == Sided::sampling && v == oracle::Verdict::Miss);
        if (must_agree && got != (v == oracle::Verdict::Hit)) {
            ++failures;
            ADD_FAILURE() << "case " << i << ": oracle " << oracle::name(v) << ", test " << got << "\n  " << text(a)
                          << "\n  " << text(b);
        }
    }
    return t;
}

// The random cases must mostly be decided, with both answers well represented.
inline void expect_balanced(const Tally &t, int n) {
    // With n = 1000 and integer division: at least 600 decided pairs, and at least 100 each of
    // hits and misses.
    EXPECT_GE(t.hit + t.miss, n * 6 / 10) << "unsure " << t.unsure;
    EXPECT_GE(t.hit, n / 10) << "hits " << t.hit << " misses " << t.miss;
    EXPECT_GE(t.miss, n / 10) << "hits " << t.hit << " misses " << t.miss;
}

}  // namespace check
