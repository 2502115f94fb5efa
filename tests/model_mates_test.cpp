// Pairing half-edges into mates.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "orinlink/orlk.h"
#include "tests/support/model_builder.h"

namespace {

using Mates = std::map<const _tagEdge*, const _tagEdge*>;

Mates mates_of(const _tagShell* shell) {
    Mates result;
    for (_tagEdge* e : half_edges(shell)) result[e] = e->mate;
    return result;
}

// Points a, b, c, d, e with indexes 0 to 4.
void add_points(ModelBuilder& b) {
    const double xy[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, -1}, {1, 1}};
    for (const auto& p : xy) b.point(p[0], p[1], 0);
}

TEST(Mates, TwoTrianglesSharingAnEdgePairOnlyThatEdge) {
    ModelBuilder b;
    add_points(b);
    _tagFace* abc = b.face({0, 1, 2});
    _tagFace* bad = b.face({1, 0, 3});
    b.o.OLAddMate(b.shell);

    _tagEdge* ab = corner_at(abc, 0);
    _tagEdge* ba = corner_at(bad, 1);
    EXPECT_EQ(ab->mate, ba);
    EXPECT_EQ(ba->mate, ab);
    int paired = 0;
    for (_tagEdge* e : half_edges(b.shell)) paired += e->mate != nullptr;
    EXPECT_EQ(paired, 2);
}

TEST(Mates, CallingOLAddMateAgainChangesNothing) {
    ModelBuilder b;
    add_points(b);
    b.face({0, 1, 2});
    b.face({1, 0, 3});
    b.face({2, 1, 4});
    b.o.OLAddMate(b.shell);
    const Mates first = mates_of(b.shell);
    b.o.OLAddMate(b.shell);
    EXPECT_EQ(mates_of(b.shell), first);
}

TEST(Mates, MoreThanTwoHalfEdgesOnOneEdgePairInVisitingOrder) {
    ModelBuilder b;
    add_points(b);
    _tagFace* abc = b.face({0, 1, 2});
    _tagFace* bad = b.face({1, 0, 3});
    _tagFace* bae = b.face({1, 0, 4});  // the head: visited first
    b.o.OLAddMate(b.shell);

    EXPECT_EQ(corner_at(bae, 1)->mate, corner_at(abc, 0));
    EXPECT_EQ(corner_at(abc, 0)->mate, corner_at(bae, 1));
    EXPECT_EQ(corner_at(bad, 1)->mate, nullptr);

    // Searching again for a paired half-edge pairs it anew; its former mate keeps naming it.
    b.o.OLSearchMate(b.shell, corner_at(abc, 0));
    EXPECT_EQ(corner_at(abc, 0)->mate, corner_at(bad, 1));
    EXPECT_EQ(corner_at(bad, 1)->mate, corner_at(abc, 0));
    EXPECT_EQ(corner_at(bae, 1)->mate, corner_at(abc, 0));
}

TEST(Mates, FacesOfOtherGroupsPairToo) {
    ModelBuilder b;
    add_points(b);
    _tagFace* abc = b.face({0, 1, 2});
    _tagFace* bad = b.face(b.addGroup(b.shell), {1, 0, 3});
    b.o.OLAddMate(b.shell);
    EXPECT_EQ(corner_at(abc, 0)->mate, corner_at(bad, 1));
}

TEST(Mates, DegenerateFacesNeverPairWithThemselvesOrWithoutAnEdge) {
    ModelBuilder b;
    add_points(b);
    _tagFace* one = b.face({0});
    _tagFace* repeated = b.face({0, 0, 1});  // a half-edge from point 0 to point 0
    _tagFace* two = b.face({1, 0});
    b.o.OLAddMate(b.shell);
    EXPECT_EQ(one->edges->mate, nullptr);
    for (_tagEdge* e : half_edges(b.shell)) EXPECT_NE(e->mate, e);
    // The ring of two runs 1 to 0 and back: its halves, visited first, pair with each other.
    EXPECT_EQ(corner_at(two, 0)->mate, corner_at(two, 1));
    // The repeated face pairs within itself too; its half-edge from 0 to 0 stays alone.
    EXPECT_EQ(corner_at(repeated, 0)->next->point->index, 0);
    EXPECT_EQ(corner_at(repeated, 0)->mate, nullptr);
    EXPECT_EQ(corner_at(repeated, 1)->mate, corner_at(repeated, 0)->next);
}

TEST(Mates, NullArgumentsDoNothing) {
    ModelBuilder b;
    add_points(b);
    _tagFace* f = b.face({0, 1, 2});
    b.o.OLSearchMate(nullptr, f->edges);
    b.o.OLSearchMate(b.shell, nullptr);
    b.o.OLAddMate(nullptr);
    EXPECT_EQ(f->edges->mate, nullptr);
}

}  // namespace
