// Loads an XV3 model through the library and shows what it holds, writes it as Wavefront OBJ, or
// draws it to a PNG picture.
//
//   orinmodel info FILE
//   orinmodel obj FILE OUT.obj
//   orinmodel render FILE OUT.png [--size WxH] [--view iso|front|top|side]
//                    [--normals corner|face] [--edges]
//
// FILE is gzip-compressed XV3, such as examples/data/cube.xv3; the library's banner and its
// messages about the load come first.
#include <orlk.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "model/walks.h"

#ifdef ORINMODEL_RENDER
#include "tools/files/replacing_file.h"
#include "tools/render/render.h"
#endif

namespace {

// The library keeps every list newest first; these give the records in the order of the file.
template <typename Record>
std::vector<Record*> in_file_order(Record* head) {
    std::vector<Record*> records;
    for (Record* r = head; r != nullptr; r = r->next) records.push_back(r);
    // Reversing the newest-first walk puts the first record of the file at index 0; a null head
    // gives an empty vector.
    std::reverse(records.begin(), records.end());
    return records;
}

// The corners of a face in the order of its face line.
std::vector<_tagEdge*> corners(_tagFace* face) {
    std::vector<_tagEdge*> result;
    orlk::model::visit_corners(face, [&](_tagEdge* edge) {
        result.push_back(edge);
        return false;
    });
    return result;
}

// The low corner starts at plus infinity and the high one at minus infinity, so the first point
// sets both; with no points they stay infinite, which is why print_info shows the box only when
// points is above zero.
struct Summary {
    int shells = 0, points = 0, uvs = 0, faces = 0, faceGroups = 0, halfEdges = 0, openEdges = 0;
    double low[3] = {std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity()};
    double high[3] = {-low[0], -low[1], -low[2]};
};

Summary summarise(_tagModel* model) {
    Summary s;
    // Shells and points go in file order; UVs, groups and faces are only counted, so their lists
    // are walked as they stand.
    for (_tagShell* shell : in_file_order(model->shells)) {
        ++s.shells;
        for (_tagPoint* p : in_file_order(shell->points)) {
            ++s.points;
            const double xyz[3] = {p->x, p->y, p->z};
            for (int i = 0; i < 3; ++i) {
                s.low[i] = std::min(s.low[i], xyz[i]);
                s.high[i] = std::max(s.high[i], xyz[i]);
            }
        }
        for (_tagUV* uv = shell->uvs; uv != nullptr; uv = uv->next) ++s.uvs;
        for (_tagFaces* group = shell->faceGroups; group != nullptr; group = group->next) {
            ++s.faceGroups;
            for (_tagFace* face = group->faces; face != nullptr; face = face->next) {
                ++s.faces;
                // Each corner of a face is one half-edge, and a half-edge with no mate lies on an
                // open border.
                for (_tagEdge* e : corners(face)) {
                    ++s.halfEdges;
                    if (e->mate == nullptr) ++s.openEdges;
                }
            }
        }
    }
    return s;
}

// Keeps printf off null ids and paths, which are printed as the fallback.
const char* text_or(const char* text, const char* fallback) {
    return text != nullptr ? text : fallback;
}

void print_info(_tagModel* model) {
    const Summary s = summarise(model);
    std::printf("model        %s\n", model->name);
    std::printf("shells       %d\n", s.shells);
    std::printf("points       %d\n", s.points);
    std::printf("uvs          %d\n", s.uvs);
    std::printf("faces        %d\n", s.faces);
    std::printf("face groups  %d\n", s.faceGroups);
    std::printf("half-edges   %d\n", s.halfEdges);
    std::printf("open edges   %d\n", s.openEdges);
    if (s.points > 0) {
        std::printf("bounding box (%g, %g, %g) - (%g, %g, %g)\n", s.low[0], s.low[1], s.low[2],
                    s.high[0], s.high[1], s.high[2]);
    }
    const std::vector<_tagMaterial*> materials = in_file_order(model->materials);
    std::printf("materials    %zu\n", materials.size());
    for (_tagMaterial* m : materials) {
        std::printf("  %-10s diffuse (%g, %g, %g) alpha %g shininess %g\n", text_or(m->id, "-"),
                    m->diffuse->r, m->diffuse->g, m->diffuse->b, m->alpha, m->shininess);
    }
    const std::vector<_tagTexture*> textures = in_file_order(model->textures);
    std::printf("textures     %zu\n", textures.size());
    for (_tagTexture* t : textures) {
        std::printf("  %-10s number %d  %s\n", text_or(t->id, "-"), t->number,
                    text_or(t->path, "-"));
    }
    for (_tagShell* shell : in_file_order(model->shells)) {
        // A shell whose notLattice is false is marked as a lattice.
        std::printf("shell %d%s\n", shell->index, shell->notLattice ? "" : " (lattice)");
        for (_tagFaces* group : in_file_order(shell->faceGroups)) {
            int faces = 0;
            for (_tagFace* face = group->faces; face != nullptr; face = face->next) ++faces;
            // "-" means the group has no material or texture, and "?" means it has one that
            // carries no id.
            std::printf("  face group: %d faces, material %s, texture %s\n", faces,
                        group->material ? text_or(group->material->id, "?") : "-",
                        group->texture ? text_or(group->texture->id, "?") : "-");
        }
    }
}

// OBJ numbers points, UVs and normals from 1 across the whole file, so each shell's indices are
// offset by everything written before it. For example, after a first shell of 8 points, index 0 of
// the second shell is written as 9.
bool write_obj(_tagModel* model, const char* out) {
    std::FILE* file = std::fopen(out, "w");
    if (file == nullptr) return false;
    std::fprintf(file, "# %s, written by orinmodel\n", model->name);
    int pointBase = 1, uvBase = 1, normalBase = 1;
    for (_tagShell* shell : in_file_order(model->shells)) {
        std::fprintf(file, "g shell%d\n", shell->index);
        const std::vector<_tagPoint*> points = in_file_order(shell->points);
        const std::vector<_tagUV*> uvs = in_file_order(shell->uvs);
        for (_tagPoint* p : points) std::fprintf(file, "v %.9g %.9g %.9g\n", p->x, p->y, p->z);
        for (_tagUV* t : uvs) std::fprintf(file, "vt %.9g %.9g\n", t->u, t->v);
        for (_tagFaces* group : in_file_order(shell->faceGroups)) {
            if (group->material != nullptr && group->material->id != nullptr) {
                std::fprintf(file, "usemtl %s\n", group->material->id);
            }
            for (_tagFace* face : in_file_order(group->faces)) {
                // A face with no corners gives no f line.
                const std::vector<_tagEdge*> ring = corners(face);
                if (ring.empty()) continue;
                // One corner without a texture coordinate or normal drops it for the whole face:
                // OBJ wants every corner of a face alike.
                bool withUv = true, withNormal = true;
                for (_tagEdge* e : ring) {
                    withUv = withUv && e->uv != nullptr;
                    withNormal = withNormal && e->normal != nullptr;
                }
                // Normals are written one per corner, even where corners share one, so a face's
                // normals are always the next ring.size() numbers. For example, the first such
                // face with 4 corners uses 1 to 4, and the next one starts at 5.
                if (withNormal) {
                    for (_tagEdge* e : ring) {
                        // Adding 0 turns a negative zero into a plain one.
                        std::fprintf(file, "vn %.6f %.6f %.6f\n", e->normal->x + 0.0,
                                     e->normal->y + 0.0, e->normal->z + 0.0);
                    }
                }
                std::fputc('f', file);
                for (std::size_t i = 0; i < ring.size(); ++i) {
                    std::fprintf(file, " %d", pointBase + ring[i]->point->index);
                    // This gives the forms "p", "p/t", "p//n" and "p/t/n": with a normal but no
                    // UV, the bare slash here and the one before the normal make the double slash.
                    if (withUv || withNormal) std::fputc('/', file);
                    if (withUv) std::fprintf(file, "%d", uvBase + ring[i]->uv->index);
                    if (withNormal) std::fprintf(file, "/%d", normalBase + static_cast<int>(i));
                }
                std::fputc('\n', file);
                // normalBase grows only when vn lines were written, so it stays equal to 1 plus
                // the number of normals in the file.
                if (withNormal) normalBase += static_cast<int>(ring.size());
            }
        }
        // The bases move on after the whole shell, because the point and UV indices of a shell's
        // faces are all read against the same base.
        pointBase += static_cast<int>(points.size());
        uvBase += static_cast<int>(uvs.size());
    }
    // Buffered output may only fail at close, so the result of fclose decides whether the write
    // counts as done.
    return std::fclose(file) == 0;
}

// Adjacent literals join into one text; the tail chosen at build time says whether render is
// present.
const char kUsage[] =
    "usage: orinmodel info FILE\n"
    "       orinmodel obj FILE OUT.obj\n"
    "       orinmodel render FILE OUT.png [--size WxH] [--view iso|front|top|side]\n"
    "                        [--normals corner|face] [--edges]\n"
#ifdef ORINMODEL_RENDER
    "render draws the model off-screen to a PNG picture (800x600, iso, corner normals by\n"
    "default): faces in their materials' diffuse colours, grey without one; --normals face\n"
    "shades them flat; --edges draws every edge; open borders show in magenta. A face whose\n"
    "normal points away from the viewer shows dark.\n";
#else
    "render is not in this build: it needs OSMesa, which the Linux build finds.\n";
#endif

// Status 2 marks a wrong command line, set apart from 1, which is a load or write that failed.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// A command line that cannot be right: the reason, then the usage.
int usage(const std::string& reason) {
    std::fprintf(stderr, "orinmodel: %s\n", reason.c_str());
    return usage();
}

#ifdef ORINMODEL_RENDER
// "WxH", digits only, with both sides in the range the renderer draws.
bool parse_size(const char* text, int& width, int& height) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    char* end = nullptr;
    errno = 0;
    const long w = std::strtol(text, &end, 10);
    // strtol would accept leading spaces or a sign, so the digit checks on the first character of
    // each side reject them. Tracing "800x600": w is 800, end stops at 'x', and end[1] is '6'.
    if (!digit(text[0]) || (*end != 'x' && *end != 'X') || !digit(end[1])) return false;
    const long h = std::strtol(end + 1, &end, 10);
    // errno is checked once, after both conversions, so an out-of-range value on either side fails
    // here. Trailing text after the height fails as well.
    if (*end != '\0' || errno != 0) return false;
    if (w < orinrender::kMinSide || w > orinrender::kMaxSide || h < orinrender::kMinSide ||
        h > orinrender::kMaxSide) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

struct RenderCommand {
    std::string model, out;
    orinrender::Options options;
};

// Reads the arguments after "render"; empty when they are right, else the reason.
std::string parse_render(int argc, char** argv, RenderCommand& command) {
    // Options may come before, between or after the two files; a later option overrides an earlier
    // one of the same name.
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--edges") {
            command.options.edges = true;
        } else if (arg == "--size" || arg == "--view" || arg == "--normals") {
            if (!hasValue) return arg + " wants a value";
            // The value is consumed here, so the loop skips it and never reads it as a file.
            const std::string value = argv[++i];
            orinrender::Options& o = command.options;
            if (arg == "--size") {
                if (!parse_size(value.c_str(), o.width, o.height)) {
                    return "--size wants WxH, each from 16 to 8192, such as 800x600: " + value;
                }
            } else if (arg == "--view") {
                if (value == "iso") {
                    o.view = orinrender::View::iso;
                } else if (value == "front") {
                    o.view = orinrender::View::front;
                } else if (value == "top") {
                    o.view = orinrender::View::top;
                } else if (value == "side") {
                    o.view = orinrender::View::side;
                } else {
                    return "--view wants iso, front, top or side: " + value;
                }
            } else if (value == "corner" || value == "face") {
                o.normals =
                    value == "corner" ? orinrender::Normals::corner : orinrender::Normals::face;
            } else {
                return "--normals wants corner or face: " + value;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option " + arg;
        } else {
            files.push_back(arg);
        }
    }
    // The first name left over is the model and the second is the PNG to write.
    if (files.size() != 2) return "render wants a model file and a PNG file to write";
    command.model = files[0];
    command.out = files[1];
    return {};
}
#endif

// The library finds a model as its directory, a backslash and the name.
void split(const std::string& file, std::string& directory, std::string& name) {
    // Both separators are accepted. "models/cube.xv3" gives "models" and "cube.xv3"; a bare
    // "cube.xv3" gives "." and the whole name.
    const std::size_t slash = file.find_last_of("/\\");
    directory = slash == std::string::npos ? "." : file.substr(0, slash);
    name = slash == std::string::npos ? file : file.substr(slash + 1);
    // "/cube.xv3" splits at index 0 and leaves an empty directory, which here becomes the root.
    if (directory.empty()) directory = "/";
}

// Starts the session in the file's directory and loads it. Null when it does not load; the
// library has said why.
_tagModel* load(const std::string& file, std::string& name) {
    std::string directory;
    split(file, directory, name);
    ORLKInit(directory.data());
    return ORLKReadXV3(name.data());
}

#ifdef ORINMODEL_RENDER
int render(const RenderCommand& command) {
    // A session of its own loads the model as ORLKReadXV3 does, without the link's start-up: no
    // banner and no UDP port, so a picture can be drawn while another program holds the port.
    std::string directory, name;
    split(command.model, directory, name);
    ORLK session;
    session.baseDirectory = directory;
    // On failure the session's load has already explained why, so only the status is returned.
    _tagModel* model = session.OLKReadXV3(name.data());
    if (model == nullptr) return 1;
    orinrender::Picture picture;
    std::string bytes;
    std::string error = orinrender::draw(model, name, command.options, picture);
    // The encode runs only after a draw with no error, so the first error met is the one shown.
    if (error.empty()) error = orinrender::encode_png(picture, bytes);
    // The model is freed before the error check, so it is released on both paths.
    session.OLFreeModel(model);
    if (!error.empty()) {
        std::fprintf(stderr, "orinmodel: cannot draw %s: %s\n", command.model.c_str(),
                     error.c_str());
        return 1;
    }
    // Whole or not at all: an earlier picture stays untouched when anything fails.
    const std::string problem = orinfiles::replace_file(command.out, bytes);
    if (!problem.empty()) {
        std::fprintf(stderr, "orinmodel: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // An asked-for help goes to standard output with status 0; usage() goes to standard error with
    // 2.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // render is matched before the count check below, so its own parser gives the reasons for a
    // wrong render command.
    if (argc >= 2 && std::strcmp(argv[1], "render") == 0) {
#ifdef ORINMODEL_RENDER
        RenderCommand command;
        const std::string wrong = parse_render(argc, argv, command);
        return wrong.empty() ? render(command) : usage(wrong);
#else
        return usage("render is not in this build");
#endif
    }
    if (argc < 3) return usage();
    const std::string command = argv[1];
    // info takes exactly FILE, and obj takes FILE and OUT; any other count or command prints the
    // usage.
    if (!((command == "info" && argc == 3) || (command == "obj" && argc == 4))) return usage();

    std::string name;
    _tagModel* model = load(argv[2], name);
    if (model == nullptr) return 1;

    int status = 0;
    if (command == "info") {
        print_info(model);
    } else if (!write_obj(model, argv[3])) {
        std::fprintf(stderr, "orinmodel: cannot write %s\n", argv[3]);
        status = 1;
    }
    // The model is freed whether or not the OBJ write worked; the status carries the outcome.
    ORLKFreeModel(model);
    return status;
}
