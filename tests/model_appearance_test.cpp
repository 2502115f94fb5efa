// Material and texture lines, colour records, and rounding weights of edges and points.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "orinlink/orlk.h"
#include "tests/support/model_builder.h"

namespace {

struct Rgb {
    double r, g, b;
};

// ASSERT_NE returns only from this helper: a null record skips its component checks, while the
// calling test goes on with the next colour and case.
void expect_rgb(const _tagRGB* c, Rgb expected, const std::string& what) {
    ASSERT_NE(c, nullptr) << what;
    EXPECT_DOUBLE_EQ(c->r, expected.r) << what;
    EXPECT_DOUBLE_EQ(c->g, expected.g) << what;
    EXPECT_DOUBLE_EQ(c->b, expected.b) << what;
}

// A null id means the record must hold a null Id, not an empty one.
struct MaterialCase {
    std::string line;
    const char* id;  // null: no Id
    Rgb diffuse, specular, emissive;
    double alpha, shininess, ambient;
};

TEST(Materials, AttributesAndDefaults) {
    // The values a material keeps when its line names no colour.
    const Rgb d{0.7, 0.7, 0.7}, s{0.2, 0.2, 0.2}, e{0.04, 0.04, 0.04};
    // Alpha is one minus transparency, unclamped: 0.25 gives 0.75, 1.5 gives -0.5, and an empty
    // value keeps 1.0. A shininess of "x" reads as 0.0, not the default 0.2. A colour with fewer
    // than three numbers fills the rest with 0: "1 0.5" gives blue 0, and an empty one gives
    // black. Blanks and a tab around the numbers are skipped.
    const MaterialCase cases[] = {
        {"<Mat Id=\"plain\"/>", "plain", d, s, e, 1.0, 0.2, 0.2},
        {"<Mat/>", nullptr, d, s, e, 1.0, 0.2, 0.2},
        {"<Mat Id=\"t\" transparency=\"0.25\"/>", "t", d, s, e, 0.75, 0.2, 0.2},
        {"<Mat transparency=\"1.5\"/>", nullptr, d, s, e, -0.5, 0.2, 0.2},
        {"<Mat transparency=\"\"/>", nullptr, d, s, e, 1.0, 0.2, 0.2},
        {"<Mat shininess=\"x\"/>", nullptr, d, s, e, 1.0, 0.0, 0.2},
        {"<Mat diffuseColor=\"1 0.5 0.25\" specularColor=\"0 0 2\" emissiveColor=\" 0.1\t0.2 "
         "0.3 \" shininess=\"0.9\" ambientIntensity=\"0.4\" Id=\"all\"/>",
         "all",
         {1, 0.5, 0.25},
         {0, 0, 2},
         {0.1, 0.2, 0.3},
         1.0,
         0.9,
         0.4},
        {"<Mat diffuseColor=\"1 0.5\"/>", nullptr, {1, 0.5, 0}, s, e, 1.0, 0.2, 0.2},
        {"<Mat diffuseColor=\"\"/>", nullptr, {0, 0, 0}, s, e, 1.0, 0.2, 0.2},
    };
    for (const auto& c : cases) {
        ModelBuilder b;
        // OLAddMaterial takes a writable char*, so each case passes its own copy of the line.
        std::string line = c.line;
        _tagMaterial* m = b.model->materials = b.o.OLAddMaterial(b.model, line.data());
        ASSERT_NE(m, nullptr);
        if (c.id == nullptr) {
            EXPECT_EQ(m->id, nullptr) << c.line;
        } else {
            EXPECT_STREQ(m->id, c.id) << c.line;
        }
        expect_rgb(m->diffuse, c.diffuse, c.line + " diffuse");
        expect_rgb(m->specular, c.specular, c.line + " specular");
        expect_rgb(m->emissive, c.emissive, c.line + " emissive");
        EXPECT_DOUBLE_EQ(m->alpha, c.alpha) << c.line;
        EXPECT_DOUBLE_EQ(m->shininess, c.shininess) << c.line;
        EXPECT_DOUBLE_EQ(m->ambientIntensity, c.ambient) << c.line;
    }
}

TEST(Materials, EveryMaterialOwnsItsColourRecordsAndJoinsTheList) {
    ModelBuilder b;
    char line[] = "<Mat Id=\"a\"/>";
    _tagMaterial* first = b.model->materials = b.o.OLAddMaterial(b.model, line);
    _tagMaterial* second = b.model->materials = b.o.OLAddMaterial(b.model, line);
    // The second material is linked in front of the first, which was stored as the head, and the
    // newest has no prev.
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(first->prev, second);
    EXPECT_EQ(second->prev, nullptr);
    // Even two identical lines give six distinct colour records, so none is shared within a
    // material or between materials.
    const _tagRGB* records[] = {first->diffuse,  first->specular,  first->emissive,
                                second->diffuse, second->specular, second->emissive};
    for (std::size_t i = 0; i < 6; ++i) {
        for (std::size_t j = i + 1; j < 6; ++j) EXPECT_NE(records[i], records[j]);
    }
}

TEST(Materials, ColourRecordsKeepTheirComponents) {
    ORLK o;
    // Components are kept as given, unclamped: -1, 2.5 and 300 come back unchanged.
    _tagRGB* c = o.OLAddRGB(-1, 2.5, 300);
    EXPECT_EQ(c->r, -1);
    EXPECT_EQ(c->g, 2.5);
    EXPECT_EQ(c->b, 300);
    delete c;
}

struct TextureCase {
    std::string base;
    std::string line;
    const char* id;
    const char* path;
};

TEST(Textures, IdAndPathUnderTheBaseDirectory) {
    // The path is the base, a backslash and the url as written. An absolute url is appended too,
    // an empty base leaves a leading backslash, and an empty url still gives the base and the
    // backslash. No url leaves the path null, and an empty Id stays an empty string.
    const TextureCase cases[] = {
        {"C:\\work", "<Tex Id=\"t1\" url=\"tex/a.bmp\"/>", "t1", "C:\\work\\tex/a.bmp"},
        {"C:\\work", "<Tex url=\"D:\\abs.bmp\" Id=\"t2\"/>", "t2", "C:\\work\\D:\\abs.bmp"},
        {"", "<Tex url=\"a.bmp\"/>", nullptr, "\\a.bmp"},
        {"C:\\work", "<Tex Id=\"only\"/>", "only", nullptr},
        {"C:\\work", "<Tex Id=\"\" url=\"\"/>", "", "C:\\work\\"},
    };
    for (const auto& c : cases) {
        ModelBuilder b;
        // Set before OLAddTexture, because the path is built from it.
        b.o.baseDirectory = c.base;
        std::string line = c.line;
        _tagTexture* t = b.model->textures = b.o.OLAddTexture(b.model, line.data());
        ASSERT_NE(t, nullptr);
        if (c.id == nullptr) {
            EXPECT_EQ(t->id, nullptr) << c.line;
        } else {
            EXPECT_STREQ(t->id, c.id) << c.line;
        }
        if (c.path == nullptr) {
            EXPECT_EQ(t->path, nullptr) << c.line;
        } else {
            EXPECT_STREQ(t->path, c.path) << c.line;
        }
        EXPECT_EQ(t->prev, nullptr);
        EXPECT_EQ(t->next, nullptr);
    }
}

// A closed tetrahedron, consistently oriented, with its mates paired.
class Tetrahedron : public ::testing::Test {
protected:
    // Every edge runs one way in one face and back in its neighbour, for example 2 to 1 in face 0
    // 2 1 and 1 to 2 in face 1 2 3. So OLAddMate can pair all twelve half-edges.
    void SetUp() override {
        b.point(0, 0, 0);
        b.point(1, 0, 0);
        b.point(0, 1, 0);
        b.point(0, 0, 1);
        b.face({0, 2, 1});
        b.face({0, 1, 3});
        b.face({1, 2, 3});
        b.face({0, 3, 2});
        b.o.OLAddMate(b.shell);
    }
    void edgeLine(const std::string& line) {
        std::string copy = line;
        b.o.OLSetEdgeRoundingUp(b.shell, copy.data());
    }
    void pointLine(const std::string& line) {
        std::string copy = line;
        b.o.OLSetPointRoundingUp(b.shell, copy.data());
    }
    // The half-edges whose weight is not 1, as pairs of point indexes.
    std::vector<std::pair<int, int>> weighted(float weight) {
        // Each half-edge is listed by its point and the next corner's point, the way it runs.
        // Sorting removes the walk's order, and every weighted half-edge must carry the same
        // weight.
        std::vector<std::pair<int, int>> result;
        for (_tagEdge* e : half_edges(b.shell)) {
            if (e->rounding == 1.0f) continue;
            EXPECT_EQ(e->rounding, weight);
            result.emplace_back(e->point->index, e->next->point->index);
        }
        std::sort(result.begin(), result.end());
        return result;
    }
    ModelBuilder b;
};

// Every half-edge has a mate and is its mate's mate; the rounding tests below rely on this.
TEST_F(Tetrahedron, IsClosed) {
    for (_tagEdge* e : half_edges(b.shell)) {
        ASSERT_NE(e->mate, nullptr);
        EXPECT_EQ(e->mate->mate, e);
    }
}

TEST_F(Tetrahedron, AnEdgeWeightGoesOnBothHalvesInEitherPointOrder) {
    // All twelve ordered pairs: for example ix "3 1" must weight both (1,3) and (3,1).
    for (int from = 0; from < 4; ++from) {
        for (int to = 0; to < 4; ++to) {
            if (from == to) continue;
            // Weights go back to 1 each time, or the halves of earlier pairs would still be
            // counted.
            for (_tagEdge* e : half_edges(b.shell)) e->rounding = 1.0f;
            edgeLine("<E ix=\"" + std::to_string(from) + " " + std::to_string(to) +
                     "\" WRnd=\"0.5\"/>");
            const std::pair<int, int> pair{std::min(from, to), std::max(from, to)};
            const std::pair<int, int> back{pair.second, pair.first};
            EXPECT_EQ(weighted(0.5f), (std::vector<std::pair<int, int>>{pair, back}))
                << from << " " << to;
        }
    }
}

struct EdgeLineCase {
    std::string line;
    float weight;
    std::vector<std::pair<int, int>> halves;  // empty: nothing changes
};

TEST_F(Tetrahedron, EdgeLineForms) {
    // Without WRnd the first ix number becomes the weight, so ix "3 1" gives 3.0. WRnd may come
    // before ix, and 1e300 overflows the float weight to infinity. A line that does not name two
    // known points changes nothing. weighted() then meets no half-edge off 1 and never compares
    // the weight.
    const EdgeLineCase cases[] = {
        {"<E ix=\"3 1\"/>", 3.0f, {{1, 3}, {3, 1}}},                 // the ix value's first number
        {"<E WRnd=\"0.25\" ix=\"0 1\"/>", 0.25f, {{0, 1}, {1, 0}}},  // weight before ix
        {"<E ix=\"0 1\" WRnd=\"1e300\"/>",
         std::numeric_limits<float>::infinity(),
         {{0, 1}, {1, 0}}},
        {"<E ix=\"2\" WRnd=\"0.5\"/>", 0.5f, {}},    // one index only
        {"<E ix=\"0 9\" WRnd=\"0.5\"/>", 0.5f, {}},  // names no point
        {"<E ix=\"\" WRnd=\"0.5\"/>", 0.5f, {}},
        {"<E/>", 0.5f, {}},
    };
    for (const auto& c : cases) {
        for (_tagEdge* e : half_edges(b.shell)) e->rounding = 1.0f;
        edgeLine(c.line);
        EXPECT_EQ(weighted(c.weight), c.halves) << c.line;
    }
}

TEST_F(Tetrahedron, PointLineFormsSetOnlyThatPoint) {
    // As with edges, a missing VRnd makes the ix number the weight, so ix "3" gives 3.0; -1e300
    // overflows to negative infinity.
    const struct {
        std::string line;
        int index;  // -1: nothing changes
        float weight;
    } cases[] = {
        {"<V ix=\"2\" VRnd=\"0.5\"/>", 2, 0.5f},
        {"<V ix=\"3\"/>", 3, 3.0f},
        {"<V VRnd=\"0.75\" ix=\"1\"/>", 1, 0.75f},
        {"<V ix=\"7\" VRnd=\"0.5\"/>", -1, 0.0f},
        {"<V ix=\"0\" VRnd=\"-1e300\"/>", 0, -std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases) {
        for (_tagPoint* p = b.shell->points; p != nullptr; p = p->next) p->rounding = 1.0f;
        pointLine(c.line);
        for (_tagPoint* p = b.shell->points; p != nullptr; p = p->next) {
            // Only the named point may leave 1. Index -1 matches no point, so in that case every
            // point must stay 1.
            EXPECT_EQ(p->rounding, p->index == c.index ? c.weight : 1.0f) << c.line;
        }
    }
}

TEST(Rounding, OpenSurfaceAndMissingEdges) {
    ModelBuilder b;
    // Point 3 is in no face and the lone triangle has no neighbour, so its half-edges are border
    // ones with no mate.
    for (int i = 0; i < 4; ++i) b.point(i, i == 1, i == 2);
    _tagFace* f = b.face({0, 1, 2});
    b.o.OLAddMate(b.shell);
    char along[] = "ix=\"0 1\" WRnd=\"0.5\"", against[] = "ix=\"1 0\" WRnd=\"0.25\"",
         loose[] = "ix=\"0 3\" WRnd=\"0.25\"", lonely[] = "ix=\"3 0\" WRnd=\"0.25\"";
    b.o.OLSetEdgeRoundingUp(b.shell, along);    // a border half-edge gets the weight alone
    b.o.OLSetEdgeRoundingUp(b.shell, against);  // no half-edge runs from 1 to 0: the walk ends
    b.o.OLSetEdgeRoundingUp(b.shell, loose);    // no edge to point 3
    b.o.OLSetEdgeRoundingUp(b.shell, lonely);   // point 3 starts no half-edge
    // Corner 0 runs from point 0 to point 1. Only the first line reached it, and neither 0.25 line
    // changed any corner.
    EXPECT_EQ(corner_at(f, 0)->rounding, 0.5f);
    EXPECT_EQ(corner_at(f, 1)->rounding, 1.0f);
    EXPECT_EQ(corner_at(f, 2)->rounding, 1.0f);
    // Each call with a null shell or a null line must simply return.
    b.o.OLSetEdgeRoundingUp(nullptr, along);
    b.o.OLSetEdgeRoundingUp(b.shell, nullptr);
    b.o.OLSetPointRoundingUp(nullptr, along);
    b.o.OLSetPointRoundingUp(b.shell, nullptr);
}

}  // namespace
