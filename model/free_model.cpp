// Releasing a model with everything it owns, and taking it out of the chain of loaded models.
#include "model/model_memory.h"
#include "model/walks.h"
#include "orinlink/orlk.h"

namespace orlk::model {

namespace {

// The list's newest record: a caller that did not store a new record as the head leaves it in
// front of the head, still reachable through `prev`.
template <class Record>
Record* newest(Record* head) {
    if (head == nullptr) return nullptr;
    while (head->prev != nullptr) head = head->prev;
    return head;
}

// Releases a whole list along `next`, each record after `release_record` has given back what
// it owns.
template <class Record, class Release>
void release_list(Record* head, Release&& release_record) {
    for (Record* record = newest(head); record != nullptr;) {
        Record* const older = record->next;
        release_record(record);
        delete record;
        record = older;
    }
}

void release_ring(_tagEdge* first) {
    if (first == nullptr) return;
    // Open the ring behind its entry, so that the walk ends at a null link.
    if (first->prev != nullptr) first->prev->next = nullptr;
    for (_tagEdge* edge = first; edge != nullptr;) {
        _tagEdge* const following = edge->next;
        delete edge->normal;
        delete edge;
        edge = following;
    }
}

void release_shell(_tagShell* shell) {
    release_list(shell->faceGroups, [](_tagFaces* group) {
        release_list(group->faces, [](_tagFace* face) {
            release_ring(face->edges);
            delete face->normal;
        });
    });
    release_list(shell->points, [](_tagPoint*) {});
    release_list(shell->uvs, [](_tagUV*) {});
}

void unlink(_tagModel* model) {
    if (currentModel == model) currentModel = model->next;
    CycleGuard guard(currentModel);
    for (_tagModel* other = currentModel; other != nullptr; other = other->next) {
        if (other->next == model) other->next = model->next;
        if (guard.revisits(other->next)) break;
    }
}

}  // namespace

void free_model(_tagModel* model) {
    if (model == nullptr) return;
    unlink(model);
    release_list(model->shells, release_shell);
    release_list(model->textures, [](_tagTexture* texture) {
        delete[] texture->id;
        delete[] texture->path;
    });
    release_list(model->materials, [](_tagMaterial* material) {
        delete[] material->id;
        delete material->diffuse;
        delete material->specular;
        delete material->emissive;
    });
    delete[] model->name;
    delete model;
}

}  // namespace orlk::model

void ORLK::OLFreeModel(_tagModel* model) { orlk::model::free_model(model); }
