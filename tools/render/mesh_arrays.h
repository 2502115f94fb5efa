// The triangles, edges and open borders of a loaded model as flat vertex arrays, ready for
// glInterleavedArrays and glDrawArrays, built in one pass over the model's records.
#ifndef ORINLINK_TOOLS_RENDER_MESH_ARRAYS_H
#define ORINLINK_TOOLS_RENDER_MESH_ARRAYS_H

#include <cstddef>
#include <vector>

struct _tagModel;

namespace orinrender {

// Which normals light the faces: the corner normals of the load (smooth shading) or the face
// normals (flat shading).
enum class Normals { corner, face };

// The faces of one face group: vertices [first, first + count) of MeshArrays::triangles, drawn
// in the diffuse colour of the group's material.
struct GroupRange {
    std::size_t first = 0;
    std::size_t count = 0;
    float rgb[3] = {0, 0, 0};
};

struct MeshArrays {
    // Six floats a vertex, normal then position (GL_N3F_V3F), three vertices a triangle.
    std::vector<float> triangles;
    std::vector<GroupRange> groups;
    // Three floats a vertex, two vertices a segment (GL_V3F, GL_LINES): every edge between two
    // faces once, when edges are asked for; every half-edge without a mate (an open border).
    std::vector<float> edges;
    std::vector<float> borders;
    // Positions are (p - centre) * scale: `centre` is the middle of the bounding box of every
    // point and `scale` brings its largest side to 2, so that every position lies in [-1, 1].
    // Floats then keep the detail of a model far from the origin and hold a model of any size.
    double centre[3] = {0, 0, 0};
    double scale = 1;
    double low[3] = {0, 0, 0};
    double high[3] = {0, 0, 0};
    std::size_t faces = 0;    // every face of the model, drawn or not
    std::size_t points = 0;   // every point of the model
    std::size_t leftOut = 0;  // faces not drawn: a corner's coordinates are not finite
    std::size_t vertexCount() const { return triangles.size() / 6; }
};

// The colour of faces whose group has no material.
constexpr float kNoMaterialGrey = 0.7f;

// Faces of three or more corners become a fan of triangles from their first corner; faces of
// fewer corners draw no triangle but keep their edges. A missing normal falls back to the face
// normal, then to +z. A face with a corner whose coordinates are not finite is left out (and
// counted), and such points do not count for the bounding box.
MeshArrays build_arrays(_tagModel* model, Normals normals, bool withEdges);

}  // namespace orinrender

#endif  // ORINLINK_TOOLS_RENDER_MESH_ARRAYS_H
