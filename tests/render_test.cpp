// orinmodel render: the program is run on models and its pictures are read back and checked by
// their pixels; the vertex arrays behind them are checked on small models.
#include "tools/render/render.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "orinlink/orlk.h"
#include "tests/support/child.h"
#include "tests/support/model_files.h"
#include "tools/render/mesh_arrays.h"
#include "tools/xv3gen/xv3gen.h"

namespace {

using orinrender::caption_band;

const std::string kData = ORINLINK_EXAMPLE_DATA;

// A copy of the sample model `name` in `dir`: a load expands a temporary copy beside its file,
// and tests that run at once must not share one.
std::string sample(const TempDir& dir, const std::string& name) {
    dir.write(name, read_bytes(std::filesystem::path(kData) / name));
    return (dir.path() / name).string();
}

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator<(const Rgb& o) const { return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b; }
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool is(const unsigned char c[3]) const { return r == c[0] && g == c[1] && b == c[2]; }
};

struct Png {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgb at(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// Reads a PNG file with libpng into RGB rows from the top; empty when it is not one.
Png read_png(const std::filesystem::path& path) {
    Png png;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.string().c_str())) return png;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return png;
    png.width = static_cast<int>(image.width);
    png.height = static_cast<int>(image.height);
    png.rgb = std::move(rgb);
    return png;
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs orinmodel with `args` (each one word), its standard error kept apart.
Outcome orinmodel(const std::vector<std::string>& args) {
    TempDir errDir;
    const std::filesystem::path errFile = errDir.path() / "stderr";
    std::vector<std::string> argv = {ORINMODEL_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    // The library's own texts in UTF-8, as the tests write them. Under LeakSanitizer, what
    // OSMesa keeps until it is unloaded is not reported (Mesa's libraries only).
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string lsanOptions =
        (lsan != nullptr && *lsan != '\0' ? std::string(lsan) + ":" : "") +
        "print_suppressions=0:suppressions=" ORINLINK_MESA_LEAKS;
    const ChildResult child =
        run_child(argv, {errFile.string(), {"LC_ALL=C.UTF-8", "LSAN_OPTIONS=" + lsanOptions}});
    return {child.status, child.out, read_bytes(errFile)};
}

// Renders `model` into `dir`/out.png with `options` and reads the picture back.
Png render(const TempDir& dir, const std::string& model, std::vector<std::string> options = {}) {
    const std::filesystem::path out = dir.path() / "out.png";
    std::vector<std::string> args = {"render", model, out.string()};
    args.insert(args.end(), options.begin(), options.end());
    const Outcome run = orinmodel(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return read_png(out);
}

bool is_background(const Rgb& c) { return c.is(orinrender::kBackground); }

// What the model covers: the pixels above the caption that are not background.
struct Coverage {
    int pixels = 0;
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    std::map<Rgb, int> colours;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

Coverage coverage(const Png& png) {
    Coverage c;
    const int area = png.height - caption_band(png.width, png.height);
    for (int y = 0; y < area; ++y) {
        for (int x = 0; x < png.width; ++x) {
            const Rgb px = png.at(x, y);
            if (is_background(px)) continue;
            ++c.pixels;
            ++c.colours[px];
            c.left = std::min(c.left, x);
            c.right = std::max(c.right, x);
            c.top = std::min(c.top, y);
            c.bottom = std::max(c.bottom, y);
        }
    }
    return c;
}

// The colours that cover at least `share` of the model's pixels, most frequent first.
std::vector<Rgb> main_colours(const Coverage& c, double share) {
    std::vector<std::pair<int, Rgb>> counted;
    for (const auto& [colour, n] : c.colours) {
        if (n >= share * c.pixels) counted.push_back({n, colour});
    }
    std::sort(counted.rbegin(), counted.rend());
    std::vector<Rgb> out;
    for (const auto& entry : counted) out.push_back(entry.second);
    return out;
}

// A lit diffuse colour is the material's colour times one light level for all three channels.
bool lit_from(const Rgb& c, const double diffuse[3]) {
    const double v[3] = {c.r / 255.0, c.g / 255.0, c.b / 255.0};
    const double k = (v[0] * diffuse[0] + v[1] * diffuse[1] + v[2] * diffuse[2]) /
                     (diffuse[0] * diffuse[0] + diffuse[1] * diffuse[1] + diffuse[2] * diffuse[2]);
    for (int i = 0; i < 3; ++i) {
        if (std::abs(v[i] - k * diffuse[i]) > 0.02) return false;
    }
    return k > 0.1;
}

const double kPaint[3] = {0.8, 0.3, 0.2};
const double kGlass[3] = {0.6, 0.8, 0.9};
const double kRubber[3] = {0.3, 0.6, 0.35};

TEST(Render, TheCubeFillsItsShareOfThePictureInItsThreeMaterials) {
    TempDir dir;
    const Png png =
        render(dir, sample(dir, "cube.xv3"), {"--normals", "face", "--size", "640x480"});
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 480);
    const Coverage c = coverage(png);

    // Seen from a corner, a cube of side s is a hexagon of area sqrt(3) s^2 in a box of
    // sqrt(2) s by 4 s / sqrt(6): it fills 3/4 of that box. The box is the taller than wide
    // here, so the camera fits its height to 88 % of the area above the caption, centred.
    const int area = png.height - caption_band(png.width, png.height);
    const double boxH = 0.88 * area, boxW = boxH * std::sqrt(2.0) / (4 / std::sqrt(6.0));
    EXPECT_NEAR(c.height(), boxH, 3);
    EXPECT_NEAR(c.width(), boxW, 3);
    EXPECT_NEAR(c.top, area - 1 - c.bottom, 2);
    EXPECT_NEAR(c.left, png.width - 1 - c.right, 2);
    EXPECT_NEAR(c.pixels / (png.width * double(png.height)), 0.75 * boxW * boxH / (640 * 480),
                0.01);

    // Flat faces: three colours, one for each material, and hardly anything else.
    const std::vector<Rgb> colours = main_colours(c, 0.05);
    ASSERT_EQ(colours.size(), 3u);
    int covered = 0;
    for (const Rgb& colour : colours) covered += c.colours.at(colour);
    EXPECT_GT(covered, 0.98 * c.pixels);
    int paint = 0, glass = 0, rubber = 0;
    for (const Rgb& colour : colours) {
        paint += lit_from(colour, kPaint);
        glass += lit_from(colour, kGlass);
        rubber += lit_from(colour, kRubber);
    }
    EXPECT_EQ(paint, 1);
    EXPECT_EQ(glass, 1);
    EXPECT_EQ(rubber, 1);
}

TEST(Render, EachViewLooksFromItsSide) {
    // The sample cube has its materials on opposite faces: front and back paint, top and
    // bottom glass, left and right rubber.
    struct Case {
        const char* view;
        const double* material;
    };
    for (const Case& view : {Case{"front", kPaint}, Case{"top", kGlass}, Case{"side", kRubber}}) {
        TempDir dir;
        const Coverage c = coverage(render(dir, sample(dir, "cube.xv3"), {"--view", view.view}));
        const std::vector<Rgb> colours = main_colours(c, 0.05);
        ASSERT_EQ(colours.size(), 1u) << view.view;
        EXPECT_TRUE(lit_from(colours[0], view.material)) << view.view;
        EXPECT_NEAR(c.width(), c.height(), 2) << view.view;  // a square face on
    }
}

// Green levels along a line of the picture inside the model, less `inset` pixels at each end.
std::vector<int> levels(const Png& png, bool row, int at, int from, int to, int inset) {
    std::vector<int> out;
    for (int i = from + inset; i <= to - inset; ++i) {
        out.push_back(row ? png.at(i, at).g : png.at(at, i).g);
    }
    return out;
}

int largest_step(const std::vector<int>& line) {
    int step = 0;
    for (std::size_t i = 1; i < line.size(); ++i)
        step = std::max(step, std::abs(line[i] - line[i - 1]));
    return step;
}

TEST(Render, CornerNormalsShadeTheSphereSmoothlyAndFaceNormalsInFacets) {
    TempDir dir;
    const Png smooth = render(dir, sample(dir, "sphere.xv3"));
    const Png flat = render(dir, sample(dir, "sphere.xv3"), {"--normals", "face"});
    ASSERT_EQ(smooth.width, 800);
    ASSERT_EQ(flat.width, 800);
    const Coverage c = coverage(smooth);

    // A sphere fits a square and covers most of it (a circle would cover pi/4 of it).
    EXPECT_NEAR(c.width(), c.height(), 0.05 * c.height());
    EXPECT_NEAR(c.height(), 0.88 * (smooth.height - caption_band(800, 600)), 3);
    const double share = c.pixels / (double(c.width()) * c.height());
    EXPECT_GT(share, 0.70);
    EXPECT_LT(share, 0.80);

    // Across the middle, both ways: small steps between neighbours over a wide range of light
    // with corner normals; jumps at the facets' borders with face normals.
    const int midX = (c.left + c.right) / 2, midY = (c.top + c.bottom) / 2;
    for (bool row : {true, false}) {
        const int at = row ? midY : midX;
        const int from = row ? c.left : c.top, to = row ? c.right : c.bottom;
        const std::vector<int> soft = levels(smooth, row, at, from, to, 4);
        const std::vector<int> hard = levels(flat, row, at, from, to, 4);
        const auto [low, high] = std::minmax_element(soft.begin(), soft.end());
        EXPECT_GT(*high - *low, 60) << row;
        EXPECT_LE(largest_step(soft), 5) << row;
        EXPECT_GE(largest_step(hard), 15) << row;
    }
}

// Two unit squares side by side on z = 0, the right one listed clockwise: its normal points
// down, away from a viewer above.
const char kOneFlipped[] =
    "<Shell Id=\"pair\">\n<XYZ>\n0 0 0\n1 0 0\n2 0 0\n0 1 0\n1 1 0\n2 1 0\n</XYZ>\n"
    "<Faces>\n<Face ix=\"0 1 4 3\"/>\n<Face ix=\"4 5 2 1\"/>\n</Faces>\n</Shell>\n";

TEST(Render, AFaceWhoseNormalPointsAwayShowsDark) {
    TempDir dir;
    dir.write("pair.xv3", xv3gen::gzip(kOneFlipped));
    for (const char* normals : {"corner", "face"}) {
        const Png png = render(dir, (dir.path() / "pair.xv3").string(),
                               {"--view", "top", "--normals", normals});
        const Coverage c = coverage(png);
        ASSERT_GT(c.pixels, 0) << normals;
        const int y = (c.top + c.bottom) / 2;
        const Rgb lit = png.at(c.left + c.width() / 4, y);
        const Rgb dark = png.at(c.left + 3 * c.width() / 4, y);
        EXPECT_GT(lit.g, 150) << normals;
        EXPECT_LT(dark.g, 60) << normals;
        EXPECT_FALSE(is_background(dark)) << normals;  // drawn, not culled
        EXPECT_EQ(dark.r, dark.g);                     // the grey of a face without material
    }
}

TEST(Render, OpenBordersAndEdgesShowInTheirOwnColours) {
    struct Case {
        std::string model;
        std::vector<std::string> options;
        bool borders, edges;
    };
    const Case cases[] = {
        {"grid.xv3", {}, true, false},
        {"sphere.xv3", {}, false, false},
        {"cube.xv3", {}, false, false},
        {"cube.xv3", {"--edges"}, false, true},
        {"grid.xv3", {"--edges", "--view", "top"}, true, true},
    };
    for (const Case& k : cases) {
        TempDir dir;
        const Coverage c = coverage(render(dir, sample(dir, k.model), k.options));
        int borders = 0, edges = 0;
        for (const auto& [colour, n] : c.colours) {
            if (colour.is(orinrender::kBorderColour)) borders += n;
            if (colour.is(orinrender::kEdgeColour)) edges += n;
        }
        EXPECT_EQ(borders > 100, k.borders) << k.model << " " << borders;
        EXPECT_EQ(borders == 0, !k.borders) << k.model << " " << borders;
        EXPECT_EQ(edges > 100, k.edges) << k.model << " " << edges;
        EXPECT_EQ(edges == 0, !k.edges) << k.model << " " << edges;
    }
}

TEST(Render, AnEmptyModelGivesAPictureThatSaysSo) {
    TempDir dir;
    dir.write("empty.xv3", xv3gen::gzip(""));
    const Png png = render(dir, (dir.path() / "empty.xv3").string());
    ASSERT_EQ(png.width, 800);
    ASSERT_EQ(png.height, 600);
    // Text across the middle and nothing else above the caption: only the text's colour.
    const Coverage c = coverage(png);
    ASSERT_EQ(c.colours.size(), 1u);
    EXPECT_TRUE(c.colours.begin()->first.is(orinrender::kTextColour));
    EXPECT_GT(c.pixels, 300);
    EXPECT_NEAR((c.top + c.bottom) / 2.0, (600 - caption_band(800, 600)) / 2.0, 10);
    EXPECT_NEAR((c.left + c.right) / 2.0, 400, 10);
}

TEST(Render, AModelThatDoesNotLoadWritesNothing) {
    TempDir dir;
    dir.write("not_gzip.xv3", "<Shell>\n");
    dir.write("earlier.png", "an earlier picture");
    for (const std::string model : {"missing.xv3", "not_gzip.xv3"}) {
        for (const std::string out : {"new.png", "earlier.png"}) {
            const Outcome run =
                orinmodel({"render", (dir.path() / model).string(), (dir.path() / out).string()});
            EXPECT_EQ(run.status, 1) << model;
            EXPECT_NE(run.out.find("// エラーが発生しました！"), std::string::npos) << run.out;
            EXPECT_EQ(dir.files(), (std::vector<std::string>{"earlier.png", "not_gzip.xv3"}));
            EXPECT_EQ(read_bytes(dir.path() / "earlier.png"), "an earlier picture");
        }
    }
}

TEST(Render, APictureThatCannotBeWrittenFailsAndLeavesNothing) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "taken.png");
    TempDir models;
    const std::string cube = sample(models, "cube.xv3");
    for (const std::string out : {"no/such/dir/out.png", "taken.png"}) {
        const Outcome run = orinmodel({"render", cube, (dir.path() / out).string()});
        EXPECT_EQ(run.status, 1) << out;
        EXPECT_EQ(run.err.rfind("orinmodel: cannot write " + (dir.path() / out).string(), 0), 0u)
            << run.err;
        EXPECT_EQ(dir.files(), std::vector<std::string>{}) << out;
    }
}

TEST(Render, WrongOptionsAreRefusedWithTheUsage) {
    TempDir dir;
    const std::string cube = kData + "/cube.xv3", out = (dir.path() / "out.png").string();
    const std::vector<std::vector<std::string>> cases = {
        {cube},
        {cube, out, "extra.png"},
        {cube, out, "--size"},
        {cube, out, "--size", "800"},
        {cube, out, "--size", "800x"},
        {cube, out, "--size", "x600"},
        {cube, out, "--size", "-800x600"},
        {cube, out, "--size", "15x600"},
        {cube, out, "--size", "800x8193"},
        {cube, out, "--size", "800x600x2"},
        {cube, out, "--size", "800x 600"},
        {cube, out, "--size", " 800x600"},
        {cube, out, "--size", "99999999999999999999x600"},
        {cube, out, "--view", "diagonal"},
        {cube, out, "--normals", "smooth"},
        {cube, out, "--wire"},
    };
    for (const std::vector<std::string>& c : cases) {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.begin(), c.end());
        const Outcome run = orinmodel(args);
        const std::string shown = args.back();
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.err.rfind("orinmodel: ", 0), 0u) << shown << run.err;
        EXPECT_NE(run.err.find("usage: orinmodel info FILE"), std::string::npos) << shown;
        EXPECT_EQ(run.out, "") << shown;  // refused before anything loads
        EXPECT_EQ(dir.files(), std::vector<std::string>{}) << shown;
    }
}

TEST(Render, HelpNamesRender) {
    const Outcome run = orinmodel({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("orinmodel render FILE OUT.png [--size WxH]"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

// Loads XV3 text through a session of our own (no ports) for the array tests.
class Arrays : public ::testing::Test {
protected:
    _tagModel* load(const std::string& text) {
        dir.write("m.xv3", xv3gen::gzip(text));
        session.baseDirectory = dir.library_path();
        char name[] = "m.xv3";
        testing::internal::CaptureStdout();
        _tagModel* model = session.OLKReadXV3(name);
        testing::internal::GetCapturedStdout();
        if (model != nullptr) models.push_back(model);
        return model;
    }
    ~Arrays() override {
        for (_tagModel* m : models) session.OLFreeModel(m);
    }
    TempDir dir;
    ORLK session;
    std::vector<_tagModel*> models;
};

TEST_F(Arrays, PolygonsBecomeFansAndEveryEdgeIsDrawnOnce) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t faces, points, triangles, edges, borders, groups;
    };
    const Case cases[] = {
        {"cube", xv3gen::cube(2.0), 6, 8, 12, 12, 0, 3},
        {"grid", xv3gen::grid(3, 2), 6, 12, 12, 7, 10, 1},
        {"pentagon",
         "<Shell>\n<XYZ>\n0 0 0\n2 0 0\n3 1 0\n1 2 0\n-1 1 0\n</XYZ>\n"
         "<Faces>\n<Face ix=\"0 1 2 3 4\"/>\n</Faces>\n</Shell>\n",
         1, 5, 3, 0, 5, 1},
        // A face of two corners draws no triangle; its two half-edges run between the same
        // points both ways, are each other's mate and make one edge. One of one corner draws
        // nothing.
        {"two and one",
         "<Shell>\n<XYZ>\n0 0 0\n1 0 0\n</XYZ>\n"
         "<Faces>\n<Face ix=\"0 1\"/>\n<Face ix=\"1\"/>\n</Faces>\n</Shell>\n",
         2, 2, 0, 1, 0, 0},
        {"empty", "", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        _tagModel* model = load(c.text);
        ASSERT_NE(model, nullptr) << c.what;
        const orinrender::MeshArrays mesh =
            orinrender::build_arrays(model, orinrender::Normals::corner, true);
        EXPECT_EQ(mesh.faces, c.faces) << c.what;
        EXPECT_EQ(mesh.points, c.points) << c.what;
        EXPECT_EQ(mesh.vertexCount(), 3 * c.triangles) << c.what;
        EXPECT_EQ(mesh.edges.size(), 6 * c.edges) << c.what;
        EXPECT_EQ(mesh.borders.size(), 6 * c.borders) << c.what;
        EXPECT_EQ(mesh.groups.size(), c.groups) << c.what;
    }
}

TEST_F(Arrays, PositionsFillTheUnitBoxAroundTheMiddle) {
    struct Case {
        const char* what;
        const char* points;
        double centre[3];
        float x[3];
    };
    const Case cases[] = {
        // Far from the origin, a float alone could not tell 1e7 from 1e7 + 0.25.
        {"far",
         "10000000 0 5\n10000000.25 0 5\n10000000 0.25 5\n",
         {10000000.125, 0.125, 5},
         {-1, 1, -1}},
        // Beyond what a float holds, and their differences beyond what a double holds.
        {"huge", "-1.5e308 0 0\n1.5e308 0 0\n0 1e308 0\n", {0, 0.5e308, 0}, {-1, 1, 0}},
        {"tiny", "0 0 0\n1e-30 0 0\n0 1e-30 0\n", {0.5e-30, 0.5e-30, 0}, {-1, 1, -1}},
    };
    for (const Case& c : cases) {
        _tagModel* model = load(std::string("<Shell>\n<XYZ>\n") + c.points +
                                "</XYZ>\n<Faces>\n<Face ix=\"0 1 2\"/>\n</Faces>\n</Shell>\n");
        ASSERT_NE(model, nullptr) << c.what;
        const orinrender::MeshArrays mesh =
            orinrender::build_arrays(model, orinrender::Normals::face, false);
        ASSERT_EQ(mesh.vertexCount(), 3u) << c.what;
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(mesh.centre[i], c.centre[i]) << c.what << i;
            EXPECT_FLOAT_EQ(mesh.triangles[6 * i + 3], c.x[i]) << c.what << i;
        }
        for (float v : mesh.triangles) {
            EXPECT_TRUE(std::isfinite(v) && std::abs(v) <= 1.0f) << c.what;
        }
    }
}

TEST_F(Arrays, FacesWithCornersThatAreNotFiniteAreLeftOutAndCounted) {
    // The second face has a corner at infinity, the third one at an undefined place. A file
    // cannot hold such corners (every number read is finite), a program can set them.
    _tagModel* model = load(
        "<Shell>\n<XYZ>\n0 0 0\n1 0 0\n0 1 0\n2 0 0\n2 1 1\n</XYZ>\n"
        "<Faces>\n<Face ix=\"0 1 2\"/>\n<Face ix=\"1 3 2\"/>\n<Face ix=\"0 4 2\"/>\n</Faces>\n"
        "</Shell>\n");
    ASSERT_NE(model, nullptr);
    session.OLSearchPoint(model->shells, 3)->x = HUGE_VAL;
    session.OLSearchPoint(model->shells, 4)->x = NAN;
    const orinrender::MeshArrays mesh =
        orinrender::build_arrays(model, orinrender::Normals::corner, false);
    EXPECT_EQ(mesh.faces, 3u);
    EXPECT_EQ(mesh.points, 5u);
    EXPECT_EQ(mesh.leftOut, 2u);
    EXPECT_EQ(mesh.vertexCount(), 3u);
    EXPECT_EQ(mesh.borders.size(), 2 * 6u);  // 0-1 and 2-0; 1-2 has its mate in the second face
    for (float v : mesh.triangles) EXPECT_TRUE(std::isfinite(v));
    const double high[3] = {1, 1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mesh.low[i], 0) << i;
        EXPECT_EQ(mesh.high[i], high[i]) << i;
    }
}

}  // namespace
