// Loads an XV3 model through the library and shows what it holds, or writes it as Wavefront OBJ.
//
//   orinmodel info FILE
//   orinmodel obj FILE OUT.obj
//
// FILE is gzip-compressed XV3, such as examples/data/cube.xv3; the library's banner and its
// messages about the load come first.
#include <orlk.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// The library keeps every list newest first; these give the records in the order of the file.
template <typename Record>
std::vector<Record*> in_file_order(Record* head) {
    std::vector<Record*> records;
    for (Record* r = head; r != nullptr; r = r->next) records.push_back(r);
    std::reverse(records.begin(), records.end());
    return records;
}

// The corners of a face in the order of its face line: the ring starts after `edges`.
std::vector<_tagEdge*> corners(_tagFace* face) {
    std::vector<_tagEdge*> result;
    if (face->edges == nullptr) return result;
    _tagEdge* first = face->edges->next != nullptr ? face->edges->next : face->edges;
    _tagEdge* e = first;
    do {
        result.push_back(e);
        e = e->next;
    } while (e != nullptr && e != first);
    return result;
}

struct Summary {
    int shells = 0, points = 0, uvs = 0, faces = 0, faceGroups = 0, halfEdges = 0, openEdges = 0;
    double low[3] = {std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity()};
    double high[3] = {-low[0], -low[1], -low[2]};
};

Summary summarise(_tagModel* model) {
    Summary s;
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
                for (_tagEdge* e : corners(face)) {
                    ++s.halfEdges;
                    if (e->mate == nullptr) ++s.openEdges;
                }
            }
        }
    }
    return s;
}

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
        std::printf("shell %d%s\n", shell->index, shell->notLattice ? "" : " (lattice)");
        for (_tagFaces* group : in_file_order(shell->faceGroups)) {
            int faces = 0;
            for (_tagFace* face = group->faces; face != nullptr; face = face->next) ++faces;
            std::printf("  face group: %d faces, material %s, texture %s\n", faces,
                        group->material ? text_or(group->material->id, "?") : "-",
                        group->texture ? text_or(group->texture->id, "?") : "-");
        }
    }
}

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
                const std::vector<_tagEdge*> ring = corners(face);
                if (ring.empty()) continue;
                // One corner without a texture coordinate or normal drops it for the whole face:
                // OBJ wants every corner of a face alike.
                bool withUv = true, withNormal = true;
                for (_tagEdge* e : ring) {
                    withUv = withUv && e->uv != nullptr;
                    withNormal = withNormal && e->normal != nullptr;
                }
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
                    if (withUv || withNormal) std::fputc('/', file);
                    if (withUv) std::fprintf(file, "%d", uvBase + ring[i]->uv->index);
                    if (withNormal) std::fprintf(file, "/%d", normalBase + static_cast<int>(i));
                }
                std::fputc('\n', file);
                if (withNormal) normalBase += static_cast<int>(ring.size());
            }
        }
        pointBase += static_cast<int>(points.size());
        uvBase += static_cast<int>(uvs.size());
    }
    return std::fclose(file) == 0;
}

int usage() {
    std::fprintf(stderr, "usage: orinmodel info FILE\n       orinmodel obj FILE OUT.obj\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    if (!((command == "info" && argc == 3) || (command == "obj" && argc == 4))) return usage();

    // The library finds a model as its directory, a backslash and the name.
    const std::string file = argv[2];
    const std::size_t slash = file.find_last_of("/\\");
    std::string directory = slash == std::string::npos ? "." : file.substr(0, slash);
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    if (directory.empty()) directory = "/";

    ORLKInit(directory.data());
    _tagModel* model = ORLKReadXV3(name.data());
    if (model == nullptr) return 1;

    int status = 0;
    if (command == "info") {
        print_info(model);
    } else if (!write_obj(model, argv[3])) {
        std::fprintf(stderr, "orinmodel: cannot write %s\n", argv[3]);
        status = 1;
    }
    ORLKFreeModel(model);
    return status;
}
