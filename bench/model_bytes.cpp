// Counting the records of a loaded model and the bytes they ask for.
#include "bench/model_bytes.h"

#include <cstring>

namespace {

// Adds up what each record and string asks for: sizeof the record's type, or strlen plus one for
// the NUL, and one block for each. Null pointers add nothing, so absent normals or names cost
// nothing.
class Counter {
public:
    explicit Counter(ModelBytes& bytes) : bytes_(bytes) {}

    template <class Record>
    void record(const Record* record) {
        if (record != nullptr) block(record, sizeof(Record));
    }
    void text(const char* text) {
        if (text != nullptr) block(text, std::strlen(text) + 1);
    }

private:
    // Only the sizes computed by the callers are counted, not what the allocator reserves for each
    // block.
    void block(const void*, std::size_t size) {
        bytes_.records += size;
        ++bytes_.blocks;
    }
    ModelBytes& bytes_;
};

}  // namespace

ModelBytes count_model_bytes(const _tagModel* model) {
    ModelBytes bytes;
    Counter count(bytes);
    // A null model gives all counts zero.
    if (model == nullptr) return bytes;
    count.record(model);
    count.text(model->name);
    for (const _tagTexture* t = model->textures; t != nullptr; t = t->next) {
        count.record(t);
        count.text(t->id);
        count.text(t->path);
    }
    for (const _tagMaterial* m = model->materials; m != nullptr; m = m->next) {
        count.record(m);
        count.text(m->id);
        count.record(m->diffuse);
        count.record(m->specular);
        count.record(m->emissive);
    }
    for (const _tagShell* s = model->shells; s != nullptr; s = s->next) {
        count.record(s);
        for (const _tagPoint* p = s->points; p != nullptr; p = p->next) count.record(p);
        for (const _tagUV* u = s->uvs; u != nullptr; u = u->next) count.record(u);
        for (const _tagFaces* g = s->faceGroups; g != nullptr; g = g->next) {
            count.record(g);
            for (const _tagFace* f = g->faces; f != nullptr; f = f->next) {
                count.record(f);
                count.record(f->normal);
                ++bytes.faces;
                const _tagEdge* const first = f->edges;
                // The edge ring is circular, so the walk stops on returning to the first edge or
                // on a null next. A triangle's three edges add three half-edges.
                for (const _tagEdge* e = first; e != nullptr;) {
                    count.record(e);
                    count.record(e->normal);
                    ++bytes.halfEdges;
                    e = e->next;
                    if (e == first) break;
                }
            }
        }
    }
    return bytes;
}
