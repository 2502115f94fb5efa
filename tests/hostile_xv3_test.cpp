// Hostile model texts: over-long lines, NUL bytes, absurd indexes, huge faces, over-long
// attribute values, deep lists and non-UTF-8 bytes in lines and paths. Each either loads in a
// well-defined way or is refused with a message; none may crash, hang or touch memory it does not
// own (these tests also run in the sanitizer build).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model_io/line_reader.h"
#include "model_io/xv3_reader.h"
#include "tests/support/capture.h"
#include "tests/support/model_files.h"
#include "tests/support/model_lists.h"
#include "tools/xv3gen/xv3gen.h"

namespace {

using std::string;

// The half-edges of a face from its first corner round to `edges`; stops after `limit`.
bool unit_and_finite(const _tagPoint* n) {
    if (n == nullptr || !std::isfinite(n->x) || !std::isfinite(n->y) || !std::isfinite(n->z)) {
        return false;
    }
    return std::fabs(n->x * n->x + n->y * n->y + n->z * n->z - 1.0) < 1e-9;
}

class HostileText : public ::testing::Test {
protected:
    HostileText() { o.baseDirectory = "C:\\models"; }
    ~HostileText() override {
        for (_tagModel* m : models) o.OLFreeModel(m);
    }

    // Reads the text as a load does after the expansion: same line reader, state machine and
    // finishing work. Every face and corner then has a finite unit normal.
    _tagModel* read(const string& text) {
        _tagModel* model = o.OLAddModel("hostile.xv3");
        currentModel = model;
        models.push_back(model);
        orlk::xv3::MemoryBytes bytes(text);
        orlk::xv3::LineReader lines(bytes);
        orlk::xv3::read_model_text(o, model, lines);
        orlk::xv3::finish_model(o, model);
        for (_tagShell* s = model->shells; s != nullptr; s = s->next) {
            for (_tagFaces* g = s->faceGroups; g != nullptr; g = g->next) {
                for (_tagFace* f = g->faces; f != nullptr; f = f->next) {
                    EXPECT_TRUE(unit_and_finite(f->normal));
                    for (_tagEdge* e : corners(f)) EXPECT_TRUE(unit_and_finite(e->normal));
                }
            }
        }
        return model;
    }

    ORLK o;
    std::vector<_tagModel*> models;
};

// ---------------------------------------------------------------------------------------------
// Line lengths: the line buffer holds 511 bytes and a NUL, so longer lines arrive in pieces and
// every piece is an entry of its own.

TEST_F(HostileText, LongLinesArriveInPiecesOf511Bytes) {
    auto padded = [](std::size_t bytes) {  // "1 2 3" padded with blanks, without the newline
        return "1 2 3" + string(bytes - 5, ' ');
    };
    const struct {
        const char* what;
        string line;  // the one line of the point list, without its newline
        std::size_t points;
    } cases[] = {
        {"510 bytes and a newline: one line", padded(510), 1},
        {"511 bytes and a newline: the newline is a piece of its own", padded(511), 2},
        {"512 bytes", padded(512), 2},
        {"513 bytes", padded(513), 2},
        {"1 MB and a newline: 2053 pieces", "1 2 3" + string((1 << 20) - 5, 'x'), 2053},
        {"a closing tag cut by the piece boundary is an entry", padded(508) + "</XYZ>", 2},
    };
    for (const auto& c : cases) {
        _tagModel* m = read("<Shell>\n<XYZ>\n" + c.line + "\n</XYZ>\n</Shell>\n");
        ASSERT_NE(m->shells, nullptr) << c.what;
        const std::vector<_tagPoint*> points = in_file_order(m->shells->points);
        EXPECT_EQ(points.size(), c.points) << c.what;
        // Pieces without numbers take the values scanned last.
        for (const _tagPoint* p : points) {
            EXPECT_EQ(p->x, 1.0) << c.what;
            EXPECT_EQ(p->z, 3.0) << c.what;
        }
    }
}

TEST_F(HostileText, AMegabyteWithoutAnyNewlineIsReadAndSkipped) {
    const struct {
        const char* what;
        string text;
        std::size_t shells;
    } cases[] = {
        {"plain bytes", string(1 << 20, 'x'), 0},
        {"repeated start tags: one shell, the rest are lines of its body",
         [] {
             string text;
             while (text.size() < (1u << 20)) text += "<Shell>";
             return text;
         }(),
         1},
        {"a face line of a megabyte", "<Shell>\n<Faces>\n<Face ix=\"" + string(1 << 20, '0'), 1},
    };
    for (const auto& c : cases) {
        _tagModel* m = read(c.text);
        EXPECT_EQ(in_file_order(m->shells).size(), c.shells) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// NUL bytes: a line is read whole (they count toward its 511 bytes), but every test and parser
// sees it only up to its first NUL.

TEST_F(HostileText, NulBytesEndWhatTheTestsAndParsersSee) {
    using namespace std::string_literals;
    const struct {
        const char* what;
        string text;
        std::size_t shells, points, faces;
    } cases[] = {
        {"a point line cut by NUL keeps the scanned values", "<Shell>\n<XYZ>\n1 2\0 3\n</XYZ>\n"s,
         1, 1, 0},
        {"a closing tag behind NUL is not seen: the line is an entry",
         "<Shell>\n<XYZ>\n\0</XYZ>\n</XYZ>\n"s, 1, 1, 0},
        {"a start tag with a NUL inside is no tag", "<Sh\0ell>\n<XYZ>\n0 0 0\n"s, 0, 0, 0},
        {"600 NUL bytes", string(600, '\0'), 0, 0, 0},
        {"a face line cut by NUL keeps the corners before it",
         "<Shell>\n<XYZ>\n0 0 0\n1 0 0\n0 1 0\n</XYZ>\n<Faces>\n<Face ix=\"0 1\0 2\"/>\n"s, 1, 3,
         1},
    };
    for (const auto& c : cases) {
        _tagModel* m = read(c.text);
        EXPECT_EQ(in_file_order(m->shells).size(), c.shells) << c.what;
        if (m->shells == nullptr) continue;
        EXPECT_EQ(in_file_order(m->shells->points).size(), c.points) << c.what;
        std::size_t faces = 0;
        for (_tagFaces* g = m->shells->faceGroups; g != nullptr; g = g->next) {
            faces += in_file_order(g->faces).size();
        }
        EXPECT_EQ(faces, c.faces) << c.what;
    }
    _tagModel* cut = read("<Shell>\n<XYZ>\n1 2\0 3\n</XYZ>\n"s);
    EXPECT_EQ(cut->shells->points->z, 0.0);
}

// ---------------------------------------------------------------------------------------------
// Indexes that name nothing: INT_MAX, -1, numbers past the int range and digit strings longer
// than a token. A corner that names no point is skipped; a face that names none is not made.

const char* const kTriangleShell =
    "<Shell>\n<XYZ>\n0 0 0\n1 0 0\n0 1 0\n</XYZ>\n<UV>\n0 0\n1 0\n0 1\n</UV>\n<Faces>\n";

TEST_F(HostileText, FaceIndexesThatNameNoPointOrCoordinateAreSkipped) {
    const struct {
        const char* line;
        std::vector<int> points;  // corner point indexes in order; empty: no face
        std::vector<int> uvs;     // corner coordinate indexes, -1 for none
    } cases[] = {
        {"<Face ix=\"0 1 2147483647 2\"/>", {0, 1, 2}, {-1, -1, -1}},
        {"<Face ix=\"-1 0 1 2\"/>", {0, 1, 2}, {-1, -1, -1}},
        {"<Face ix=\"2147483648 0 1 2\"/>", {0, 1, 2}, {-1, -1, -1}},
        {"<Face ix=\"-2147483649 0 1 2\"/>", {0, 1, 2}, {-1, -1, -1}},
        {"<Face ix=\"99999999999999999999999999999999999999 0 1 2\"/>", {0, 1, 2}, {-1, -1, -1}},
        {"<Face ix=\"-99999999999999999999999999999999999999 0 1 2\"/>", {0, 1, 2}, {-1, -1, -1}},
        // The 19-byte token cut leaves "0000000000000000000" of a longer run of zeros then 1.
        {"<Face ix=\"00000000000000000000001 1 2\"/>", {0, 1, 2}, {-1, -1, -1}},
        {"<Face ix=\"0 1 2\" tx=\"2147483647 -1 1\"/>", {0, 1, 2}, {-1, -1, 1}},
        {"<Face ix=\"0 1 2\" tx=\"99999999999999999999999 2\"/>", {0, 1, 2}, {-1, 2, 0}},
        {"<Face ix=\"1 2147483647\"/>", {1}, {-1}},
        {"<Face ix=\"2147483647 -1\"/>", {}, {}},
    };
    for (const auto& c : cases) {
        _tagModel* m = read(string(kTriangleShell) + c.line + "\n</Faces>\n</Shell>\n");
        _tagFace* face = m->shells->faceGroups->faces;
        if (c.points.empty()) {
            EXPECT_EQ(face, nullptr) << c.line;
            continue;
        }
        ASSERT_NE(face, nullptr) << c.line;
        std::vector<int> points, uvs;
        for (const _tagEdge* e : corners(face)) {
            points.push_back(e->point->index);
            uvs.push_back(e->uv != nullptr ? e->uv->index : -1);
        }
        EXPECT_EQ(points, c.points) << c.line;
        EXPECT_EQ(uvs, c.uvs) << c.line;
    }
}

// A closed tetrahedron, so that every edge has both half-edges.
const char* const kTetrahedron =
    "<Shell>\n<XYZ>\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n</XYZ>\n<Faces>\n"
    "<Face ix=\"0 2 1\"/>\n<Face ix=\"0 1 3\"/>\n<Face ix=\"1 2 3\"/>\n<Face ix=\"0 3 2\"/>\n"
    "</Faces>\n";

TEST_F(HostileText, RoundingLinesThatNameNoPointChangeNothing) {
    const struct {
        const char* block;
        float edge01, point1;  // the weights of edge 0-1 and of point 1 afterwards
    } cases[] = {
        {"<Edges>\n<Edge ix=\"2147483647 -1\" WRnd=\"5\"/>\n</Edges>\n", 1.0f, 1.0f},
        {"<Edges>\n<Edge ix=\"0 99999999999999999999\" WRnd=\"5\"/>\n</Edges>\n", 1.0f, 1.0f},
        {"<Edges>\n<Edge ix=\"-1 0\" WRnd=\"5\"/>\n</Edges>\n", 1.0f, 1.0f},
        {"<Edges>\n<Edge ix=\"0\" WRnd=\"5\"/>\n</Edges>\n", 1.0f, 1.0f},
        {"<Vertices>\n<Vertex ix=\"-1\" VRnd=\"5\"/>\n</Vertices>\n", 1.0f, 1.0f},
        {"<Vertices>\n<Vertex ix=\"2147483647\" VRnd=\"5\"/>\n</Vertices>\n", 1.0f, 1.0f},
        {"<Vertices>\n<Vertex ix=\"99999999999999999999999\" VRnd=\"5\"/>\n</Vertices>\n", 1.0f,
         1.0f},
        // The weights themselves may be absurd: they are stored as narrowed.
        {"<Edges>\n<Edge ix=\"0 1\" WRnd=\"1e999\"/>\n</Edges>\n", HUGE_VALF, 1.0f},
        {"<Vertices>\n<Vertex ix=\"1\" VRnd=\"-1e40\"/>\n</Vertices>\n", 1.0f, -HUGE_VALF},
        {"<Edges>\n<Edge ix=\"1 0\" WRnd=\"2.5\"/>\n</Edges>\n", 2.5f, 1.0f},
    };
    for (const auto& c : cases) {
        _tagModel* m = read(string(kTetrahedron) + c.block + "</Shell>\n");
        _tagShell* s = m->shells;
        const _tagPoint* p1 = o.OLSearchPoint(s, 1);
        EXPECT_EQ(p1->rounding, c.point1) << c.block;
        for (_tagFace* f = s->faceGroups->faces; f != nullptr; f = f->next) {
            for (const _tagEdge* e : corners(f)) {
                const int from = e->point->index, to = e->next->point->index;
                const bool edge01 = (from == 0 && to == 1) || (from == 1 && to == 0);
                EXPECT_EQ(e->rounding, edge01 ? c.edge01 : 1.0f) << c.block;
            }
        }
    }
}

// inf, nan, numbers beyond the double range and hexadecimal numbers in point, texture-coordinate
// and attribute lines are read as finite numbers (inf and overflows as the largest finite double
// of the sign, nan as 0, hexadecimal as its value), so every coordinate, colour and real is
// finite, and every face spanning a plane gets its true normal, not the (0, 0, 1) of a face
// without one.
TEST_F(HostileText, NonFiniteNumbersAreReadAsFiniteOnes) {
    constexpr double kMax = std::numeric_limits<double>::max();
    _tagModel* m = read(
        "<Materials>\n<Material Id=\"m\" diffuseColor=\"inf nan 0x1p-1\" transparency=\"-inf\""
        " shininess=\"nan\" ambientIntensity=\"1e999\" emissiveColor=\"-1e999 0x10 NAN\"/>\n"
        "</Materials>\n"
        "<Shell>\n<XYZ>\n1e999 0 0\n0 -inf 0\nnan 1 1\n0x1p2 0x1p3 -0x1.8p1\n</XYZ>\n"
        "<UV>\ninf nan\n1e999 -1e999\n0x1p-2 0x1p-1\n</UV>\n<Faces>\n"
        "<Face ix=\"0 1 2\" tx=\"0 1 2\"/>\n<Face ix=\"3 2 1\"/>\n</Faces>\n</Shell>\n");
    const std::vector<_tagPoint*> points = in_file_order(m->shells->points);
    ASSERT_EQ(points.size(), 4u);
    const double expected[4][3] = {{kMax, 0, 0}, {0, -kMax, 0}, {0, 1, 1}, {4, 8, -3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(points[i]->x, expected[i][0]) << i;
        EXPECT_EQ(points[i]->y, expected[i][1]) << i;
        EXPECT_EQ(points[i]->z, expected[i][2]) << i;
    }
    const std::vector<_tagUV*> uvs = in_file_order(m->shells->uvs);
    ASSERT_EQ(uvs.size(), 3u);
    EXPECT_EQ(uvs[0]->u, kMax);
    EXPECT_EQ(uvs[0]->v, 1.0);  // 1 - 0
    EXPECT_EQ(uvs[1]->u, kMax);
    EXPECT_EQ(uvs[1]->v, kMax);  // 1 - (-max), rounded
    EXPECT_EQ(uvs[2]->u, 0.25);
    EXPECT_EQ(uvs[2]->v, 0.5);

    const _tagMaterial* material = m->materials;
    EXPECT_EQ(material->diffuse->r, kMax);
    EXPECT_EQ(material->diffuse->g, 0.0);
    EXPECT_EQ(material->diffuse->b, 0.5);
    EXPECT_EQ(material->alpha, kMax);  // 1 - (-max), rounded
    EXPECT_EQ(material->shininess, 0.0);
    EXPECT_EQ(material->ambientIntensity, kMax);
    EXPECT_EQ(material->emissive->r, -kMax);
    EXPECT_EQ(material->emissive->g, 16.0);
    EXPECT_EQ(material->emissive->b, 0.0);

    // Face 0 1 2: A = (0, -max, 0), B = (0, 1, 1), C = (max, 0, 0): it spans a plane, and its
    // normal is that of A' = (0, -1, 0), B' = (0, 0, 0), C' = (1, 0, 0) scaled: about (0, 0, -1)
    // with a small lean towards -x and +y.
    const _tagFace* face = in_file_order(m->shells->faceGroups->faces)[0];
    EXPECT_LT(face->normal->z, -0.5);
    EXPECT_NE(face->normal->z, 1.0);
}

// ---------------------------------------------------------------------------------------------
// Huge faces: 10,000 corners in one face line, given straight to OLAddFaceEdge (a file's line
// stops at 511 bytes).

TEST_F(HostileText, TenThousandCornersInOneFace) {
    constexpr int kCorners = 10000;
    const struct {
        const char* what;
        int points;                // points in the shell
        int (*index)(int corner);  // the point index of each corner
    } cases[] = {
        {"distinct points", kCorners, [](int i) { return i; }},
        {"every corner at point 0", 1, [](int) { return 0; }},
        {"ten points round and round", 10, [](int i) { return i % 10; }},
    };
    for (const auto& c : cases) {
        _tagModel* m = o.OLAddModel("huge");
        models.push_back(m);
        _tagShell* s = m->shells = o.OLAddShell(m);
        for (int i = 0; i < c.points; ++i) {
            s->points = o.OLAddPoint(s, std::cos(i * 0.001), std::sin(i * 0.001), 0);
        }
        _tagFaces* g = s->faceGroups = o.OLAddFaces(s);
        string line = "<Face ix=\"";
        for (int i = 0; i < kCorners; ++i) line += std::to_string(c.index(i)) + " ";
        line.back() = '"';
        line += "/>";
        g->faces = o.OLAddFaceEdge(g, line.data());
        o.OLAddMate(s);
        o.OLModelNormal(m);
        o.OLModelVertexNormal(m);

        ASSERT_NE(g->faces, nullptr) << c.what;
        const std::vector<_tagEdge*> ring = corners(g->faces);
        ASSERT_EQ(ring.size(), static_cast<std::size_t>(kCorners)) << c.what;
        for (int i = 0; i < kCorners; ++i) {
            ASSERT_EQ(ring[i]->point->index, c.index(i)) << c.what << " corner " << i;
            ASSERT_EQ(ring[i]->next->prev, ring[i]) << c.what;
            ASSERT_TRUE(unit_and_finite(ring[i]->normal)) << c.what;
        }
        EXPECT_TRUE(unit_and_finite(g->faces->normal)) << c.what;
    }
}

TEST_F(HostileText, AFaceLineOfTenThousandCornersInAFileIsCutAt511Bytes) {
    string points = "<Shell>\n<XYZ>\n";
    for (int i = 0; i < 10; ++i) points += std::to_string(i) + " " + std::to_string(i * i) + " 0\n";
    string line = "<Face ix=\"";
    for (int i = 0; i < 10000; ++i) line += std::to_string(i % 10) + " ";
    line.back() = '"';
    _tagModel* m = read(points + "</XYZ>\n<Faces>\n" + line + "/>\n</Faces>\n</Shell>\n");
    _tagFace* face = m->shells->faceGroups->faces;
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->next, nullptr);  // later pieces hold no "<Face": they are skipped
    // The first piece: 10 bytes of tag, then 501 bytes of "d " pairs; the list runs to the
    // piece's end without its closing quote.
    EXPECT_EQ(corners(face).size(), 251u);
}

// ---------------------------------------------------------------------------------------------
// Attribute values longer than the 49 bytes a value holds are cut to their first 49.

TEST_F(HostileText, AttributeValuesAreCutTo49Bytes) {
    for (const std::size_t size : {std::size_t{49}, std::size_t{50}, std::size_t{500}}) {
        const string value(size, 'v');
        const string kept = value.substr(0, 49);
        _tagModel* m = o.OLAddModel("values");
        models.push_back(m);
        string texture = "<Texture Id=\"" + value + "\" url=\"" + value + "\"/>";
        m->textures = o.OLAddTexture(m, texture.data());
        EXPECT_STREQ(m->textures->id, kept.c_str()) << size;
        EXPECT_EQ(string(m->textures->path), "C:\\models\\" + kept) << size;

        string material = "<Material Id=\"" + value + "\" diffuseColor=\"0.5 0.25 0.125" +
                          string(size, ' ') + "\" shininess=\"" + string(size, '7') + "\"/>";
        m->materials = o.OLAddMaterial(m, material.data());
        EXPECT_STREQ(m->materials->id, kept.c_str()) << size;
        EXPECT_EQ(m->materials->diffuse->b, 0.125) << size;
        EXPECT_EQ(m->materials->shininess, std::stod(string(49, '7'))) << size;

        // A reference is cut the same way, so an over-long Id is still found by itself.
        string reference = "<Texture Ref=\"" + value + "\"/>";
        EXPECT_EQ(o.OLSearchTexture(m, reference.data()), m->textures) << size;

        char* cut = o.BetweenKeywords(texture.data(), 0, const_cast<char*>("Id=\""),
                                      const_cast<char*>("\""));
        EXPECT_EQ(string(cut), kept) << size;
        delete[] cut;
    }
}

TEST_F(HostileText, AnAttributeThatOverrunsTheLineBufferLosesItsClosingQuote) {
    // 13 bytes of tag and 500 of value: the line's first piece has no closing quote, so its Id
    // is the empty text; the second piece is an entry of its own, without any Id.
    _tagModel* m = read("<Textures>\n<Texture Id=\"" + string(500, 'v') + "\"/>\n</Textures>\n");
    const std::vector<_tagTexture*> textures = in_file_order(m->textures);
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_STREQ(textures[0]->id, "");
    EXPECT_EQ(textures[1]->id, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Deep lists: 10,000 textures and 10,000 materials, referenced first, last and not at all.

TEST_F(HostileText, TenThousandTexturesAndMaterials) {
    constexpr int kCount = 10000;
    string text = "<Textures>\n";
    for (int i = 0; i < kCount; ++i) text += "<Texture Id=\"t" + std::to_string(i) + "\"/>\n";
    text += "</Textures>\n<Materials>\n";
    for (int i = 0; i < kCount; ++i) text += "<Material Id=\"m" + std::to_string(i) + "\"/>\n";
    text += "</Materials>\n<Shell>\n<XYZ>\n0 0 0\n1 0 0\n0 1 0\n</XYZ>\n";
    const char* refs[][2] = {{"t0", "m0"}, {"t9999", "m9999"}, {"t10000", "m-1"}};
    for (const auto& ref : refs) {
        text += "<Faces>\n<Texture Ref=\"" + string(ref[0]) + "\"/>\n<Material Ref=\"" + ref[1] +
                "\"/>\n<Face ix=\"0 1 2\"/>\n</Faces>\n";
    }
    text += "</Shell>\n";

    const int firstNumber = nextTextureNumber;
    _tagModel* m = read(text);
    const std::vector<_tagTexture*> textures = in_file_order(m->textures);
    ASSERT_EQ(textures.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(in_file_order(m->materials).size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(textures.front()->number, firstNumber + kCount - 1);
    EXPECT_EQ(textures.back()->number, firstNumber);
    EXPECT_EQ(nextTextureNumber, firstNumber + kCount);

    const std::vector<_tagFaces*> groups = in_file_order(m->shells->faceGroups);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_STREQ(groups[0]->texture->id, "t0");
    EXPECT_STREQ(groups[0]->material->id, "m0");
    EXPECT_STREQ(groups[1]->texture->id, "t9999");
    EXPECT_STREQ(groups[1]->material->id, "m9999");
    EXPECT_EQ(groups[2]->texture, nullptr);
    EXPECT_EQ(groups[2]->material, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Bytes that are not UTF-8, in lines and in file names: carried as they are.

TEST_F(HostileText, NonUtf8BytesInLinesAreKeptAsTheyAre) {
    const string sjis = "\x83\x65\x83\x58";  // Shift-JIS, as the files' authors write them
    const string invalid = "\xff\xfe\x80\xc0";
    _tagModel* m = read("<Textures \xff>\n<Texture Id=\"" + sjis + "\" url=\"" + invalid +
                        "\\\x95\x5c.bmp\"/>\n</Textures>\n<Materials>\n<Material Id=\"" + invalid +
                        "\"/>\n</Materials>\n<Shell \x82\xa0>\n<XYZ>\n\xff 1 2\n</XYZ>\n<Faces>\n"
                        "<Texture Ref=\"" +
                        sjis + "\"/>\n<Material Ref=\"" + invalid + "\"/>\n</Faces>\n</Shell>\n");
    ASSERT_NE(m->textures, nullptr);
    EXPECT_EQ(string(m->textures->id), sjis);
    EXPECT_EQ(string(m->textures->path), "C:\\models\\" + invalid + "\\\x95\x5c.bmp");
    EXPECT_EQ(string(m->materials->id), invalid);
    ASSERT_NE(m->shells, nullptr);
    EXPECT_EQ(m->shells->faceGroups->texture, m->textures);
    EXPECT_EQ(m->shells->faceGroups->material, m->materials);
    // A point line that does not start with a number keeps the scanned values (zero here).
    EXPECT_EQ(m->shells->points->x, 0.0);
}

#if !defined(_WIN32)
// File names with bytes that are not UTF-8 (POSIX file names are bytes; Windows names go
// through the code page and are not tested here).
TEST(HostileFiles, NonUtf8FileNamesLoadOrAreReportedMissing) {
    TempDir dir;
    ORLK o;
    o.baseDirectory = dir.library_path();
    const string name = "\x82\xa0\xff\xfe.xv3";
    dir.write(name, xv3gen::gzip("<Shell>\n<XYZ>\n1 2 3\n</XYZ>\n</Shell>\n"));

    StdoutCapture out;
    _tagModel* model = o.OLKReadXV3(const_cast<char*>(name.c_str()));
    // A Shift-JIS name whose second byte is 0x5C is split there, as at every backslash.
    string split = "\x95\x5c.xv3";
    _tagModel* missing = o.OLKReadXV3(split.data());
    const string text = out.finish();

    ASSERT_NE(model, nullptr);
    EXPECT_EQ(string(model->name), name);
    EXPECT_EQ(model->shells->points->z, 3.0);
    EXPECT_EQ(missing, nullptr);
    EXPECT_NE(text.find(dir.library_path(name)), string::npos);
    EXPECT_NE(text.find(dir.library_path(split)), string::npos);
    EXPECT_EQ(dir.files(), std::vector<string>{name});  // no temporary copy left behind
    o.OLFreeModel(model);
}
#endif

}  // namespace
