// Building a model by hand: list links and numbering, half-edge rings, face lines, lookups, the
// chain of models and releasing a model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orinlink/orlk.h"
#include "tests/support/model_builder.h"

namespace {

// Indexes are read from the head along next, so a list whose newest record is the head comes out
// newest first.
template <class Record>
std::vector<int> indexes_from_head(Record* head) {
    std::vector<int> result;
    for (Record* r = head; r != nullptr; r = r->next) result.push_back(r->index);
    return result;
}

// prev and next agree along a whole list, and the head has no prev.
template <class Record>
void expect_linked(Record* head) {
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->prev, nullptr);
    for (Record* r = head; r->next != nullptr; r = r->next) EXPECT_EQ(r->next->prev, r);
}

// The builder starts with one shell, so two more give shells 2 1 0. Points, coordinates and faces
// are numbered per list, so the second shell's first point and the other group's first face are
// each 0.
TEST(ModelLists, NumberEachListFromZeroWithTheNewestAtTheHead) {
    ModelBuilder b;
    b.addShell();
    b.addShell();
    for (int i = 0; i < 3; ++i) b.point(i, 0, 0);
    for (int i = 0; i < 2; ++i) b.uv(i, 0);
    // The head is the newest shell, index 2, so its next is shell 1.
    _tagShell* second = b.model->shells->next;  // points of another shell count on their own
    b.point(second, 1, 1, 1);
    b.face({0, 1, 2});
    b.face({2, 1, 0});
    _tagFaces* other = b.addGroup(b.shell);
    b.face(other, {0, 1, 2});

    EXPECT_EQ(indexes_from_head(b.model->shells), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(indexes_from_head(b.shell->points), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(indexes_from_head(b.shell->uvs), (std::vector<int>{1, 0}));
    EXPECT_EQ(indexes_from_head(second->points), (std::vector<int>{0}));
    EXPECT_EQ(indexes_from_head(b.group->faces), (std::vector<int>{1, 0}));
    EXPECT_EQ(indexes_from_head(other->faces), (std::vector<int>{0}));
    expect_linked(b.model->shells);
    expect_linked(b.shell->points);
    expect_linked(b.shell->uvs);
    expect_linked(b.shell->faceGroups);
    expect_linked(b.group->faces);
}

// A new shell starts with notLattice 1 and userValue 0, and a new group with no texture or
// material.
TEST(ModelLists, NewRecordsStartWithTheirDocumentedFields) {
    ModelBuilder b;
    const _tagShell& s = *b.shell;
    EXPECT_EQ(s.notLattice, 1);
    EXPECT_EQ(s.model, b.model);
    EXPECT_EQ(s.userValue, 0);
    EXPECT_EQ(b.group->shell, b.shell);
    EXPECT_EQ(b.group->texture, nullptr);
    EXPECT_EQ(b.group->material, nullptr);

    // A new point has rounding 1 and names no half-edge until one starts there.
    const _tagPoint& p = *b.point(1.5, -2, 3);
    EXPECT_EQ(p.x, 1.5);
    EXPECT_EQ(p.y, -2);
    EXPECT_EQ(p.z, 3);
    EXPECT_EQ(p.rounding, 1.0f);
    EXPECT_EQ(p.edge, nullptr);
    EXPECT_EQ(p.shell, b.shell);
    const _tagUV& t = *b.uv(0.25, 0.75);
    EXPECT_EQ(t.u, 0.25);
    EXPECT_EQ(t.v, 0.75);
    EXPECT_EQ(t.shell, b.shell);

    _tagFace* f = b.o.OLAddFace(b.group);
    b.group->faces = f;
    EXPECT_EQ(f->edges, nullptr);
    EXPECT_EQ(f->normal, nullptr);
    EXPECT_EQ(f->faceGroup, b.group);
    // p and t are each the only record of their list, and so the heads. A new half-edge starts
    // with weight 1, no mate and no normal.
    _tagEdge* e = b.o.OLAddEdge(f, b.shell->points, b.shell->uvs);
    f->edges = e;
    EXPECT_EQ(e->point, &p);
    EXPECT_EQ(e->uv, &t);
    EXPECT_EQ(e->face, f);
    EXPECT_EQ(e->rounding, 1.0f);
    EXPECT_EQ(e->userFlag, 0);
    EXPECT_EQ(e->mate, nullptr);
    EXPECT_EQ(e->normal, nullptr);
    EXPECT_EQ(p.edge, e);  // a point names its newest half-edge
}

// A point added without being stored as the head is still linked in front of it and numbered on,
// as 1. The walk from shell->points never meets it.
TEST(ModelLists, ACreatingCallLeavesTheHeadToItsCaller) {
    ModelBuilder b;
    _tagPoint* first = b.point(0, 0, 0);
    _tagPoint* loose = b.o.OLAddPoint(b.shell, 1, 1, 1);  // not stored as the head
    EXPECT_EQ(b.shell->points, first);
    EXPECT_EQ(first->prev, loose);
    EXPECT_EQ(loose->next, first);
    EXPECT_EQ(loose->index, 1);
    // Releasing the model also finds such a record in front of the head.
}

TEST(HalfEdgeRings, OneTwoAndThreeHalfEdges) {
    ModelBuilder b;
    _tagPoint* p[3] = {b.point(0, 0, 0), b.point(1, 0, 0), b.point(0, 1, 0)};
    _tagFace* f = b.group->faces = b.o.OLAddFace(b.group);

    // A ring of one has null links rather than pointing at itself.
    _tagEdge* e0 = f->edges = b.o.OLAddEdge(f, p[0], nullptr);
    EXPECT_EQ(e0->prev, nullptr);
    EXPECT_EQ(e0->next, nullptr);

    // In a ring of two, each half-edge is both next and prev of the other.
    _tagEdge* e1 = f->edges = b.o.OLAddEdge(f, p[1], nullptr);
    EXPECT_EQ(e0->next, e1);
    EXPECT_EQ(e0->prev, e1);
    EXPECT_EQ(e1->next, e0);
    EXPECT_EQ(e1->prev, e0);

    // The third goes between the newest and e0, so the ring keeps the order of the calls. The
    // caller sets f->edges to the newest, and corners() lists the ring from e0.
    _tagEdge* e2 = f->edges = b.o.OLAddEdge(f, p[2], nullptr);
    EXPECT_EQ(e1->next, e2);
    EXPECT_EQ(e2->next, e0);
    EXPECT_EQ(e0->next, e1);
    EXPECT_EQ(e2->prev, e1);
    EXPECT_EQ(e0->prev, e2);
    EXPECT_EQ(corners(f), (std::vector<_tagEdge*>{e0, e1, e2}));
}

// With no point, OLAddEdge returns null and adds nothing to the face.
TEST(HalfEdgeRings, AHalfEdgeNeedsAPoint) {
    ModelBuilder b;
    _tagFace* f = b.group->faces = b.o.OLAddFace(b.group);
    EXPECT_EQ(b.o.OLAddEdge(f, nullptr, nullptr), nullptr);
    EXPECT_EQ(f->edges, nullptr);
}

struct FaceLineCase {
    const char* what;
    std::string line;
    std::vector<int> points;  // corner point indexes in ring order; empty: no face added
    std::vector<int> uvs;     // corner texture-coordinate indexes, -1 for none
};

TEST(FaceLines, ReadTheIndexListsTokenByToken) {
    const std::string longZero(20, '0');
    // Tokens split at single blanks, and an empty token reads as 0: "0 1 2 " gains a corner 0, "0
    // 1" gives 0 0 1, and an empty list gives one corner 0. A sign and leading digits count, so
    // "+1 2x" gives 1 2. tx counts only after ix, and a missing tx entry is coordinate 0. An
    // unknown index drops its corner and its tx entry, so "0 9 2" with tx "5 6 7" keeps 5 and 7. A
    // longer token keeps its first 19 characters, here all zeros, and drops the rest.
    const FaceLineCase cases[] = {
        {"plain", "<F ix=\"0 1 2\"/>", {0, 1, 2}, {-1, -1, -1}},
        {"blank before the closing quote", "ix=\"0 1 2 \"", {0, 1, 2, 0}, {-1, -1, -1, -1}},
        {"two blanks", "ix=\"0  1\"", {0, 0, 1}, {-1, -1, -1}},
        {"empty list", "ix=\"\"", {0}, {-1}},
        {"coordinates beside", "ix=\"0 1 2\" tx=\"5 6 7\"", {0, 1, 2}, {5, 6, 7}},
        {"coordinates before the points", "tx=\"5 6 7\" ix=\"0 1 2\"", {0, 1, 2}, {-1, -1, -1}},
        {"shorter coordinate list", "ix=\"0 1 2\" tx=\"5 6\"", {0, 1, 2}, {5, 6, 0}},
        {"coordinate naming none", "ix=\"0 1\" tx=\"5 99\"", {0, 1}, {5, -1}},
        {"signs and trailing text", "ix=\"+1 2x 0\"", {1, 2, 0}, {-1, -1, -1}},
        {"index naming no point skipped", "ix=\"0 9 -1 2\"", {0, 2}, {-1, -1}},
        {"skipped corner keeps coordinates aligned", "ix=\"0 9 2\" tx=\"5 6 7\"", {0, 2}, {5, 7}},
        {"long token cut to 19 characters", "ix=\"" + longZero + "2 1\"", {0, 1}, {-1, -1}},
        {"no closing quote", "ix=\"0 1 2", {0, 1, 2}, {-1, -1, -1}},
        {"list at the very end", "ix=\"", {0}, {-1}},
        {"only unknown indexes", "ix=\"7 8 9\"", {}, {}},
        {"no ix list", "tx=\"0 1 2\"", {}, {}},
        {"ix without quote", "ix=0 1 2", {}, {}},
        {"empty line", "", {}, {}},
    };
    for (const auto& c : cases) {
        ModelBuilder b;
        for (int i = 0; i < 3; ++i) b.point(i, 0, 0);
        for (int i = 0; i < 8; ++i) b.uv(i, 0);
        // Face 0 is the group's head, so a new face becomes index 1. When no face is made, the
        // head must still be this face with nothing linked in front of it.
        _tagFace* before = b.face({0});
        _tagFace* made = b.faceLine(c.line);
        if (c.points.empty()) {
            EXPECT_EQ(made, before) << c.what;
            EXPECT_EQ(before->prev, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(made, before) << c.what;
        EXPECT_EQ(made->index, 1) << c.what;
        std::vector<int> points, uvs;
        for (_tagEdge* e : corners(made)) {
            points.push_back(e->point->index);
            uvs.push_back(e->uv != nullptr ? e->uv->index : -1);
            EXPECT_EQ(e->face, made) << c.what;
        }
        EXPECT_EQ(points, c.points) << c.what;
        EXPECT_EQ(uvs, c.uvs) << c.what;
        // The face's edges names the last corner, for example point 2 for ix "0 1 2".
        EXPECT_EQ(made->edges->point->index, c.points.back()) << c.what << ": edges is the last";
    }
}

TEST(FaceLines, ARingOfOneAndARingOfTwo) {
    ModelBuilder b;
    for (int i = 0; i < 2; ++i) b.point(i, 0, 0);
    _tagFace* one = b.face({1});
    // Rings of one and two built from face lines match those built by OLAddEdge.
    EXPECT_EQ(one->edges->prev, nullptr);
    EXPECT_EQ(one->edges->next, nullptr);
    _tagFace* two = b.face({0, 1});
    EXPECT_EQ(two->edges->next, two->edges->prev);
    EXPECT_EQ(two->edges->next->next, two->edges);
}

TEST(FaceLines, NullArguments) {
    ModelBuilder b;
    char line[] = "ix=\"0\"";
    // A null group gives null.
    EXPECT_EQ(b.o.OLAddFaceEdge(nullptr, line), nullptr);
    EXPECT_EQ(b.o.OLAddFaceEdge(b.group, nullptr), nullptr);  // the empty group's head
}

TEST(Lookup, PointsAndCoordinatesByIndex) {
    ModelBuilder b;
    // Lookups give null on an empty shell, past the last index, at -1 and on a null shell. Index 0
    // finds the oldest point, p0, although p1 is the head.
    EXPECT_EQ(b.o.OLSearchPoint(b.shell, 0), nullptr);
    EXPECT_EQ(b.o.OLSearchUV(b.shell, 0), nullptr);
    _tagPoint* p0 = b.point(0, 0, 0);
    _tagPoint* p1 = b.point(1, 0, 0);
    _tagUV* t0 = b.uv(0, 0);
    EXPECT_EQ(b.o.OLSearchPoint(b.shell, 0), p0);
    EXPECT_EQ(b.o.OLSearchPoint(b.shell, 1), p1);
    EXPECT_EQ(b.o.OLSearchPoint(b.shell, 2), nullptr);
    EXPECT_EQ(b.o.OLSearchPoint(b.shell, -1), nullptr);
    EXPECT_EQ(b.o.OLSearchUV(b.shell, 0), t0);
    EXPECT_EQ(b.o.OLSearchUV(b.shell, 1), nullptr);
    EXPECT_EQ(b.o.OLSearchPoint(nullptr, 0), nullptr);
}

TEST(Lookup, TexturesAndMaterialsByReferenceFirstDefinedWins) {
    ModelBuilder b;
    char t1[] = "<T Id=\"wood\" url=\"a.bmp\"/>", t2[] = "<T Id=\"wood\" url=\"b.bmp\"/>",
         t3[] = "<T Id=\"stone\"/>", t4[] = "<T url=\"c.bmp\"/>";
    // Two textures share Id wood. The first one added wins, though the second lies nearer the
    // head.
    _tagTexture* first = b.model->textures = b.o.OLAddTexture(b.model, t1);
    b.model->textures = b.o.OLAddTexture(b.model, t2);
    _tagTexture* stone = b.model->textures = b.o.OLAddTexture(b.model, t3);
    b.model->textures = b.o.OLAddTexture(b.model, t4);
    char m1[] = "<M Id=\"red\"/>", m2[] = "<M Id=\"red\" shininess=\"0.5\"/>";
    _tagMaterial* red = b.model->materials = b.o.OLAddMaterial(b.model, m1);
    b.model->materials = b.o.OLAddMaterial(b.model, m2);

    struct Case {
        std::string line;
        const _tagTexture* texture;
        const _tagMaterial* material;
    } const cases[] = {
        {"<TR Ref=\"wood\"/>", first, nullptr},
        {"<TR Ref=\"stone\"/>", stone, nullptr},
        {"<MR Ref=\"red\"/>", nullptr, red},
        {"<TR Ref=\"Wood\"/>", nullptr, nullptr},  // case-sensitive
        {"<TR Ref=\"woo\"/>", nullptr, nullptr},   // whole text
        {"<TR Ref=\"\"/>", nullptr, nullptr},      // a record without Id never matches
        {"<TR Id=\"wood\"/>", nullptr, nullptr},   // no Ref=
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        EXPECT_EQ(b.o.OLSearchTexture(b.model, line.data()), c.texture) << c.line;
        EXPECT_EQ(b.o.OLSearchMaterial(b.model, line.data()), c.material) << c.line;
    }
}

// A record whose Id is empty is found by no reference, like a record without Id: Ref="" and a
// Ref= without a value find nothing.
TEST(Lookup, AnEmptyIdNamesNothing) {
    ModelBuilder b;
    char t1[] = "<T Id=\"\" url=\"a.bmp\"/>", t2[] = "<T Id=\"tile\"/>";
    b.model->textures = b.o.OLAddTexture(b.model, t1);
    _tagTexture* tile = b.model->textures = b.o.OLAddTexture(b.model, t2);
    char m1[] = "<M Id=\"\"/>", m2[] = "<M Id=\"red\"/>";
    b.model->materials = b.o.OLAddMaterial(b.model, m1);
    _tagMaterial* red = b.model->materials = b.o.OLAddMaterial(b.model, m2);
    // An empty Id is kept as an empty string, not null, so these cases do test empty names.
    ASSERT_STREQ(b.model->textures->next->id, "");
    ASSERT_STREQ(b.model->materials->next->id, "");

    struct Case {
        std::string line;
        const _tagTexture* texture;
        const _tagMaterial* material;
    } const cases[] = {
        {"<TR Ref=\"\"/>", nullptr, nullptr}, {"<MR Ref=\"\"/>", nullptr, nullptr},
        {"<TR Ref=/>", nullptr, nullptr},     {"<TR Ref=\"tile\"/>", tile, nullptr},
        {"<MR Ref=\"red\"/>", nullptr, red},
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        EXPECT_EQ(b.o.OLSearchTexture(b.model, line.data()), c.texture) << c.line;
        EXPECT_EQ(b.o.OLSearchMaterial(b.model, line.data()), c.material) << c.line;
    }
}

TEST(ModelChain, ANewModelFollowsTheReadersCurrentModel) {
    ORLK o;
    // currentModel is global and shared by every test, so it is saved, cleared and restored at the
    // end. OLAddModel links the new model in front of it but does not move it.
    _tagModel* const saved = currentModel;
    currentModel = nullptr;
    char name[] = "cube.xv3";
    _tagModel* direct1 = o.OLAddModel(name);
    _tagModel* direct2 = o.OLAddModel(name);
    EXPECT_EQ(direct1->next, nullptr);
    EXPECT_EQ(direct2->next, nullptr);  // direct calls do not move currentModel
    EXPECT_STREQ(direct1->name, "cube.xv3");
    EXPECT_NE(direct1->name, name);  // a copy of its own
    EXPECT_EQ(direct1->shells, nullptr);
    EXPECT_EQ(direct1->textures, nullptr);
    EXPECT_EQ(direct1->materials, nullptr);
    currentModel = direct1;  // as the reader does after a load
    // A null name gives an empty name, not a null one.
    _tagModel* after = o.OLAddModel(nullptr);
    EXPECT_EQ(after->next, direct1);
    EXPECT_STREQ(after->name, "");
    o.OLFreeModel(after);
    o.OLFreeModel(direct2);
    o.OLFreeModel(direct1);
    // Freeing direct1, the current model, moves currentModel on to its next, which is null.
    EXPECT_EQ(currentModel, nullptr);
    currentModel = saved;
}

TEST(FreeModel, UnlinksFromTheChainOfModels) {
    ORLK o;
    _tagModel* const saved = currentModel;
    currentModel = nullptr;
    // As the reader does, each load makes the new model current, so the chain runs c, b, a.
    auto load = [&](const char* name) { return currentModel = o.OLAddModel(name); };
    _tagModel* a = load("a");
    _tagModel* b = load("b");
    _tagModel* c = load("c");
    ASSERT_EQ(c->next, b);
    ASSERT_EQ(b->next, a);

    o.OLFreeModel(b);  // from the middle
    EXPECT_EQ(currentModel, c);
    EXPECT_EQ(c->next, a);
    ORLKFreeModel(c);  // the newest, through the exported function, with no session
    EXPECT_EQ(currentModel, a);
    o.OLFreeModel(a);
    EXPECT_EQ(currentModel, nullptr);
    // Null is accepted by either entry, and each must simply return.
    o.OLFreeModel(nullptr);
    ORLKFreeModel(nullptr);
    currentModel = saved;
}

TEST(FreeModel, ReleasesEveryRecordOfAFullModel) {
    // Run under AddressSanitizer, this shows that nothing is left behind and nothing is
    // released twice.
    auto* b = new ModelBuilder;
    // One model holds each kind of record: faces of one, two and four corners, and a face line
    // with coordinates. It also holds a stray point and a cornerless face outside the lists, an
    // extra shell and group, a texture, a material, mates and both kinds of normals.
    for (int i = 0; i < 4; ++i) b->point(i, i % 2, i / 2);
    b->uv(0, 0);
    b->o.OLAddPoint(b->shell, 9, 9, 9);  // in front of the head, not stored
    b->face({0});
    b->face({0, 1});
    b->face({0, 1, 3, 2});
    b->faceLine("ix=\"1 0 2\" tx=\"0 0 0\"");
    b->o.OLAddFace(b->group);  // a face with no corner, not stored
    b->addGroup(b->addShell());
    char texture[] = "Id=\"t\" url=\"a.bmp\"", material[] = "Id=\"m\"";
    b->model->textures = b->o.OLAddTexture(b->model, texture);
    b->model->materials = b->o.OLAddMaterial(b->model, material);
    b->o.OLAddMate(b->shell);
    b->o.OLModelNormal(b->model);
    b->o.OLModelVertexNormal(b->model);
    delete b;  // OLFreeModel
}

}  // namespace
