// xv3gen: writes a generated XV3 model file, gzip-compressed as the library reads them.
//
//   xv3gen grid COLUMNS ROWS OUT [--plain]
//   xv3gen trigrid COLUMNS ROWS OUT [--plain] [--obj OBJFILE]
//   xv3gen sphere SLICES STACKS OUT [--plain]
//   xv3gen cube [SIZE] OUT [--plain]
//   xv3gen groups|fan|refs|materials COUNT OUT [--plain]
//   xv3gen zigzag|zigzaglists|scatter|rounding|roundlists|collide|emptygroups|soup|bomb|cr COUNT
//   OUT [--plain] xv3gen plaingrid|flipgrid|twicegrid COLUMNS ROWS OUT [--plain]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tools/xv3gen/xv3gen.h"

namespace {

// Prints the synopsis to stderr and returns 2, the status main gives for any argument list it
// cannot match; a failed write returns 1 instead.
int usage() {
    std::fprintf(
        stderr,
        "usage: xv3gen grid COLUMNS ROWS OUT [--plain]\n"
        "       xv3gen trigrid COLUMNS ROWS OUT [--plain] [--obj OBJFILE]\n"
        "       xv3gen sphere SLICES STACKS OUT [--plain]\n"
        "       xv3gen cube [SIZE] OUT [--plain]\n"
        "       xv3gen groups|fan|refs|materials COUNT OUT [--plain]\n"
        "       xv3gen "
        "zigzag|zigzaglists|scatter|rounding|roundlists|collide|emptygroups|soup|bomb|cr COUNT "
        "OUT [--plain]\n"
        "       xv3gen plaingrid|flipgrid|twicegrid COLUMNS ROWS OUT [--plain]\n"
        "--plain writes the text uncompressed; --obj also writes the same triangles as\n"
        "Wavefront OBJ, with its material library beside it (OBJFILE less .obj, .mtl).\n");
    return 2;
}

// Accepts only a whole base-10 integer from minimum to 200000000, so "0" fails where minimum is 1
// and "12x" fails on its trailing text; on false, value is left as it was.
bool to_int(const std::string& text, int minimum, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // The empty test is needed because strtol parses nothing from "" and leaves end on its
    // terminating null, which would otherwise pass as 0.
    if (text.empty() || *end != '\0' || parsed < minimum || parsed > 200000000) return false;
    value = static_cast<int>(parsed);
    return true;
}

// The OBJ twin of a triangle grid and its material library (the OBJ name with .mtl for .obj).
bool write_obj(const std::string& path, int columns, int rows) {
    // A path ending in .obj and longer than 4 characters loses that ending, so "out/grid.obj"
    // gives "out/grid.mtl"; any other path keeps its whole text, so "grid" gives "grid.mtl".
    std::string mtlPath = path;
    if (mtlPath.size() > 4 && mtlPath.compare(mtlPath.size() - 4, 4, ".obj") == 0) {
        mtlPath.resize(mtlPath.size() - 4);
    }
    mtlPath += ".mtl";
    // The OBJ's mtllib line gets only the name after the last slash, so it names the library that
    // sits beside the OBJ.
    const std::size_t slash = mtlPath.find_last_of('/');
    const std::string mtlName = slash == std::string::npos ? mtlPath : mtlPath.substr(slash + 1);
    // Both files are written uncompressed; the library is not tried if the OBJ fails, and either
    // failure reports the OBJ path.
    if (!xv3gen::write_file(path, xv3gen::triangle_grid_obj(columns, rows, mtlName), true) ||
        !xv3gen::write_file(mtlPath, xv3gen::triangle_grid_mtl(), true)) {
        std::fprintf(stderr, "xv3gen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// The hostile shapes made from one count; false for another kind.
bool counted_shape(const std::string& kind, int count, std::string& text) {
    using Make = std::string (*)(int);
    // Consulted only after main's groups, fan, refs and materials branch, so a name here that
    // repeated one of those four would never be reached.
    static const std::pair<const char*, Make> shapes[] = {
        {"zigzag", xv3gen::zigzag_fan},
        {"zigzaglists", xv3gen::zigzag_fan_in_lists},
        {"scatter", xv3gen::scattered_fan},
        {"rounding", xv3gen::rounded_fan},
        {"roundlists", xv3gen::rounding_between_lists},
        {"collide", xv3gen::colliding_references},
        {"emptygroups", xv3gen::repeated_then_empty_groups},
        {"soup", xv3gen::triangle_soup},
        {"bomb", xv3gen::empty_point_lines},
        {"cr", xv3gen::carriage_returns},
    };
    for (const auto& [name, make] : shapes) {
        if (kind == name) {
            text = make(count);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool plain = false;
    std::string obj;
    // Flags are taken out wherever they stand and the rest kept in order; "--obj" takes the next
    // argument, but as the last argument it stays a positional and counts towards args.size().
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain") == 0) {
            plain = true;
        } else if (std::strcmp(argv[i], "--obj") == 0 && i + 1 < argc) {
            obj = argv[++i];
        } else {
            args.emplace_back(argv[i]);
        }
    }
    // OUT is always the last positional, read as args.back(), so each branch checks the exact
    // count to keep the output name from being read as a number.
    if (args.size() < 2) return usage();
    const std::string& kind = args[0];
    std::string text;
    int a = 0, b = 0;
    if (kind == "grid" && args.size() == 4 && to_int(args[1], 1, a) && to_int(args[2], 1, b)) {
        text = xv3gen::grid(a, b);
    } else if (kind == "trigrid" && args.size() == 4 && to_int(args[1], 1, a) &&
               to_int(args[2], 1, b)) {
        text = xv3gen::triangle_grid(a, b);
        // The OBJ twin is written before the XV3 file, and failing to write it exits 1 with OUT
        // unwritten; --obj with any other kind is ignored.
        if (!obj.empty() && !write_obj(obj, a, b)) return 1;
    } else if (kind == "sphere" && args.size() == 4 && to_int(args[1], 3, a) &&
               to_int(args[2], 2, b)) {
        text = xv3gen::sphere(a, b);
    } else if (args.size() == 3 && to_int(args[1], 1, a) &&
               (kind == "groups" || kind == "fan" || kind == "refs" || kind == "materials")) {
        if (kind == "groups") text = xv3gen::one_face_groups(a);
        if (kind == "fan") text = xv3gen::fan(a);
        if (kind == "refs") text = xv3gen::references(a);
        if (kind == "materials") text = xv3gen::materials(a);
    } else if (args.size() == 3 && to_int(args[1], 1, a) && counted_shape(kind, a, text)) {
    } else if (args.size() == 4 && to_int(args[1], 1, a) && to_int(args[2], 1, b) &&
               (kind == "plaingrid" || kind == "flipgrid" || kind == "twicegrid")) {
        text = kind == "plaingrid"  ? xv3gen::plain_grid(a, b)
               : kind == "flipgrid" ? xv3gen::flipped_grid(a, b)
                                    : xv3gen::doubled_grid(a, b);
    } else if (kind == "cube" && (args.size() == 2 || args.size() == 3)) {
        double size = 1.0;
        if (args.size() == 3) {
            char* end = nullptr;
            size = std::strtod(args[1].c_str(), &end);
            if (*end != '\0' || !(size > 0.0)) return usage();
        }
        text = xv3gen::cube(size);
    } else {
        return usage();
    }
    const std::string& out = args.back();
    if (!xv3gen::write_file(out, text, plain)) {
        std::fprintf(stderr, "xv3gen: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
