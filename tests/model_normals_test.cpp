// Face normals and corner normals.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "orinlink/orlk.h"
#include "tests/support/model_builder.h"

namespace {

struct Vec {
    double x, y, z;
};

Vec vec(const _tagPoint* p) { return {p->x, p->y, p->z}; }

Vec unit(Vec v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

void expect_near(const Vec& actual, const Vec& expected, double tolerance,
                 const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

void expect_unit(const _tagPoint* n, const std::string& what) {
    ASSERT_NE(n, nullptr) << what;
    ASSERT_TRUE(std::isfinite(n->x) && std::isfinite(n->y) && std::isfinite(n->z)) << what;
    EXPECT_NEAR(n->x * n->x + n->y * n->y + n->z * n->z, 1.0, 1e-12) << what;
}

void normals(ModelBuilder& b) {
    b.o.OLModelNormal(b.model);
    b.o.OLModelVertexNormal(b.model);
}

TEST(FaceNormals, TheUnitTriangleBothWaysRound) {
    const struct {
        std::string line;
        Vec expected;
    } cases[] = {
        // The zero replacement tilts an axis-aligned face by about a millionth.
        {"ix=\"0 1 2\"", {0.000001, 0.0, 1.0}},
        {"ix=\"2 1 0\"", {-0.000001, 0.0, -1.0}},
    };
    for (const auto& c : cases) {
        ModelBuilder b;
        b.point(0, 0, 0);
        b.point(1, 0, 0);
        b.point(0, 1, 0);
        _tagFace* f = b.faceLine(c.line);
        std::unique_ptr<_tagPoint> n(b.o.OLNormal(f));
        expect_unit(n.get(), c.line);
        expect_near(vec(n.get()), c.expected, 1e-9, c.line);
        EXPECT_EQ(n->y, 0.0) << c.line;
        EXPECT_NE(n->x, 0.0) << c.line;
    }
}

TEST(FaceNormals, OnlyTheLastTwoAndTheFirstCornerCount) {
    ModelBuilder b;
    const double xyz[][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 5}, {2, 3, 1}};
    for (const auto& p : xyz) b.point(p[0], p[1], p[2]);
    // A = point 2, B = point 0 (the last), C = point 1 (the first).
    _tagFace* f = b.face({1, 4, 3, 2, 0});
    std::unique_ptr<_tagPoint> n(b.o.OLNormal(f));
    // a = B - A = (-1, -1, 0) with z nudged, b = C - A = (0, -1, 0) with x and z nudged.
    const Vec a{-1, -1, 0.000001}, c{0.000001, -1, 0.000001};
    const Vec expected =
        unit({a.y * c.z - a.z * c.y, a.z * c.x - a.x * c.z, a.x * c.y - a.y * c.x});
    expect_near(vec(n.get()), expected, 1e-15, "pentagon");
}

// The face of three corners, normal from OLNormal.
Vec normal_of(const Vec& p0, const Vec& p1, const Vec& p2) {
    ModelBuilder b;
    for (const Vec& p : {p0, p1, p2}) b.point(p.x, p.y, p.z);
    std::unique_ptr<_tagPoint> n(b.o.OLNormal(b.faceLine("ix=\"0 1 2\"")));
    return vec(n.get());
}

Vec times(const Vec& v, double s) { return {v.x * s, v.y * s, v.z * s}; }

// A face far from unit scale, or with one edge far longer than the other, gets its true unit
// normal: the one of its unit-scale copy (to rounding), never the fallback (0, 0, 1).
TEST(FaceNormals, FacesAtEveryScaleGetTheirTrueNormal) {
    // A leaning triangle: no edge component is zero, so no nudge plays a part.
    const Vec p0{1, 2, 3}, p1{4, -1, 2}, p2{-2, 5, 7};
    const Vec expected = normal_of(p0, p1, p2);
    ASSERT_GT(std::fabs(expected.x), 0.1);
    const double scales[] = {1e78, 1e-160, 0x1p300, 0x1p-300, 1e300, 1e-300, 1e-5, 3e-4};
    for (const double s : scales) {
        const std::string what = "scale " + std::to_string(std::log10(s));
        expect_near(normal_of(times(p0, s), times(p1, s), times(p2, s)), expected, 1e-12, what);
    }
    // Powers of two scale exactly, so the normal is the same to the bit.
    const Vec exact = normal_of(times(p0, 0x1p300), times(p1, 0x1p300), times(p2, 0x1p300));
    EXPECT_EQ(exact.x, expected.x);
    EXPECT_EQ(exact.y, expected.y);
    EXPECT_EQ(exact.z, expected.z);

    // The axis-aligned triangle keeps a tilt of about a millionth of its edges at every scale.
    for (const double s : {1e78, 1e-160, 1e-300}) {
        const Vec n = normal_of({0, 0, 0}, {s, 0, 0}, {0, s, 0});
        const std::string what = "axis-aligned triangle at " + std::to_string(std::log10(s));
        expect_near(n, {0, 0, 1}, 1e-6, what);
        EXPECT_GT(n.x, 0.0) << what;
        EXPECT_EQ(n.y, 0.0) << what;
    }

    // Mixed: with corners A (second), B (third) and C (first), the edge B - A at 1e-150 and
    // C - A at 1e150; then components of 1e300 and 1 in one edge vector.
    const Vec tiny{1e-150, -1e-150, 2e-150}, huge{1e150, 2e150, 3e150};
    const Vec u = times(tiny, 1e150), v = times(huge, 1e-150);
    const Vec unitScale =
        unit({u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x});
    expect_near(normal_of(huge, {0, 0, 0}, tiny), unitScale, 1e-12, "edges at 1e-150 and 1e150");
    expect_near(normal_of({1, 1e300, 1}, {0, 0, 0}, {1e300, 1, 0}), {0, 0, 1}, 1e-5,
                "components of 1e300 and 1");

    // Corners so far apart that their differences leave the double range.
    const double m = 1.5e308;
    const Vec distant = normal_of({-m, -m, 0}, {m, -m, 1}, {-m, m, 2});
    expect_near(distant, {0, 0, 1}, 1e-9, "differences beyond the double range");
}

// Faces at an ordinary scale get the plain cross product of the nudged edge vectors, to the bit.
TEST(FaceNormals, OrdinaryFacesKeepThePlainCrossProductToTheBit) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    auto nudged = [](double c) { return c == 0.0 ? 0.000001 : c; };
    for (int i = 0; i < 3000; ++i) {
        const double s = std::pow(10.0, static_cast<int>(random() % 50) - 2);  // 0.01 to 1e47
        Vec p[3];
        for (Vec& q : p) {
            q = {coordinate(random) * s, coordinate(random) * s, coordinate(random) * s};
            if (random() % 4 == 0) q.z = 0.0;  // faces with zero components nudge them
        }
        const Vec a = p[1], b = p[2], c = p[0];  // A, B, C of ix="0 1 2"
        const Vec u{nudged(b.x - a.x), nudged(b.y - a.y), nudged(b.z - a.z)};
        const Vec v{nudged(c.x - a.x), nudged(c.y - a.y), nudged(c.z - a.z)};
        const Vec n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        const Vec got = normal_of(p[0], p[1], p[2]);
        ASSERT_EQ(got.x, n.x / length) << i;
        ASSERT_EQ(got.y, n.y / length) << i;
        ASSERT_EQ(got.z, n.z / length) << i;
    }
}

TEST(FaceNormals, DegenerateFacesGetAFiniteUnitNormal) {
    const struct {
        const char* what;
        std::vector<Vec> points;
        bool up;  // the normal is exactly (0, 0, 1)
    } cases[] = {
        {"one corner", {{1, 2, 3}}, true},
        {"two corners", {{1, 2, 3}, {4, 5, 7}}, true},
        {"collinear without zero components", {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, true},
        {"one point thrice", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, true},
        {"collinear along an axis", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false},
        {"collinear at 1e200", {{0, 0, 0}, {2e200, 2e200, 2e200}, {1e200, 1e200, 1e200}}, true},
        {"not a number", {{0, 0, 0}, {NAN, 0, 0}, {0, 1, 0}}, true},
    };
    for (const auto& c : cases) {
        ModelBuilder b;
        std::string line = "ix=\"";
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            b.point(c.points[i].x, c.points[i].y, c.points[i].z);
            line += std::to_string(i) + (i + 1 < c.points.size() ? " " : "\"");
        }
        b.faceLine(line);
        b.o.OLAddMate(b.shell);
        normals(b);
        const _tagFace* f = b.group->faces;
        expect_unit(f->normal, c.what);
        if (c.up) expect_near(vec(f->normal), {0, 0, 1}, 0, c.what);
        for (_tagEdge* e : corners(f)) expect_unit(e->normal, c.what);
    }
}

// A closed cube of six quadrilaterals; point index = x + 2y + 4z.
TEST(CornerNormals, ClosedCubeCornersKeepTheirFaceNormal) {
    ModelBuilder b;
    for (int i = 0; i < 8; ++i) b.point(i & 1, (i >> 1) & 1, (i >> 2) & 1);
    const struct {
        std::initializer_list<int> corners;
        Vec outward;
    } faces[] = {
        {{0, 2, 3, 1}, {0, 0, -1}}, {{4, 5, 7, 6}, {0, 0, 1}},  {{0, 1, 5, 4}, {0, -1, 0}},
        {{2, 6, 7, 3}, {0, 1, 0}},  {{0, 4, 6, 2}, {-1, 0, 0}}, {{1, 3, 7, 5}, {1, 0, 0}},
    };
    std::vector<std::pair<_tagFace*, Vec>> built;
    for (const auto& f : faces) built.emplace_back(b.face(f.corners), f.outward);
    b.o.OLAddMate(b.shell);
    for (_tagEdge* e : half_edges(b.shell)) ASSERT_NE(e->mate, nullptr);
    normals(b);
    for (const auto& [face, outward] : built) {
        expect_near(vec(face->normal), outward, 1e-5, "face");
        for (_tagEdge* e : corners(face)) {
            expect_near(vec(e->normal), vec(face->normal), 1e-12, "corner");
        }
    }
}

// Two triangles on the edge from point 0 to point 1, the second turned about it by `degrees`.
struct Hinge {
    explicit Hinge(double degrees) {
        const double phi = degrees * 3.14159265358979 / 180.0;
        b.point(0, 0, 0);
        b.point(1, 0, 0);
        b.point(0.5, 1, 0);
        b.point(0.5, -std::cos(phi), std::sin(phi));
        flat = b.face({0, 1, 2});
        turned = b.face({1, 0, 3});
        b.o.OLAddMate(b.shell);
        normals(b);
    }
    ModelBuilder b;
    _tagFace* flat;
    _tagFace* turned;
};

TEST(CornerNormals, FacesWithin75DegreesAverageAcrossTheirSharedEdge) {
    const struct {
        double degrees;
        bool average;
    } cases[] = {{60, true}, {74, true}, {76, false}, {90, false}, {0, true}};
    for (const auto& c : cases) {
        Hinge h(c.degrees);
        const Vec nf = vec(h.flat->normal), nt = vec(h.turned->normal);
        const std::string what = std::to_string(c.degrees) + " degrees";
        EXPECT_NEAR(nf.x * nt.x + nf.y * nt.y + nf.z * nt.z,
                    std::cos(c.degrees * 3.14159265358979 / 180.0), 1e-5)
            << what;
        const Vec mean = c.average ? unit({nf.x + nt.x, nf.y + nt.y, nf.z + nt.z}) : nf;
        const Vec meanTurned = c.average ? mean : nt;
        // The corners whose half-edge runs along the shared edge see the other face.
        expect_near(vec(corner_at(h.flat, 0)->normal), mean, 1e-12, what + " flat at 0");
        expect_near(vec(corner_at(h.turned, 1)->normal), meanTurned, 1e-12, what + " turned at 1");
        // Corners that start a border half-edge keep their own face's normal.
        expect_near(vec(corner_at(h.flat, 1)->normal), nf, 1e-12, what + " flat at 1");
        expect_near(vec(corner_at(h.flat, 2)->normal), nf, 1e-12, what + " flat at 2");
        expect_near(vec(corner_at(h.turned, 0)->normal), nt, 1e-12, what + " turned at 0");
        expect_near(vec(corner_at(h.turned, 3)->normal), nt, 1e-12, what + " turned at 3");
    }
}

TEST(CornerNormals, AFlatGridKeepsItsFaceNormal) {
    ModelBuilder b;
    constexpr int kSide = 4;  // points per side: 3 by 3 quadrilaterals
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) b.point(x, y, 0);
    }
    for (int y = 0; y + 1 < kSide; ++y) {
        for (int x = 0; x + 1 < kSide; ++x) {
            const int p = y * kSide + x;
            b.face({p, p + 1, p + 1 + kSide, p + kSide});
        }
    }
    b.o.OLAddMate(b.shell);
    normals(b);
    int paired = 0;
    for (_tagEdge* e : half_edges(b.shell)) {
        paired += e->mate != nullptr;
        expect_near(vec(e->face->normal), {0, 0, 1}, 1e-5, "face");
        expect_near(vec(e->normal), vec(e->face->normal), 1e-12, "corner");
    }
    EXPECT_EQ(paired, 2 * 2 * 3 * 2);  // 12 inner edges, two halves each
}

TEST(CornerNormals, AFaceWithoutNormalGetsOneOnTheSpot) {
    ModelBuilder b;
    b.point(0, 0, 0);
    b.point(1, 0, 0);
    b.point(0, 1, 0);
    _tagFace* f = b.face({0, 1, 2});
    b.o.OLModelVertexNormal(b.model);
    expect_unit(f->normal, "face");
    for (_tagEdge* e : corners(f)) expect_near(vec(e->normal), vec(f->normal), 0, "corner");
    std::unique_ptr<_tagPoint> up(b.o.OLNormal(nullptr));
    expect_near(vec(up.get()), {0, 0, 1}, 0, "no face");
    b.o.OLModelNormal(nullptr);
    b.o.OLModelVertexNormal(nullptr);
}

// Mates that a program has set inconsistently can send a turn round a point into a loop that
// never comes back; every walk still ends.
TEST(MalformedMesh, WalksRoundAPointEnd) {
    ModelBuilder b;
    b.point(0, 0, 0);
    b.point(1, 0, 0);
    b.point(0, 1, 0);
    b.point(0, 0, 1);
    b.point(5, 5, 5);  // on no face
    _tagFace* f1 = b.face({0, 2, 1});
    b.face({0, 1, 3});
    b.face({1, 2, 3});
    b.face({0, 3, 2});
    b.o.OLAddMate(b.shell);
    // Turning round point 0 leads from its half-edge to 1 into its half-edge to 2, which now
    // leads to itself.
    corner_at(f1, 0)->mate = corner_at(f1, 1);
    char line[] = "ix=\"0 4\" WRnd=\"0.5\"";
    b.o.OLSetEdgeRoundingUp(b.shell, line);
    normals(b);
    for (_tagEdge* e : half_edges(b.shell)) {
        expect_unit(e->normal, "corner");
        EXPECT_EQ(e->rounding, 1.0f);
    }
}

}  // namespace
