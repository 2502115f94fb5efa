// The attribute parsers on any line, driven through the public members on a small closed model
// (a cube of six quads with texture coordinates, two textures, two materials). The first byte
// picks the parser; the rest is the line, cut at its first NUL as the reader's lines are.
#include <cstddef>
#include <cstdint>
#include <string>

#include "orinlink/orlk.h"

namespace {

// Builds a fresh cube so that each input starts from the same model.
struct Cube {
    explicit Cube(ORLK& o) : o(o) {
        model = o.OLAddModel("cube.xv3");
        shell = model->shells = o.OLAddShell(model);
        for (int i = 0; i < 8; ++i) {
            shell->points = o.OLAddPoint(shell, i & 1, (i >> 1) & 1, (i >> 2) & 1);
            shell->uvs = o.OLAddUV(shell, (i & 1) * 0.5, ((i >> 1) & 1) * 0.5);
        }
        char texture1[] = "<Texture Id=\"t1\" url=\"a.bmp\"/>";
        char texture2[] = "<Texture Id=\"t2\"/>";
        model->textures = o.OLAddTexture(model, texture1);
        model->textures = o.OLAddTexture(model, texture2);
        char material1[] = "<Material Id=\"m1\" diffuseColor=\"1 0 0\"/>";
        char material2[] = "<Material Id=\"m2\" transparency=\"0.5\"/>";
        model->materials = o.OLAddMaterial(model, material1);
        model->materials = o.OLAddMaterial(model, material2);
        group = shell->faceGroups = o.OLAddFaces(shell);
        const char* faces[] = {"0 2 3 1", "4 5 7 6", "0 1 5 4", "2 6 7 3", "0 4 6 2", "1 3 7 5"};
        for (const char* corners : faces) {
            std::string line = std::string("<Face ix=\"") + corners + "\" tx=\"" + corners + "\"/>";
            group->faces = o.OLAddFaceEdge(group, line.data());
        }
        o.OLAddMate(shell);
    }
    ~Cube() { o.OLFreeModel(model); }
    Cube(const Cube&) = delete;
    Cube& operator=(const Cube&) = delete;

    ORLK& o;
    _tagModel* model;
    _tagShell* shell;
    _tagFaces* group;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static ORLK* o = [] {
        auto* session = new ORLK;
        session->baseDirectory = "C:\\models";
        return session;
    }();
    std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
    line = line.c_str();
    Cube cube(*o);
    switch (data[0] % 7) {
        case 0:
            cube.group->faces = o->OLAddFaceEdge(cube.group, line.data());
            o->OLAddMate(cube.shell);
            break;
        case 1:
            cube.model->materials = o->OLAddMaterial(cube.model, line.data());
            break;
        case 2:
            cube.model->textures = o->OLAddTexture(cube.model, line.data());
            break;
        case 3:
            o->OLSetEdgeRoundingUp(cube.shell, line.data());
            break;
        case 4:
            o->OLSetPointRoundingUp(cube.shell, line.data());
            break;
        case 5:
            cube.group->material = o->OLSearchMaterial(cube.model, line.data());
            cube.group->texture = o->OLSearchTexture(cube.model, line.data());
            break;
        default:
            // A new face group of its own, so that a face line meets an empty group too.
            cube.group = cube.shell->faceGroups = o->OLAddFaces(cube.shell);
            cube.group->faces = o->OLAddFaceEdge(cube.group, line.data());
            o->OLAddMate(cube.shell);
            break;
    }
    o->OLModelNormal(cube.model);
    o->OLModelVertexNormal(cube.model);
    return 0;
}
