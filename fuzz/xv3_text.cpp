// Any expanded model text through the same line reader and state machine as a real load, then the
// texture numbering and normals; the model is released again so that every leak shows. Checks:
// every number read is finite, and every face and corner normal is a finite unit vector.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model_io/line_reader.h"
#include "model_io/xv3_reader.h"
#include "orinlink/orlk.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

void check_finite(double value) { check(std::isfinite(value)); }

void check_unit(const _tagPoint* n) {
    check(n != nullptr);
    check_finite(n->x);
    check_finite(n->y);
    check_finite(n->z);
    check(std::fabs(n->x * n->x + n->y * n->y + n->z * n->z - 1.0) < 1e-9);
}

void check_model(const _tagModel* model) {
    for (const _tagMaterial* m = model->materials; m != nullptr; m = m->next) {
        for (const _tagRGB* c : {m->diffuse, m->specular, m->emissive}) {
            check_finite(c->r);
            check_finite(c->g);
            check_finite(c->b);
        }
        check_finite(m->alpha);
        check_finite(m->shininess);
        check_finite(m->ambientIntensity);
    }
    for (const _tagShell* shell = model->shells; shell != nullptr; shell = shell->next) {
        for (const _tagPoint* p = shell->points; p != nullptr; p = p->next) {
            check_finite(p->x);
            check_finite(p->y);
            check_finite(p->z);
        }
        for (const _tagUV* t = shell->uvs; t != nullptr; t = t->next) {
            check_finite(t->u);
            check_finite(t->v);
        }
        for (const _tagFaces* g = shell->faceGroups; g != nullptr; g = g->next) {
            for (const _tagFace* f = g->faces; f != nullptr; f = f->next) {
                check_unit(f->normal);
                const _tagEdge* e = f->edges;
                for (int corners = 0; e != nullptr && corners < 1 << 16; ++corners) {
                    check_unit(e->normal);
                    e = e->next;
                    if (e == f->edges) break;
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ORLK* orlk = [] {
        auto* session = new ORLK;
        session->baseDirectory = "C:\\models";
        return session;
    }();
    _tagModel* model = orlk->OLAddModel("fuzz.xv3");
    currentModel = model;
    orlk::xv3::MemoryBytes bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    orlk::xv3::LineReader lines(bytes);
    orlk::xv3::read_model_text(*orlk, model, lines);
    orlk::xv3::finish_model(*orlk, model);
    check_model(model);
    orlk->OLFreeModel(model);
    return 0;
}
