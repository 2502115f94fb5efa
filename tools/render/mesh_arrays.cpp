// One walk over the shells, face groups, faces and half-edges of a model, writing vertices.
#include "tools/render/mesh_arrays.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "model/walks.h"
#include "orinlink/orlk.h"

namespace orinrender {
namespace {

// Every position is written as (p - centre) * scale. For example, with centre x 10 and scale 0.5,
// x 12 becomes 1.0. For this to work, build_arrays() must set out.centre and out.scale before any
// face is written.
struct Writer {
    MeshArrays& out;

    void position(std::vector<float>& to, const _tagPoint* p) const {
        to.push_back(static_cast<float>((p->x - out.centre[0]) * out.scale));
        to.push_back(static_cast<float>((p->y - out.centre[1]) * out.scale));
        to.push_back(static_cast<float>((p->z - out.centre[2]) * out.scale));
    }
    void vertex(const _tagPoint* normal, const _tagPoint* p) const {
        std::vector<float>& t = out.triangles;
        t.push_back(static_cast<float>(normal->x));
        t.push_back(static_cast<float>(normal->y));
        t.push_back(static_cast<float>(normal->z));
        position(t, p);
    }
    // A segment runs from the half-edge's own point to the point of the next half-edge.
    void segment(std::vector<float>& to, const _tagEdge* e) const {
        position(to, e->point);
        position(to, e->next->point);
    }
};

bool finite(const _tagPoint* p) {
    return std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z);
}

// The normal's length is not checked: any non-null normal with finite coordinates is accepted.
bool finite_unit(const _tagPoint* n) { return n != nullptr && finite(n); }

// One face: its border and edge segments, and its triangles as a fan from the first corner.
// `ring` is the caller's, kept across faces so that its memory is reused.
void add_face(const Writer& w, _tagFace* face, Normals normals, bool withEdges,
              std::vector<_tagEdge*>& ring) {
    static const _tagPoint up = {0, 0.0, 0.0, 1.0, 1.0f, nullptr, nullptr, nullptr, nullptr};
    MeshArrays& out = w.out;
    ++out.faces;
    ring.clear();
    // The face's corner edges are collected into `ring` in the order of the walk.
    orlk::model::visit_corners(face, [&ring](_tagEdge* e) {
        ring.push_back(e);
        return false;
    });
    if (ring.size() < 2) return;  // a face of one corner spans no edge
    const _tagPoint* faceNormal = finite_unit(face->normal) ? face->normal : &up;
    auto normal_of = [&](const _tagEdge* e) {
        return normals == Normals::corner && finite_unit(e->normal) ? e->normal : faceNormal;
    };
    // Each edge between two faces appears as two mated half-edges. std::less gives pointers a
    // total order, so only the half-edge at the lower address writes the segment, and the edge is
    // drawn once.
    const std::less<const _tagEdge*> before;
    // These sizes are remembered so that the segments of a face that turns out to be undrawable
    // can be taken back.
    const std::size_t borders = out.borders.size(), edges = out.edges.size();
    bool drawable = true;
    for (_tagEdge* e : ring) {
        drawable = drawable && finite(e->point);
        if (!orlk::model::spans_edge(e)) continue;
        if (e->mate == nullptr) {
            w.segment(out.borders, e);
        } else if (withEdges && before(e, e->mate)) {
            w.segment(out.edges, e);
        }
    }
    // The face still counts in out.faces but adds nothing to the arrays.
    if (!drawable) {  // a corner at an infinite or undefined place
        out.borders.resize(borders);
        out.edges.resize(edges);
        ++out.leftOut;
        return;
    }
    // A fan turns n corners into n - 2 triangles: ABCD becomes ABC and ACD. A face with two
    // corners draws no triangle but keeps its segments.
    for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
        w.vertex(normal_of(ring[0]), ring[0]->point);
        w.vertex(normal_of(ring[i]), ring[i]->point);
        w.vertex(normal_of(ring[i + 1]), ring[i + 1]->point);
    }
}

}  // namespace

MeshArrays build_arrays(_tagModel* model, Normals normals, bool withEdges) {
    MeshArrays out;
    // A null model yields empty arrays with a scale of 1.
    if (model == nullptr) return out;

    // The bounding box first: positions are written relative to its middle.
    bool any = false;
    // Points that are not finite are still counted, but they are skipped for the box. The first
    // finite point sets both low and high.
    for (_tagShell* shell = model->shells; shell != nullptr; shell = shell->next) {
        for (_tagPoint* p = shell->points; p != nullptr; p = p->next) {
            ++out.points;
            if (!finite(p)) continue;
            const double xyz[3] = {p->x, p->y, p->z};
            for (int i = 0; i < 3; ++i) {
                out.low[i] = any ? std::min(out.low[i], xyz[i]) : xyz[i];
                out.high[i] = any ? std::max(out.high[i], xyz[i]) : xyz[i];
            }
            any = true;
        }
    }
    // Halves first: neither the middle nor the half extent overflows for any finite box.
    double half = 0;
    for (int i = 0; i < 3; ++i) {
        // For a box with high 1e308 and low -1e308, high - low would overflow to infinity, while
        // the halves give a finite 1e308. When no point is finite, low and high stay 0.
        out.centre[i] = out.low[i] / 2 + out.high[i] / 2;
        half = std::max(half, out.high[i] / 2 - out.low[i] / 2);
    }
    // For a half extent of 5, the scale is 0.2, which maps the largest side of 10 onto [-1, 1]. A
    // zero half extent, or one so small that 1 / half overflows, gives a scale of 1 instead.
    out.scale = half > 0 && std::isfinite(1 / half) ? 1 / half : 1;

    const Writer w{out};
    std::vector<_tagEdge*> ring;
    for (_tagShell* shell = model->shells; shell != nullptr; shell = shell->next) {
        for (_tagFaces* group = shell->faceGroups; group != nullptr; group = group->next) {
            GroupRange range;
            // The group's range covers the vertices written between this line and the count below.
            // A group that draws no triangle is dropped.
            range.first = out.vertexCount();
            const _tagMaterial* m = group->material;
            if (m != nullptr && m->diffuse != nullptr) {
                range.rgb[0] = static_cast<float>(m->diffuse->r);
                range.rgb[1] = static_cast<float>(m->diffuse->g);
                range.rgb[2] = static_cast<float>(m->diffuse->b);
            } else {
                std::fill(range.rgb, range.rgb + 3, kNoMaterialGrey);
            }
            for (_tagFace* face = group->faces; face != nullptr; face = face->next) {
                add_face(w, face, normals, withEdges, ring);
            }
            range.count = out.vertexCount() - range.first;
            if (range.count > 0) out.groups.push_back(range);
        }
    }
    return out;
}

}  // namespace orinrender
