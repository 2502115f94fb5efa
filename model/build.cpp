// Creating the records of a model one at a time and linking them into their lists.
#include "model/model_memory.h"
#include "model/no_throw.h"
#include "orinlink/orlk.h"

namespace {

using orlk::model::link_in_front;

// One more than the head's index, or 0 for an empty list. Counting past INT_MAX wraps round as
// 32-bit arithmetic does, instead of overflowing.
template <class Record>
int next_index(const Record* head) {
    // Indexes count up from 0 in creation order, so the head, being newest, holds the highest: a
    // head at 4 makes the next record 5.
    if (head == nullptr) return 0;
    // A head at 2147483647 thus gives -2147483648.
    return static_cast<int>(static_cast<unsigned>(head->index) + 1u);
}

}  // namespace

_tagModel* ORLK::OLAddModel(const char* name) {
    return orlk::model::or_empty([&]() -> _tagModel* {
        auto* model = new _tagModel{};
        model->name = orlk::model::copy_text(name != nullptr ? name : "");
        // Models are chained newest first through next; this call leaves currentModel as it was.
        model->next = currentModel;  // the reader moves currentModel on after this returns
        return model;
    });
}

_tagShell* ORLK::OLAddShell(_tagModel* model) {
    return orlk::model::or_head([&] { return model != nullptr ? model->shells : nullptr; },
                                [&]() -> _tagShell* {
                                    if (model == nullptr) return nullptr;
                                    auto* shell = new _tagShell{};
                                    // The index is taken before linking, since afterwards the head
                                    // would be the new shell itself, whose index is still 0,
                                    // giving 1 every time.
                                    shell->index = next_index(model->shells);
                                    link_in_front(shell, model->shells);
                                    shell->notLattice = 1;
                                    // Each record keeps a pointer up to its owner, here the model.
                                    shell->model = model;
                                    return shell;
                                });
}

_tagPoint* ORLK::OLAddPoint(_tagShell* shell, double x, double y, double z) {
    return orlk::model::or_head([&] { return shell != nullptr ? shell->points : nullptr; },
                                [&]() -> _tagPoint* {
                                    // A null shell makes nothing and gives null, as each builder
                                    // here does for a null owner.
                                    if (shell == nullptr) return nullptr;
                                    auto* point = new _tagPoint{};
                                    // Points and UVs are numbered separately per shell, each list
                                    // from 0.
                                    point->index = next_index(shell->points);
                                    link_in_front(point, shell->points);
                                    point->x = x;
                                    point->y = y;
                                    point->z = z;
                                    // Points and edges both start with a rounding of 1.
                                    point->rounding = 1.0f;
                                    point->shell = shell;
                                    return point;
                                });
}

_tagUV* ORLK::OLAddUV(_tagShell* shell, double u, double v) {
    return orlk::model::or_head([&] { return shell != nullptr ? shell->uvs : nullptr; },
                                [&]() -> _tagUV* {
                                    if (shell == nullptr) return nullptr;
                                    auto* uv = new _tagUV{};
                                    uv->index = next_index(shell->uvs);
                                    link_in_front(uv, shell->uvs);
                                    uv->u = u;
                                    uv->v = v;
                                    uv->shell = shell;
                                    return uv;
                                });
}

_tagFaces* ORLK::OLAddFaces(_tagShell* shell) {
    return orlk::model::or_head([&] { return shell != nullptr ? shell->faceGroups : nullptr; },
                                [&]() -> _tagFaces* {
                                    if (shell == nullptr) return nullptr;
                                    // Face groups get no index, unlike shells, points, UVs and
                                    // faces.
                                    auto* group = new _tagFaces{};
                                    link_in_front(group, shell->faceGroups);
                                    group->shell = shell;
                                    return group;
                                });
}

_tagFace* ORLK::OLAddFace(_tagFaces* faceGroup) {
    return orlk::model::or_head([&] { return faceGroup != nullptr ? faceGroup->faces : nullptr; },
                                [&]() -> _tagFace* {
                                    if (faceGroup == nullptr) return nullptr;
                                    auto* face = new _tagFace{};
                                    // Face indexes count within their group, so two groups of one
                                    // shell each have a face 0.
                                    face->index = next_index(faceGroup->faces);
                                    link_in_front(face, faceGroup->faces);
                                    face->faceGroup = faceGroup;
                                    return face;
                                });
}

// Every half-edge starts at a point: without one there is no half-edge, and the result is null.
_tagEdge* ORLK::OLAddEdge(_tagFace* face, _tagPoint* point, _tagUV* uv) {
    return orlk::model::or_head([&] { return face != nullptr ? face->edges : nullptr; },
                                [&]() -> _tagEdge* {
                                    // A null uv is allowed and leaves the edge's uv null.
                                    if (face == nullptr || point == nullptr) return nullptr;
                                    auto* edge = new _tagEdge{};
                                    edge->face = face;
                                    edge->point = point;
                                    edge->uv = uv;
                                    edge->rounding = 1.0f;
                                    // A point shared by several edges names only the last one
                                    // added here.
                                    point->edge = edge;

                                    // Edges are not linked with link_in_front but into a doubly
                                    // linked ring around face->edges, which this code only reads
                                    // and does not change.
                                    _tagEdge* const current = face->edges;
                                    if (current == nullptr) {
                                        // The first corner: a ring of one keeps null links.
                                    } else if (current->next == nullptr) {
                                        edge->prev = current;
                                        edge->next = current;
                                        current->prev = edge;
                                        current->next = edge;
                                    } else {
                                        _tagEdge* const follower = current->next;
                                        edge->prev = current;
                                        edge->next = follower;
                                        current->next = edge;
                                        follower->prev = edge;
                                    }
                                    return edge;
                                });
}
