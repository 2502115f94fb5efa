// Hostile shapes beyond the first four: each makes a naive load slow, bloated or unsafe in a way
// of its own, and a sound load must read every one in time and memory linear in its size.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/xv3gen/shell_writer.h"
#include "tools/xv3gen/xv3gen.h"

namespace xv3gen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A small generator of its own, so that every run makes the same text.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }

private:
    std::uint64_t state_;
};

// A closed fan round point 0 whose ring point k lies at height `height(k)`.
std::string fan_with_heights(int triangles, const std::function<double(int)>& height,
                             std::string* extra = nullptr, int lists = 1) {
    std::vector<Vec3> points = {{0.0, 0.0, 0.0}};
    for (int k = 0; k < triangles; ++k) {
        const double angle = 2.0 * kPi * k / triangles;
        points.push_back({std::cos(angle), std::sin(angle), height(k)});
    }
    std::vector<Face> faces;
    for (int k = 0; k < triangles; ++k) faces.push_back({{0, 1 + k, 1 + (k + 1) % triangles}, {}});
    std::string out;
    ShellWriter shell(out);
    shell.start("fan");
    shell.points(points);
    const std::size_t per =
        (faces.size() + static_cast<std::size_t>(lists) - 1) / static_cast<std::size_t>(lists);
    for (std::size_t from = 0; from < faces.size(); from += per) {
        const auto to =
            faces.begin() + static_cast<std::ptrdiff_t>(std::min(from + per, faces.size()));
        shell.faces(std::vector<Face>(faces.begin() + static_cast<std::ptrdiff_t>(from), to), "",
                    "");
    }
    if (extra != nullptr) out += *extra;
    shell.end();
    return out;
}

}  // namespace

std::string zigzag_fan(int triangles) {
    return fan_with_heights(triangles, [](int k) { return k % 2 == 0 ? 1.0 : -1.0; });
}

std::string zigzag_fan_in_lists(int triangles) {
    return fan_with_heights(
        triangles, [](int k) { return k % 2 == 0 ? 1.0 : -1.0; }, nullptr, 3);
}

std::string scattered_fan(int triangles) {
    Random random(0x5eed);
    std::vector<double> heights(static_cast<std::size_t>(triangles));
    for (double& h : heights) h = 4.0 * random.unit() - 2.0;
    return fan_with_heights(triangles, [&](int k) { return heights[static_cast<std::size_t>(k)]; });
}

std::string rounded_fan(int triangles) {
    // Every edge of the hub named once, then as many lines naming edges that do not exist: from
    // the hub to itself and between ring points that share no edge.
    std::string lines = "<Edges>\n";
    for (int k = 0; k < triangles; ++k) {
        lines += "<Edge ix=\"0 " + std::to_string(1 + k) + "\" WRnd=\"0.5\"/>\n";
    }
    for (int k = 0; k < triangles; ++k) {
        const int to = k % 2 == 0 ? 0 : 1 + (k + triangles / 2) % triangles;
        lines += "<Edge ix=\"0 " + std::to_string(to) + "\" WRnd=\"0.25\"/>\n";
    }
    lines += "</Edges>\n";
    return fan_with_heights(
        triangles, [](int) { return 0.0; }, &lines);
}

std::string rounding_between_lists(int triangles) {
    // After the fan, one empty face list and one rounding line on a hub edge, again and again.
    std::string lines;
    for (int k = 0; k < triangles; ++k) {
        lines += "<Faces>\n</Faces>\n<Edges>\n<Edge ix=\"0 " +
                 std::to_string(1 + (triangles - 1 - k)) + "\" WRnd=\"0.5\"/>\n</Edges>\n";
    }
    return fan_with_heights(
        triangles, [](int) { return 0.1; }, &lines);
}

namespace {

// libstdc++'s hash of a text (MurmurHash64A with its fixed seed), and the steps to invert its
// block mixing: Ids that all hash alike under it, which a table with that hash keeps in one chain.
constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ull;
constexpr std::uint64_t kSeed = 0xc70f6907ull;

std::uint64_t shift_mix(std::uint64_t v) { return v ^ (v >> 47); }  // its own inverse

std::uint64_t inverse(std::uint64_t odd) {
    std::uint64_t x = odd;  // Newton's iteration doubles the correct low bits each step
    for (int i = 0; i < 6; ++i) x *= 2 - odd * x;
    return x;
}

std::uint64_t load(std::string_view eight) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(eight[std::size_t(i)]);
    return v;
}

bool usable_in_id(std::uint64_t block) {
    for (int i = 0; i < 8; ++i) {
        const auto c = static_cast<unsigned char>(block >> (8 * i));
        if (c < 0x21 || c == '"' || c == '<' || c == '>' || c == '/' || c == '=' || c == 0x7f)
            return false;
    }
    return true;
}

// `count` Ids of 16 bytes whose hashes are all equal: the first block counts, the second is
// solved for so that the state after it is the same for every Id.
std::vector<std::string> colliding_ids(int count) {
    const std::uint64_t mulInverse = inverse(kMul);
    const std::uint64_t start = kSeed ^ (16 * kMul);
    const std::uint64_t target = 0x0123456789abcdefull;
    std::vector<std::string> ids;
    for (std::uint64_t n = 0; static_cast<int>(ids.size()) < count; ++n) {
        char first[9];
        std::snprintf(first, sizeof first, "c%07llu", static_cast<unsigned long long>(n));
        const std::uint64_t k1 = load(std::string_view(first, 8));
        const std::uint64_t state = (start ^ (shift_mix(k1 * kMul) * kMul)) * kMul;
        const std::uint64_t data = state ^ (target * mulInverse);
        const std::uint64_t k2 = shift_mix(data * mulInverse) * mulInverse;
        if (!usable_in_id(k2)) continue;
        std::string id(first, 8);
        for (int i = 0; i < 8; ++i) id += static_cast<char>(k2 >> (8 * i));
        ids.push_back(std::move(id));
    }
    return ids;
}

}  // namespace

std::string colliding_references(int count) {
    const std::vector<std::string> ids = colliding_ids(count);
    std::string out = "<Materials>\n";
    for (const std::string& id : ids)
        out += "<Material Id=\"" + id + "\" diffuseColor=\"1 0 0\"/>\n";
    out += "</Materials>\n<Textures>\n";
    for (const std::string& id : ids) out += "<Texture Id=\"" + id + "\" url=\"t.bmp\"/>\n";
    out += "</Textures>\n";
    ShellWriter shell(out);
    shell.start("refs");
    shell.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    out += "<Faces>\n";
    for (const std::string& id : ids) {
        out += "<Material Ref=\"" + id + "\"/>\n<Texture Ref=\"" + id + "\"/>\n";
    }
    out += "<Face ix=\"0 1 2\"/>\n</Faces>\n";
    shell.end();
    return out;
}

namespace {

std::string grid_of_triangles(int columns, int rows, const std::function<bool(int, int)>& flip,
                              bool twice) {
    std::vector<Vec3> points;
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= columns; ++i) points.push_back({double(i), double(j), 0.0});
    }
    std::vector<Face> faces;
    const int stride = columns + 1;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const int a = j * stride + i;
            Face lower{{a, a + 1, a + 1 + stride}, {}};
            Face upper{{a, a + 1 + stride, a + stride}, {}};
            if (flip(i, j)) std::swap(lower.points[1], lower.points[2]);
            if (flip(i, j)) std::swap(upper.points[1], upper.points[2]);
            faces.push_back(lower);
            if (twice) faces.push_back(lower);
            faces.push_back(upper);
            if (twice) faces.push_back(upper);
        }
    }
    std::string out;
    ShellWriter shell(out);
    shell.start("grid");
    shell.points(points);
    shell.faces(faces, "", "");
    shell.end();
    return out;
}

}  // namespace

std::string plain_grid(int columns, int rows) {
    return grid_of_triangles(
        columns, rows, [](int, int) { return false; }, false);
}

std::string flipped_grid(int columns, int rows) {
    return grid_of_triangles(
        columns, rows, [](int i, int j) { return (i + j) % 2 == 1; }, false);
}

std::string doubled_grid(int columns, int rows) {
    return grid_of_triangles(
        columns, rows, [](int, int) { return false; }, true);
}

std::string repeated_then_empty_groups(int count) {
    // One group where every edge waits twice over (a strip of triangles, each given twice the
    // same way round), then groups with nothing in them.
    std::string out = doubled_grid(std::max(1, count / 4), 1);
    const std::size_t end = out.rfind("</Shell>");
    std::string empty;
    for (int g = 0; g < count; ++g) empty += "<Faces>\n</Faces>\n";
    out.insert(end, empty);
    return out;
}

std::string triangle_soup(int triangles) {
    std::vector<Vec3> points;
    std::vector<Face> faces;
    const int side = static_cast<int>(std::sqrt(static_cast<double>(triangles))) + 1;
    for (int t = 0; t < triangles; ++t) {
        const double x = t % side;
        const double y = t / side;
        const int first = static_cast<int>(points.size());
        points.push_back({x, y, 0.0});
        points.push_back({x + 1, y, 0.0});
        points.push_back({x, y + 1, 0.0});
        faces.push_back({{first, first + 1, first + 2}, {}});
    }
    std::string out;
    ShellWriter shell(out);
    shell.start("soup");
    shell.points(points);
    shell.faces(faces, "", "");
    shell.end();
    return out;
}

std::string empty_point_lines(int lines) {
    std::string out = "<Shell Id=\"bomb\">\n<XYZ>\n";
    out.append(static_cast<std::size_t>(lines), '\n');
    out += "</XYZ>\n</Shell>\n";
    return out;
}

std::string carriage_returns(int count) {
    // Point lines, each ended by a carriage return alone, in long runs between line feeds.
    std::string out = "<Shell Id=\"cr\">\n<XYZ>\n";
    for (int i = 0; i < count; ++i) {
        out += "1 2 3\r";
        if (i % 1000 == 999) out += '\n';
    }
    out += "\n</XYZ>\n</Shell>\n";
    return out;
}

}  // namespace xv3gen
