// XV3 model texts for grids, spheres and cubes, and their gzip files.
#include "tools/xv3gen/xv3gen.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/xv3gen/shell_writer.h"

namespace xv3gen {
namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// Builds a flat lattice of (columns+1) x (rows+1) points in z = 0 with one quad per cell, using
// each quad's point list as its texture list too; for 2 x 1 the faces are "0 1 4 3" and "1 2 5 4".
std::string grid(int columns, int rows) {
    std::vector<Vec3> points;
    std::vector<Vec2> uvs;
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= columns; ++i) {
            points.push_back({double(i), double(j), 0.0});
            uvs.push_back(
                {columns > 0 ? double(i) / columns : 0.0, rows > 0 ? double(j) / rows : 0.0});
        }
    }
    std::vector<Face> faces;
    const int stride = columns + 1;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const int a = j * stride + i;
            std::vector<int> corners = {a, a + 1, a + 1 + stride, a + stride};
            faces.push_back({corners, corners});
        }
    }
    std::string out;
    ShellWriter shell(out);
    shell.start("grid");
    shell.points(points);
    shell.uvs(uvs);
    shell.faces(faces, "", "");
    shell.end();
    return out;
}

namespace {

// Points and texture coordinates of a grid, row by row; texture coordinates as pictures have them.
void grid_points(int columns, int rows, std::vector<Vec3>& points, std::vector<Vec2>& uvs) {
    // Row-major like grid(), so index j*(columns+1)+i is point (i, j) and its texture coordinate
    // alike; v grows with j, and only the XV3 writer flips it.
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= columns; ++i) {
            points.push_back({double(i), double(j), 0.0});
            uvs.push_back(
                {columns > 0 ? double(i) / columns : 0.0, rows > 0 ? double(j) / rows : 0.0});
        }
    }
}

// The two triangles of each quad, counter-clockwise seen from +z.
std::vector<Face> grid_triangles(int columns, int rows) {
    std::vector<Face> faces;
    faces.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) * 2);
    const int stride = columns + 1;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const int a = j * stride + i;
            // Both triangles share the diagonal from a to a+1+stride; in a 1 x 1 grid they are 0 1
            // 3 and 0 3 2.
            const std::vector<int> lower = {a, a + 1, a + 1 + stride};
            const std::vector<int> upper = {a, a + 1 + stride, a + stride};
            faces.push_back({lower, lower});
            faces.push_back({upper, upper});
        }
    }
    return faces;
}

}  // namespace

std::string triangle_grid(int columns, int rows) {
    std::vector<Vec3> points;
    std::vector<Vec2> uvs;
    grid_points(columns, rows, points, uvs);
    // The texture and material are declared ahead of the shell, and the one face group refers to
    // them by the Ids "paint" and "checker", so these names must change together.
    std::string out =
        "<Textures>\n<Texture Id=\"checker\" url=\"checker.bmp\"/>\n</Textures>\n"
        "<Materials>\n<Material Id=\"paint\" diffuseColor=\"0.8 0.3 0.2\" "
        "specularColor=\"0.5 0.5 0.5\" shininess=\"0.4\"/>\n</Materials>\n";
    ShellWriter shell(out);
    shell.start("grid");
    shell.points(points);
    shell.uvs(uvs);
    shell.faces(grid_triangles(columns, rows), "paint", "checker");
    shell.end();
    return out;
}

std::string triangle_grid_obj(int columns, int rows, const std::string& mtl) {
    std::vector<Vec3> points;
    std::vector<Vec2> uvs;
    grid_points(columns, rows, points, uvs);
    std::string out;
    if (!mtl.empty()) out += "mtllib " + mtl + "\n";
    for (const Vec3& p : points) {
        out += "v " + number(p.x) + ' ' + number(p.y) + ' ' + number(p.z) + '\n';
    }
    for (const Vec2& t : uvs) out += "vt " + number(t.u) + ' ' + number(t.v) + '\n';
    if (!mtl.empty()) out += "usemtl paint\n";
    for (const Face& face : grid_triangles(columns, rows)) {
        out += 'f';
        for (std::size_t k = 0; k < face.points.size(); ++k) {
            // OBJ counts from 1, so each index gets 1 added; since a face's uv indexes equal its
            // points, the first triangle of a 1 x 1 grid reads "f 1/1 2/2 4/4".
            const std::string p = std::to_string(face.points[k] + 1);
            const std::string t = std::to_string(face.uvs[k] + 1);
            out += ' ' + p + '/' + t;
        }
        out += '\n';
    }
    return out;
}

std::string triangle_grid_mtl() {
    return "newmtl paint\nKd 0.8 0.3 0.2\nKs 0.5 0.5 0.5\nNs 0.4\nmap_Kd checker.bmp\n";
}

std::string sphere(int slices, int stacks) {
    // Counts below 3 slices or 2 stacks are raised to those values before any index arithmetic.
    if (slices < 3) slices = 3;
    if (stacks < 2) stacks = 2;
    // Point 0 is the north pole, then the rings from north to south, then the south pole.
    std::vector<Vec3> points = {{0.0, 0.0, 1.0}};
    for (int r = 1; r < stacks; ++r) {
        // Only interior latitudes become rings, theta from pi/stacks to pi*(stacks-1)/stacks,
        // since each pole is a single point; 4 slices and 3 stacks give 1 + 2*4 + 1 = 10 points.
        const double theta = kPi * r / stacks;
        for (int s = 0; s < slices; ++s) {
            const double phi = 2.0 * kPi * s / slices;
            points.push_back({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                              std::cos(theta)});
        }
    }
    const int south = static_cast<int>(points.size());
    points.push_back({0.0, 0.0, -1.0});
    // ring(r, s) takes s modulo slices, so s + 1 on the last slice closes back onto that ring's
    // first point.
    auto ring = [slices](int r, int s) { return 1 + (r - 1) * slices + s % slices; };

    // Texture coordinates: a (slices + 1) x (stacks + 1) grid, so the seam has its own column.
    std::vector<Vec2> uvs;
    // The extra column s = slices has u = 1 but its faces reuse the s = 0 points through ring(),
    // so the last slice runs up to u = 1 instead of back to 0; v is 1 at the north row.
    for (int r = 0; r <= stacks; ++r) {
        for (int s = 0; s <= slices; ++s) {
            uvs.push_back({double(s) / slices, 1.0 - double(r) / stacks});
        }
    }
    auto uv = [slices](int r, int s) { return r * (slices + 1) + s; };

    std::vector<Face> faces;
    for (int s = 0; s < slices; ++s) {
        // Each slice gets a north triangle, stacks - 2 quads between adjacent rings, and a south
        // triangle, so 4 slices and 3 stacks give 4 * 3 = 12 faces.
        faces.push_back({{0, ring(1, s), ring(1, s + 1)}, {uv(0, s), uv(1, s), uv(1, s + 1)}});
        for (int r = 1; r + 1 < stacks; ++r) {
            faces.push_back({{ring(r, s), ring(r + 1, s), ring(r + 1, s + 1), ring(r, s + 1)},
                             {uv(r, s), uv(r + 1, s), uv(r + 1, s + 1), uv(r, s + 1)}});
        }
        const int last = stacks - 1;
        faces.push_back({{ring(last, s), south, ring(last, s + 1)},
                         {uv(last, s), uv(stacks, s), uv(last, s + 1)}});
    }
    std::string out;
    ShellWriter shell(out);
    shell.start("sphere");
    shell.points(points);
    shell.uvs(uvs);
    shell.faces(faces, "", "");
    shell.end();
    return out;
}

std::string cube(double size) {
    // Corners 0 to 3 are the bottom square at z = -h and 4 to 7 the top at z = +h, so size is the
    // edge length about the origin.
    const double h = size / 2.0;
    const std::vector<Vec3> points = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                                      {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
    const std::vector<Vec2> uvs = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};
    const std::vector<int> square = {0, 1, 2, 3};
    // Opposite faces share a material, so every view from a corner shows all three.
    const std::vector<Face> frontBack = {{{0, 1, 5, 4}, square}, {{2, 3, 7, 6}, square}};
    const std::vector<Face> topBottom = {{{4, 5, 6, 7}, square}, {{0, 3, 2, 1}, square}};
    const std::vector<Face> leftRight = {{{1, 2, 6, 5}, square}, {{3, 0, 4, 7}, square}};

    std::string out =
        "<Textures>\n"
        "<Texture Id=\"wood\" url=\"wood.bmp\"/>\n"
        "<Texture Id=\"marble\" url=\"marble.bmp\"/>\n"
        "</Textures>\n"
        "<Materials>\n"
        "<Material Id=\"paint\" diffuseColor=\"0.8 0.3 0.2\" specularColor=\"0.5 0.5 0.5\" "
        "shininess=\"0.4\"/>\n"
        "<Material Id=\"glass\" diffuseColor=\"0.6 0.8 0.9\" transparency=\"0.5\" "
        "shininess=\"0.9\"/>\n"
        "<Material Id=\"rubber\" diffuseColor=\"0.3 0.6 0.35\" ambientIntensity=\"0.1\"/>\n"
        "</Materials>\n";
    ShellWriter shell(out);
    shell.start("cube");
    shell.points(points);
    shell.uvs(uvs);
    shell.faces(frontBack, "paint", "wood");
    shell.faces(topBottom, "glass", "marble");
    shell.faces(leftRight, "rubber", "");
    // Rounding entries go after the face groups and before the shell closes: the four top edges
    // 4-5, 5-6, 6-7 and 7-4, and the four top corners.
    out += "<Edges>\n";
    for (int i = 4; i < 8; ++i) {
        out += "<Edge ix=\"" + std::to_string(i) + ' ' + std::to_string(i == 7 ? 4 : i + 1) +
               "\" WRnd=\"0.5\"/>\n";
    }
    out += "</Edges>\n<Vertices>\n";
    for (int i = 4; i < 8; ++i) out += "<Vertex ix=\"" + std::to_string(i) + "\" VRnd=\"0.25\"/>\n";
    out += "</Vertices>\n";
    shell.end();
    return out;
}

// The hostile shapes, each the smallest text that makes a naive load slow in its own way.

std::string one_face_groups(int groups) {
    std::string out;
    ShellWriter shell(out);
    shell.start("groups");
    shell.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // The same triangle is written in `groups` separate face lists, each without references, so
    // the number of groups grows while the geometry does not.
    const std::vector<Face> face = {{{0, 1, 2}, {}}};
    for (int g = 0; g < groups; ++g) shell.faces(face, "", "");
    shell.end();
    return out;
}

std::string fan(int triangles) {
    // The hub sits at z = 0.2 above the ring; the modulo makes the last triangle end on ring point
    // 1 and close the fan.
    std::vector<Vec3> points = {{0.0, 0.0, 0.2}};
    for (int k = 0; k < triangles; ++k) {
        const double angle = 2.0 * kPi * k / triangles;
        points.push_back({std::cos(angle), std::sin(angle), 0.0});
    }
    std::vector<Face> faces;
    for (int k = 0; k < triangles; ++k) {
        faces.push_back({{0, 1 + k, 1 + (k + 1) % triangles}, {}});
    }
    std::string out;
    ShellWriter shell(out);
    shell.start("fan");
    shell.points(points);
    shell.faces(faces, "", "");
    shell.end();
    return out;
}

namespace {

void material_lines(std::string& out, int count) {
    out += "<Materials>\n";
    for (int m = 0; m < count; ++m) {
        // Ids run from m0 upwards; the diffuse green is "0." followed by the last digit of m, so
        // m13 gets "0.5 0.3 0.25".
        out += "<Material Id=\"m" + std::to_string(m) + "\" diffuseColor=\"0.5 0." +
               std::to_string(m % 10) +
               " 0.25\" specularColor=\"0.2 0.2 0.2\" emissiveColor=\"0 0 0\" "
               "transparency=\"0.1\" shininess=\"0.3\" ambientIntensity=\"0.2\"/>\n";
    }
    out += "</Materials>\n";
}

}  // namespace

std::string references(int count) {
    // References alternate material (even r) and texture (odd r) with id r/2 % defined, so count 5
    // gives defined 2 and m0 t0 m1 t1 m0 ahead of the one face.
    const int defined = std::max(1, count / 2);
    std::string out;
    material_lines(out, defined);
    out += "<Textures>\n";
    for (int t = 0; t < defined; ++t) {
        out +=
            "<Texture Id=\"t" + std::to_string(t) + "\" url=\"t" + std::to_string(t) + ".bmp\"/>\n";
    }
    // The shell's opening tag is written here by hand, so ShellWriter is used only for the points
    // and the closing tag.
    out += "</Textures>\n<Shell Id=\"refs\">\n";
    ShellWriter shell(out);
    shell.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    out += "<Faces>\n";
    for (int r = 0; r < count; ++r) {
        const std::string id = std::to_string(r / 2 % defined);
        out +=
            r % 2 == 0 ? "<Material Ref=\"m" + id + "\"/>\n" : "<Texture Ref=\"t" + id + "\"/>\n";
    }
    out += "<Face ix=\"0 1 2\"/>\n</Faces>\n";
    shell.end();
    return out;
}

std::string materials(int count) {
    std::string out;
    material_lines(out, count);
    ShellWriter shell(out);
    shell.start("materials");
    shell.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const std::vector<Face> up = {{{0, 1, 2}, {}}};
    const std::vector<Face> down = {{{0, 2, 1}, {}}};
    // Group m carries material m and a triangle wound the other way from group m-1, alternating 0
    // 1 2 and 0 2 1.
    for (int m = 0; m < count; ++m)
        shell.faces(m % 2 == 0 ? up : down, "m" + std::to_string(m), "");
    shell.end();
    return out;
}

std::string gzip(std::string_view bytes) {
    z_stream z{};
    // Window bits 15 + 16 make zlib write a gzip header and trailer rather than its own; an init
    // failure returns an empty string.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    // The buffer is sized by deflateBound so one deflate call with Z_FINISH has room for the whole
    // stream; any status but Z_STREAM_END leaves the result empty.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(status == Z_STREAM_END ? z.total_out : 0);
    deflateEnd(&z);
    return out;
}

bool write_file(const std::string& path, std::string_view text, bool plain) {
    // Any existing file at path is truncated; the result is the stream state after flush, false if
    // the file could not be opened or written.
    const std::string bytes = plain ? std::string(text) : gzip(text);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file.flush());
}

}  // namespace xv3gen
