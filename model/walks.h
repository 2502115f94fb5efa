// Walks over the surface structure of a shell, in the order that pairing and normals rely on:
// face groups from the head along `next`, their faces likewise, and each face's ring from its
// `edges` along `next` once around.
#ifndef ORINLINK_MODEL_WALKS_H
#define ORINLINK_MODEL_WALKS_H

#include <cstddef>

#include "orinlink/model.h"

namespace orlk::model {

// A half-edge of a one-corner face has no following corner: it spans no edge and is never paired.
inline bool spans_edge(const _tagEdge* edge) { return edge->next != nullptr; }

// `visit(face)` returns true to end the walk; the result tells whether it did.
template <class Visit>
bool visit_faces(_tagShell* shell, Visit&& visit) {
    for (_tagFaces* group = shell->faceGroups; group != nullptr; group = group->next) {
        for (_tagFace* face = group->faces; face != nullptr; face = face->next) {
            if (visit(face)) return true;
        }
    }
    return false;
}

// Ends a walk that has run into a loop which does not lead back to its start, as a mesh with
// inconsistent mates can make. Brent's method: `revisits` is told each newly reached record and
// answers true once the walk has come round to a record it met before; it needs no memory of
// its own beyond a mark and two counters.
class CycleGuard {
public:
    explicit CycleGuard(const void* start) : mark_(start) {}

    bool revisits(const void* reached) {
        if (reached == mark_) return true;
        if (++steps_ == span_) {
            mark_ = reached;
            span_ *= 2;
            steps_ = 0;
        }
        return false;
    }

private:
    const void* mark_;
    std::size_t span_ = 1;
    std::size_t steps_ = 0;
};

// A face with one half-edge has null ring links; it is visited as a ring of one. A ring that
// does not lead back to `edges` (only a program that relinks half-edges can make one) ends once
// the walk comes round again.
template <class Visit>
bool visit_ring(_tagFace* face, Visit&& visit) {
    _tagEdge* const first = face->edges;
    CycleGuard guard(first);
    _tagEdge* edge = first;
    while (edge != nullptr) {
        _tagEdge* const following = edge->next;
        if (visit(edge)) return true;
        if (following == first || guard.revisits(following)) break;
        edge = following;
    }
    return false;
}

template <class Visit>
bool visit_half_edges(_tagShell* shell, Visit&& visit) {
    return visit_faces(shell, [&](_tagFace* face) { return visit_ring(face, visit); });
}

// The corners of a face in the order of its point list, as programs that draw or write a face
// want them: from the first corner (the `next` of `edges`) round to `edges`, the last one. A
// face with one half-edge is that corner alone. A ring that does not lead back ends once the
// walk comes round again, as in visit_ring.
template <class Visit>
bool visit_corners(const _tagFace* face, Visit&& visit) {
    _tagEdge* const last = face->edges;
    if (last == nullptr) return false;
    _tagEdge* const first = last->next != nullptr ? last->next : last;
    CycleGuard guard(first);
    for (_tagEdge* edge = first; edge != nullptr;) {
        _tagEdge* const following = edge->next;
        if (visit(edge)) return true;
        if (edge == last || following == first || guard.revisits(following)) break;
        edge = following;
    }
    return false;
}

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_WALKS_H
