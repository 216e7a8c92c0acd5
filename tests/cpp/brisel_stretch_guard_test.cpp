// Sweeps on either side of a guard, by hand: a table of moves whose written result comes back to the
// bit, and of moves whose result is mended, where the mend holds a point of the moved shape that the
// written result loses (cases at small scale, around the origin and in overflow among them). Then a
// hull's path edges, kept where they hold and bisected to where they turn, and a scene's points.
// The turns of the other guards, measured with the dense oracle, are in brisel_sweep_oracle_test.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include <brisel/collide/scene.hpp>

#include "brisel_sweep_oracle.hpp"

using namespace sweep_probe;
using brisel::Capsule;
using brisel::ConvexPolygon;
using brisel::ConvexPolytope;
using brisel::Cuboid;
using brisel::Cylinder;
using brisel::Point2;
using brisel::Sphere;
using wendle::Line;
using wendle::LineSegment;
using wendle::Ray;

namespace {

// ---- the table ----------------------------------------------------------------------------------

// kept: the written result, to the bit; mended: not the written result; other: only the point the
// written result lost is checked (a hull with a piece mended, or a written result that the pair
// tests read only through an overflow).
enum class Expect { kept, mended, other };

struct Case {
    const char *what;
    Swept shape;
    Vec3 t;
    Expect expect;
    // For a mend: a point of the shape, moved, that the written result lost (checked besides the
    // probes of the shape).
    std::optional<D3> lost;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.what; }

ConvexPolygon flat(Vec3 c, std::vector<Point2> v) { return ConvexPolygon::make(c, {0, 0, 1}, std::move(v)); }
Cuboid cube(Vec3 c, float h) { return Cuboid::from_axes(c, {Vec3{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {h, h, h}); }

// clang-format off: one guard a pair of lines, just within and just beyond it.
const Case CASES[] = {
    // The sphere rule's capsule: its axis leaves out what rounding, or an axis too short to read,
    // drops of t; that strays at the front half of the moved ball.
    {"sphere moved 1e-20, the origin on its back", Sphere{{1, 0, 0}, 1}, {1e-20f, 0, 0}, Expect::kept, {}},
    {"sphere at the origin moved 8e-7", Sphere{{0, 0, 0}, 1}, {8e-7f, 0, 0}, Expect::kept, {}},
    {"sphere at the origin moved 9e-7", Sphere{{0, 0, 0}, 1}, {9e-7f, 0, 0}, Expect::mended, {}},
    {"sphere at the origin moved 2e-6", Sphere{{0, 0, 0}, 1}, {2e-6f, 0, 0}, Expect::mended, D3{1 + 2e-6, 0, 0}},
    {"sphere moved 1e-7, the origin on its front", Sphere{{-1, 0, 0}, 1}, {1e-7f, 0, 0}, Expect::mended, D3{1e-7, 0, 0}},
    {"big sphere moved by less than an ulp of its centre", Sphere{{8.18f, -49.0f, 45.4f}, 65.98f}, {0, -4.6e-6f, 0}, Expect::kept, {}},
    // A ball around the origin strays by its points' facing along what the written result leaves out
    // of the move: most on its far side, far from the origin.
    {"big sphere around the origin moved 7e-6", Sphere{{16.2382774f, 10.010498f, -5.66254282f}, 25.324688f}, {-2.2428635e-06f, 6.23385313e-06f, -9.35863454e-07f}, Expect::kept, {}},
    {"zero-length cylinder around the origin moved 3.5e-7", Cylinder::from_dir({-0.00103199831f, 0.143876091f, -0.406243384f}, {0, 0, 0}, 0.791126788f), {-8.46796198e-08f, 9.37575777e-08f, -3.21876541e-07f}, Expect::kept, {}},
    // An extended capsule or cylinder strays by |dir x t| / |dir + t| at its end balls and rims.
    {"capsule, its ends 1e-9 off", Capsule::from_dir({-1, 0, 0}, {2, 0, 0}, 1), {1e-3f, 1e-9f, 0}, Expect::kept, {}},
    {"capsule, its ends 4e-7 off", Capsule::from_dir({-1, 0, 0}, {2, 0, 0}, 1), {1e-3f, 4e-7f, 0}, Expect::kept, {}},
    {"capsule, its ends 2e-6 off", Capsule::from_dir({-1, 0, 0}, {2, 0, 0}, 1), {1e-3f, 2e-6f, 0}, Expect::mended, D3{1, -1, 0}},
    {"cylinder, its ends 1e-9 off", Cylinder::from_dir({-1, 0, 0}, {2, 0, 0}, 1), {1e-3f, 1e-9f, 0}, Expect::kept, {}},
    {"cylinder, its ends 2e-6 off", Cylinder::from_dir({-1, 0, 0}, {2, 0, 0}, 1), {1e-3f, 2e-6f, 0}, Expect::mended, D3{1, -1, 0}},
    // With the origin inside the shape, the points a written result can lose lie on its outer shell.
    {"cylinder around the origin moved 1 mm along its axis", Cylinder::from_points({0.1f, 0.05f, -0.5f}, {0.1f, 0.05f, 0.5f}, 0.3f), {1e-8f, 0, -1e-3f}, Expect::kept, {}},
    {"thin capsule whose start ball holds the origin, moved mostly across", Capsule::from_dir({0.0120311603f, -0.0353980213f, 0.00109247549f}, {0.0138149653f, -0.137760058f, -0.0363094136f}, 0.0388660766f), {8.43826564e-10f, -2.51344079e-09f, -1.37702196e-08f}, Expect::kept, {}},
    // A cap that turns with the written axis strays on the half it leans out with: kept where the
    // origin lies off that half, mended where that half passes by the origin.
    {"cylinder holding the origin moved 4e-8 mostly along its axis", Cylinder::from_dir({0.00413103169f, -0.014959936f, 0.018363934f}, {0.0607578754f, -0.0761818439f, -0.11469733f}, 0.451596409f), {-2.26503651e-08f, 1.00586046e-08f, -2.60230451e-08f}, Expect::kept, {}},
    {"cylinder whose start cap leans out away from the origin", Cylinder::from_dir({-0.01f, -0.02f, 0}, {0.1f, 0, 0}, 0.5f), {1e-3f, 7e-8f, 0}, Expect::kept, {}},
    {"cylinder whose start cap leans out past the origin", Cylinder::from_dir({-0.01f, 0.02f, 0}, {0.1f, 0, 0}, 0.5f), {1e-3f, 7e-8f, 0}, Expect::mended, D3{-0.01, 0, 0}},
    {"cylinder whose start cap leans out past the origin by 2.5 allowances", Cylinder::from_dir({-0.01f, 0.02f, 0}, {0.1f, 0, 0}, 0.5f), {1e-3f, 1.14553e-07f, 0}, Expect::mended, D3{-0.0099999997764825821, -0.0058692223277118441, 0.00019999999552965182}},
    // A flat cylinder moved nearly along its axis: the written end's rounding tilts the axis, and the
    // wide caps lean out by the radius times that.
    {"flat cylinder moved 1.5e-6 nearly along its axis", Cylinder::from_points({1.2926336526870728f, 2.263932228088379f, -2.903400421142578f}, {1.2929457426071167f, 2.263270139694214f, -2.9036781787872314f}, 22.33148193359375f), {6.045283113959593e-07f, -1.2824870116066475e-06f, -5.380257408493647e-07f}, Expect::mended, D3{0.14480814286258292, 0.37581424060453172, 0.30537584191015155}},
    {"wide cylinder moved 3.6e-5 nearly along its axis", Cylinder::from_points({-0.35028019547462463f, 0.9127216339111328f, 1.9790470600128174f}, {-0.34789279103279114f, 0.9318574070930481f, 1.9707235097885132f}, 2.8373332023620605f), {4.102640514251116e-06f, 3.288380016905891e-05f, -1.4303540361828896e-05f}, Expect::mended, D3{0.00084787829830196282, 0.0067960026034443732, -0.0029560796136385292}},
    {"disc of radius 317 moved 20 along its axis", Cylinder::from_points({-0.19727110862731934f, -7.557196617126465f, 3.406712770462036f}, {-0.11809146404266357f, -7.621466159820557f, 3.4591705799102783f}, 316.8074951171875f), {13.49487590789795f, -10.953723907470703f, 8.940594673156738f}, Expect::mended, D3{225.2173680619639, 195.26761721074931, -88.339264284155945}},
    {"robot capsule stepped 2e-4, 3e-3 rad off its axis", Capsule::from_points({-0.4941405951976776f, 0.3631497323513031f, -0.21345536410808563f}, {-0.4941405951976776f, 0.3631497323513031f, -0.683131992816925f}, 0.1668187826871872f), {0.0f, -6.400947540896595e-07f, -0.00020134654187131673f}, Expect::mended, D3{-0.46159586516489565, 0.19953568570217056, -0.21365671064995695}},
    // A robot link stepped nearly along its axis: the written cylinder strays by a sixth of the allowance.
    {"robot cylinder stepped 9e-4 nearly along its axis", Cylinder::from_dir({0.0410145335f, 0.835585237f, 0.0262688473f}, {0.200490937f, -0.540554285f, -0.388312429f}, 0.118397631f), {-0.000257824053f, 0.000695184164f, 0.000499269401f}, Expect::kept, {}},
    // Robot cylinders stepped nearly along their axis, kept where their caps and sides hold as the
    // points there face and lie.
    {"robot cylinder stepped 2.4e-3 nearly along its axis, a cap leaning away", Cylinder::from_dir({-0.55736059f, 0.791353405f, -0.916747689f}, {0.0222148597f, 0.235790193f, -0.109638222f}, 0.163257286f), {0.000202396506f, 0.00215876126f, -0.00100364536f}, Expect::kept, {}},
    {"robot cylinder stepped 2.4e-4 nearly along its axis beside the origin", Cylinder::from_dir({-0.120716512f, 0.274306446f, 0.167720377f}, {-0.00481075421f, -0.366319925f, -0.0603560731f}, 0.0411840826f), {-3.12336761e-06f, -0.00023558164f, -3.89445922e-05f}, Expect::kept, {}},
    {"robot cylinder stepped 4.8e-3 nearly back along its axis", Cylinder::from_dir({0.976293325f, 1.13756382f, 0.136393681f}, {0.511538208f, 0.0767863318f, -0.434718788f}, 0.193990529f), {-0.00360403978f, -0.000542211987f, 0.0030628778f}, Expect::kept, {}},
    {"robot cylinder stepped 3e-4 nearly back along its axis", Cylinder::from_dir({-0.271531105f, -0.934697151f, -0.698645532f}, {0.157928303f, -0.0541959032f, -0.218474537f}, 0.161366642f), {-0.000146518913f, 5.1093768e-05f, 0.000203385353f}, Expect::kept, {}},
    {"robot cylinder stepped 1.1e-4 nearly along its axis", Cylinder::from_dir({0.896495938f, -0.468302041f, 0.234316975f}, {-0.922702849f, 0.365829945f, 0.0161927082f}, 0.194774374f), {-0.00010109842f, 4.01991128e-05f, 1.8253902e-06f}, Expect::kept, {}},
    // The moved start ball grazes the origin, where it strays by 1.2 allowances: the stray near the
    // corners off the written line is weighed there.
    {"capsule moved 0.1 along its axis, its moved start ball grazing the origin", Capsule::from_dir({-0.1f, 0.1f, 0}, {1, 0, 0}, 0.1f), {0.1f, -1.24e-7f, 0}, Expect::mended, D3{0, -1.24e-7, 0}},
    // Points that stray, weighed where they lie: beside the origin's line by how far along it and
    // square to the triangle they lie, and by which way they face.
    {"wide capsule beside the origin moved 1.5e-6 mostly across its axis", Capsule::from_dir({0x1.147e5ep-3f, 0x1.107274p+0f, 0x1.bc4306p+0f}, {0x1.107198p+0f, 0x1.247654p-1f, 0x1.eb068cp-1f}, 0x1.ee0beep+0f), {-0x1.046a22p-20f, 0x1.004f22p-20f, 0x1.2ae892p-21f}, Expect::kept, {}},
    {"wide capsule beside the origin moved 6e-6 mostly across its axis", Capsule::from_dir({0x1.147e5ep-3f, 0x1.107274p+0f, 0x1.bc4306p+0f}, {0x1.107198p+0f, 0x1.247654p-1f, 0x1.eb068cp-1f}, 0x1.ee0beep+0f), {-0x1.046a22p-18f, 0x1.004f22p-18f, 0x1.2ae892p-19f}, Expect::mended, D3{2.48822781, 0.367884439, 2.0190398}},
    {"short wide capsule beside the origin moved 6e-7", Capsule::from_dir({0.68198663f, 1.12978673f, -1.30819857f}, {-0.000397751806f, 0.00118178746f, -0.000238976179f}, 1.45991385f), {-6.68272619e-08f, 3.12167685e-07f, -5.2889385e-07f}, Expect::kept, {}},
    {"thin cylinder beside the origin moved 1e-8", Cylinder::from_dir({0.0091402242f, 0.0617449097f, 0.0554032139f}, {-0.0397229865f, -0.11028488f, -0.128396645f}, 0.00920172222f), {-4.31098313e-09f, -7.45067918e-09f, 6.99534075e-09f}, Expect::kept, {}},
    {"wide short capsule 0.6 from the origin moved 1.3e-6 across", Capsule::from_dir({0.552976787f, 1.97972476f, 1.47524989f}, {-0.000352802017f, 0.00169910223f, -1.80782572e-05f}, 1.92746973f), {-5.93200696e-07f, -9.5891437e-07f, -5.79811683e-07f}, Expect::kept, {}},
    {"capsule holding the origin 0.06 inside its side moved 3e-7 across", Capsule::from_dir({0.581814229f, 0.41085878f, -0.530678093f}, {-0.523829699f, -0.286773533f, -0.554068625f}, 0.937499106f), {-9.93658773e-08f, 5.35764038e-08f, -2.66114711e-07f}, Expect::kept, {}},
    {"capsule moved along its axis to a length whose square overflows", Capsule::from_dir({0, 0, 0}, {1e19f, 0, 0}, 1), {1e19f, 0, 0}, Expect::mended, D3{1.5e19, 0, 0}},
    {"long capsule near the origin moved 1e-19 across", Capsule::from_points({-41.553f, 0.00729f, -0.01507f}, {38.1999f, 0.00729f, -0.01507f}, 0.18723f), {1.8e-20f, 3.7e-20f, 6.5e-20f}, Expect::kept, {}},
    // A cylinder read as a ball, moved below the rounding of its place, or beyond it.
    {"zero-length cylinder 1000 away moved 1e-6", Cylinder::from_dir({1000, 0, 0}, {0, 0, 0}, 0.5f), {1e-6f, 0, 0}, Expect::kept, {}},
    {"zero-length cylinder at the origin moved 1e-6", Cylinder::from_dir({0, 0, 0}, {0, 0, 0}, 0.5f), {1e-6f, 0, 0}, Expect::mended, D3{0.5 + 1e-6, 0, 0}},
    // (2r)^2 overflows: the cylinder lengthened by its radius is read as a ball, and stays one.
    {"huge ball-like cylinder", Cylinder::from_dir({0, 0, 0}, {1e-4f, 0, 0}, 1e30f), {0.28f, 0, 0}, Expect::other, D3{-5e29, 0, 0}},
    // A hull's path edges, read as balls at their starts where t is too short to read.
    {"thin capsule moved across by twice its radius", Capsule::from_dir({0, 0, 0}, {1, 0, 0}, 1e-4f), {0, 2e-4f, 0}, Expect::other, D3{-1e-4, 1e-4, 0}},
    {"wide capsule moved 1e20 across, its paths' squared length overflowing", Capsule::from_dir({0, 0, 0}, {1, 0, 0}, 1e15f), {0, 1e20f, 0}, Expect::other, D3{-1e15, 5e19, 0}},
    {"short cylinder moved across", Cylinder::from_dir({0, 0, 0}, {0, 1e-4f, 0}, 1e-5f), {1e-4f, 0, 0}, Expect::other, D3{2.5e-5, -1e-5, 0}},
    // The ball on its way strays from those at both places only in a band, weighed where the band lies.
    {"link holding the origin stepped 6e-5 across", Capsule::from_dir({0.0110523487f, -0.0289230626f, 0.00618881453f}, {-0.102420911f, 0.231007695f, -0.0445717424f}, 0.033148706f), {3.96394207e-05f, 4.81397037e-05f, -2.25970302e-06f}, Expect::kept, {}},
    {"cylinder link around the origin stepped 9e-5 across", Cylinder::from_dir({-0.0396856964f, -0.03926301f, -0.0235539544f}, {0.0996164754f, 0.0985792354f, 0.0591176562f}, 0.0601888485f), {4.1169119e-06f, -6.04545749e-05f, -6.90765009e-05f}, Expect::kept, {}},
    // An extended segment strays at its ends; one read as a point strays by the whole move.
    {"segment, its ends 1e-9 off", LineSegment{{0, -1, 0}, {0, 1, 0}}, {1e-9f, 1e-3f, 0}, Expect::kept, {}},
    {"segment, its ends 4e-6 off", LineSegment{{0, -1, 0}, {0, 1, 0}}, {4e-6f, 1e-3f, 0}, Expect::mended, D3{0, 1, 0}},
    {"point-like segment moved 1e-7", LineSegment{{1, 2, 3}, {1, 2, 3}}, {1e-7f, 0, 0}, Expect::kept, {}},
    {"point-like segment moved 1e-4", LineSegment{{1, 2, 3}, {1, 2, 3}}, {1e-4f, 0, 0}, Expect::mended, D3{1.0001, 2, 3}},
    {"short segment moved along itself", LineSegment{{0, 0, 0}, {1e-4f, 0, 0}}, {1e-4f, 0, 0}, Expect::mended, D3{2e-4, 0, 0}},
    // Its end 0.03 from the origin, where the allowance is 2.7e-8: the written end rounds 2.2e-8 off
    // the exact one, towards the corner that lies off the diagonal, so that the written axis strays
    // less than the diagonal would (at most 0.74 of the allowance).
    {"segment ending 0.03 from the origin, its written end rounding towards its corner", LineSegment{{0.87991184f, -0.230965272f, -0.162945122f}, {-0.011069715f, 0.0268753916f, 0.0104555637f}}, {-0.00110014493f, 0.00031834378f, 0.00021410099f}, Expect::kept, {}},
    // Past the origin, the written axis turns by its end's rounding; where the move is no longer than
    // that rounding, or its ends lie far from the place nearest the origin, only the exact axis taken
    // piece by piece sees it hold (0.73 and 0.70 of the allowance there).
    {"segment moved 2e-8 past the origin, by less than its end's rounding", LineSegment{{-0.0228673499f, 1.03055835f, 0.353556991f}, {0.0252106544f, -0.37376821f, -0.145181328f}}, {-6.5670358e-10f, 5.16574117e-09f, 2.24136638e-08f}, Expect::kept, {}},
    {"segment moved 3e-3 along itself, 9e-5 from the origin", LineSegment{{0.11928089f, 0.0204688851f, -0.0434706993f}, {-1.21307135f, -0.207106352f, 0.44197771f}}, {0.00266997656f, 0.000456047244f, -0.000972817943f}, Expect::kept, {}},
    // Moved back, a ray starts at its rounded moved origin, which lands nearer the first ray than
    // the exact one: the first strays by 1.08e-8, not the 1.49e-8 of the move across it (the
    // allowance there is 1.42e-8).
    {"ray moved back 1.7e-8, its origin rounding towards where it was", Ray{{0.0396666266f, 0.0675264522f, -0.0699587539f}, {-0.484230101f, -1.07899213f, 0.794000685f}}, {1.24660247e-08f, -3.34919092e-09f, -1.06075149e-08f}, Expect::kept, {}},
    // Moved back along itself past the origin, 6.5e-6 from it: the move across it holds there.
    {"ray moved back 0.11 along itself, 6.5e-6 from the origin", Ray{{0.450503856f, -0.467255235f, -0.728280485f}, {-0.626201808f, 0.649497986f, 1.01231575f}}, {0.0500884764f, -0.0519520268f, -0.0809729472f}, Expect::kept, {}},
    // A line strays by the part of t across it, at the moved line; a short one is its origin.
    {"short line 100 away moved 1e-6 across", Line{{100, 0, 0}, {1e-4f, 0, 0}}, {0, 1e-6f, 0}, Expect::kept, {}},
    {"short line at the origin moved 1e-6 across", Line{{0, 0, 0}, {1e-4f, 0, 0}}, {0, 1e-6f, 0}, Expect::mended, D3{0, 1e-6, 0}},
    {"line 5 away moved 1e-6 across", Line{{0, 5, 0}, {1, 0, 0}}, {1, 1e-6f, 0}, Expect::kept, {}},
    // (Within the rounding the single-precision bound keeps back: measured in double.)
    {"line 5 away moved 5.1e-6 across", Line{{0, 5, 0}, {1, 0, 0}}, {1, 5.1e-6f, 0}, Expect::kept, {}},
    {"line through the origin moved 3e-6 across", Line{{0, 0, 0}, {1, 0, 0}}, {1, 3e-6f, 0}, Expect::mended, D3{0, 3e-6, 0}},
    {"ray 5 away moved back", Ray{{0, 5, 0}, {1, 0, 0}}, {-1, 1e-6f, 0}, Expect::kept, {}},
    {"ray from the origin moved back", Ray{{0, 0, 0}, {1, 0, 0}}, {-1, 3e-6f, 0}, Expect::mended, D3{0, 0, 0}},
    // A box extends along the first axis the written test takes only where that axis holds it.
    {"unit box moved along x, 2e-7 across", cube({0, 0, 0}, 1), {1, 4e-7f, 0}, Expect::kept, {}},
    {"unit box moved along x, 4e-6 across", cube({0, 0, 0}, 1), {1, 8e-6f, 0}, Expect::mended, D3{0, -1, 0}},
    // A box's points lie as far from the origin as all its faces together say.
    {"box 5 above the origin moved along x, 8e-6 across", cube({0, 0, 5}, 1), {1, 8e-6f, 0}, Expect::kept, {}},
    {"small box moved 5e-6 along y", cube({0, 0, 0}, 0.01f), {0, 5e-6f, 0}, Expect::mended, D3{0, 0.01 + 5e-6, 0}},
    // A polygon keeps its plane where the move off it holds there.
    {"polygon 10 away lifted 9e-7", flat({0, 0, 10}, {{0, 0}, {0.01f, 0}, {0, 0.01f}}), {0.001f, 0, 9e-7f}, Expect::kept, {}},
    {"polygon at the origin lifted 9e-7", flat({0, 0, 0}, {{0, 0}, {0.01f, 0}, {0, 0.01f}}), {0.001f, 0, 9e-7f}, Expect::mended, D3{0.001, 0, 9e-7}},
    // Near-duplicate plane points are one point only within the rounding of their place.
    {"micro-polygon 100 away moved 5e-8", flat({0, 0, 100}, {{0, 0}, {1e-6f, 0}, {0, 1e-6f}}), {5e-8f, 0, 0}, Expect::kept, {}},
    // Each corner and its moved copy, 2.6e-7 apart at coordinates of 2.6, both kept: the stored normal
    // of the short edge between them tilts, and its line cuts a sliver 0.014 deep off the next corner.
    {"polygon 400 away moved 5e-7 mostly off its plane", ConvexPolygon::make({-349.584839f, 190.470703f, 11.3127728f}, {0.587885261f, 0.528134704f, 0.612751722f}, {{-0.65063113f, -2.60235f}, {0.995407224f, -0.913655221f}, {-0.39899978f, 2.73619175f}, {-0.569918811f, 1.17358053f}}), {2.81288123e-07f, 1.43724577e-07f, 4.37048072e-07f}, Expect::mended, D3{-349.958444, 189.697747, 12.337432}},
    // Large polygons moved in their plane whose points round at their own size, far beyond the
    // allowance near the origin: what they lose lies as far off as the origin lies beyond an edge
    // (the frame origin outside the outline), and an edge stored as a line from its vertices lies
    // off the exact edge by their rounding, for the moved polygon as for any other.
    {"polygon 3000 across, the origin 900 beyond an edge, moved 7 in its plane", ConvexPolygon::make({-0.010663521476089954f, 0.012838042341172695f, 0.0033580211456865072f}, {0, 0, 1}, {{-2448.5498046875f, 927.3770751953125f}, {-2733.275146484375f, 707.8209838867188f}, {-2216.390625f, -1868.63037109375f}, {731.2653198242188f, -1822.7884521484375f}}), {0, 7.211226463317871f, 0}, Expect::kept, {}},
    {"polygon 400 across beside the origin moved 5e-3 in its plane", ConvexPolygon::make({-0.268654346f, 0.0959792808f, -0.311088651f}, {-0.622192562f, -0.602412224f, -0.49997595f}, {{-327.081696f, 127.474953f}, {187.931946f, -224.303177f}, {299.002991f, -265.586975f}, {-23.7275295f, -27.8436279f}}), {-0.00319719315f, 0.00413964875f, -0.00100905937f}, Expect::kept, {}},
    {"polygon 14000 across, 500 away, moved 0.05 in its plane", ConvexPolygon::make({383.772522f, 194.640167f, -267.470245f}, {-0.608078718f, 0.308648616f, -0.731420755f}, {{-8321.4375f, 11658.8418f}, {1572.49756f, -11646.3545f}, {5014.8623f, -11495.8867f}, {9161.02246f, -11018.085f}}), {-0.0359182954f, -0.019654898f, 0.0215671845f}, Expect::kept, {}},
    {"micro-polygon at the origin moved 5e-8", flat({0, 0, 0}, {{0, 0}, {1e-6f, 0}, {0, 1e-6f}}), {5e-8f, 0, 0}, Expect::mended, D3{-1e-6, 0, 0}},
    // (A merged point farther out than every point kept lies beyond the polygon's bounding radius.)
    {"micro-polygon at the origin moved 5e-8 outwards", flat({0, 0, 0}, {{0, 0}, {1e-6f, 0}, {0, 1e-6f}}), {-5e-8f, 0, 0}, Expect::mended, D3{-1.05e-6, 0, 0}},
    {"micro-polygon 0.01 away moved 5e-8 outwards", flat({0, 0.01f, 0}, {{0, 0}, {1e-6f, 0}, {0, 1e-6f}}), {-5e-8f, 0, 0}, Expect::mended, D3{-1.05e-6, 0.01, 0}},
};
// clang-format on

class StretchGuard : public ::testing::TestWithParam<Case> {};

std::string describe(const Miss &m) {
    std::ostringstream o;
    o.precision(9);
    o << "the point (" << m.x.x << ", " << m.x.y << ", " << m.x.z << ") at s = " << m.s << " is missed by " << m.by
      << " allowances";
    return o.str();
}

TEST_P(StretchGuard, KeepsWhatHoldsAndMendsWhatDoesNot) {
    const Case &c = GetParam();
    const std::vector<Piece> ps = pieces(c.shape, c.t);
    const auto miss = worst_miss(c.shape, c.t, ps);
    EXPECT_FALSE(miss) << describe(*miss);
    const bool polygon = std::holds_alternative<ConvexPolygon>(c.shape);
    if (c.expect != Expect::other) {
        const std::optional<Written> w = written(c.shape, c.t);
        ASSERT_TRUE(w) << "the written formula takes the hull";
        if (c.expect == Expect::kept) EXPECT_TRUE(returned_as_written(ps, w)) << "not the written result";
        else EXPECT_FALSE(returned_as_written(ps, w)) << "still the written result";
    }
    if (c.lost) {
        // The written result lost it; the mend holds it, as the pair tests measure without rounding.
        EXPECT_TRUE(held(ps, *c.lost, allowance(*c.lost, c.t), false));
        if (!polygon && c.expect == Expect::mended) {
            const std::vector<Piece> w = as_pieces(*written(c.shape, c.t));
            EXPECT_FALSE(held(w, *c.lost, allowance(*c.lost, c.t), false)) << "the written result holds it";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StretchGuard, ::testing::ValuesIn(CASES));

// Where the written parallel test keeps one capsule or cylinder and it strays, the mend is one piece
// of that kind, grown by what it loses: the rows above whose stray is small beside the piece.
TEST(StretchGuardMend, OneWrittenPieceStaysOnePieceOfItsKind) {
    for (const Case &c : CASES) {
        if (c.expect != Expect::mended ||
            !(std::holds_alternative<Capsule>(c.shape) || std::holds_alternative<Cylinder>(c.shape)))
            continue;
        const std::optional<Written> w = written(c.shape, c.t);
        ASSERT_TRUE(w) << c.what;
        const std::vector<Piece> ps = pieces(c.shape, c.t), want = as_pieces(*w);
        if (want.size() != 1) continue;
        ASSERT_EQ(ps.size(), 1u) << c.what;
        EXPECT_EQ(ps[0].index(), want[0].index()) << c.what;
    }
}

// A link stepped across its axis by less than the pair tests read of an axis: its path edges are
// the balls at their starts, and the ball on its way strays from the balls at both places by a
// sliver far below the allowance, so the hull keeps them and reaches no further than the path.
TEST(StretchGuardHull, PathEdgesReadAsBallsStayWhereTheyHold) {
    const Capsule link = Capsule::from_points({0.3f, 0.1f, 0.2f}, {0.6f, 0.1f, 0.2f}, 0.05f);
    const Vec3 t{0, 1e-4f, 0};
    const auto hull = std::get<brisel::AxialHull>(brisel::stretch(link, t));
    const Vec3 p1 = link.p1, p2 = link.p1 + link.dir;
    EXPECT_EQ(bits_of(Piece{hull.edges[2]}), bits_of(Piece{Capsule::from_dir(p1, (p1 + t) - p1, link.radius)}));
    EXPECT_EQ(bits_of(Piece{hull.edges[3]}), bits_of(Piece{Capsule::from_dir(p2, (p2 + t) - p2, link.radius)}));
    std::vector<Piece> ps;
    add_pieces(ps, hull);
    EXPECT_FALSE(held(ps, D3{0.24998, 0.10005, 0.2}, 0, false)) << "reaches past the moved link";
    EXPECT_FALSE(worst_miss(Swept{link}, t, ps));
}

// The path edges' guard from both sides: bisect a link's step across to where its path edges turn
// from the written balls to the mend. Just before, every point of the balls on their way lies within
// the allowance of the written pieces; just after, some point strays by more than half of it.
TEST(StretchGuardHull, PathEdgesTurnWhereTheBallOnItsWayStrays) {
    const Capsule link = Capsule::from_points({0.3f, 0.1f, 0.2f}, {0.6f, 0.1f, 0.2f}, 0.02f);
    const Vec3 p1 = link.p1, p2 = link.p1 + link.dir;
    const auto move = [](float y) { return Vec3{0, y, 0}; };
    const auto written_hull = [&](float y) {
        auto h = std::get<brisel::AxialHull>(brisel::stretch(link, move(y)));
        h.edges[2] = Capsule::from_dir(p1, (p1 + move(y)) - p1, link.radius);
        h.edges[3] = Capsule::from_dir(p2, (p2 + move(y)) - p2, link.radius);
        return h;
    };
    const auto as_written = [&](float y) {
        const auto h = std::get<brisel::AxialHull>(brisel::stretch(link, move(y)));
        return bits_of(Piece{h.edges[2]}) == bits_of(Piece{written_hull(y).edges[2]});
    };
    // The share of the allowance that the worst point of the balls on their way needs to reach a piece.
    const auto worst_share = [&](float y) {
        std::vector<Piece> ps;
        add_pieces(ps, written_hull(y));
        double worst = 0;
        for (const Vec3 end : {p1, p2})
            for (double s : {0.25, 0.5, 0.75})
                for (const D3 &u : dense::directions()) {
                    const D3 x = widen(end) + widen(move(y)) * s + u * double(link.radius);
                    const double allow = allowance(x, move(y));
                    double lo = 0, hi = 2;
                    if (held(ps, x, hi * allow, false))
                        for (int k = 0; k < 20; ++k)
                            (held(ps, x, (lo + hi) / 2 * allow, false) ? hi : lo) = (lo + hi) / 2;
                    worst = std::max(worst, hi);
                }
        return worst;
    };
    std::int64_t kept = float_order(1e-4f), changed = float_order(3e-4f);
    ASSERT_TRUE(as_written(order_float(kept)));
    ASSERT_FALSE(as_written(order_float(changed)));
    while (changed - kept > 1) {
        const std::int64_t mid = kept + (changed - kept) / 2;
        (as_written(order_float(mid)) ? kept : changed) = mid;
    }
    std::cout << "path edges turn at " << order_float(kept) << ": " << worst_share(order_float(kept)) << " and "
              << worst_share(order_float(changed)) << " of the allowance\n";
    EXPECT_LE(worst_share(order_float(kept)), 1.0) << order_float(kept);
    EXPECT_GT(worst_share(order_float(changed)), 0.5) << order_float(changed);
}

// A scene's bare point sweeps as a segment from it to itself: the segment p -> p + t, or where the
// pair tests would read that as a point, a thin parallelogram around the path.
TEST(StretchGuardScene, PointsMovedFurtherThanASegmentCanReadHoldTheirPath) {
    brisel::Collider<brisel::Pointcloud> s;
    s.points.push(brisel::Point{1, 2, 3});
    s.rebuild_kind_mask();
    auto far = brisel::try_stretch(s, {1e-4f, 0, 0});
    ASSERT_TRUE(far);
    const auto scene = brisel::with_pointclouds<brisel::Pointcloud>(brisel::Collider<brisel::NoPcl>(*far));
    EXPECT_TRUE(brisel::query_collider(Sphere{{1.0001f, 2, 3}, 1e-6f}, scene));
    EXPECT_TRUE(brisel::query_collider(Sphere{{1.00005f, 2, 3}, 1e-6f}, scene));
    EXPECT_EQ(far->kind_mask, 0x10);
    // Moved within the rounding of its place, it stays the written segment.
    const auto near = brisel::try_stretch(s, {1e-7f, 0, 0});
    ASSERT_TRUE(near);
    EXPECT_EQ(near->kind_mask, 0x400);
    EXPECT_EQ(near->segments.items.at(0).end.x, 1.0f + 1e-7f);
}

}  // namespace
