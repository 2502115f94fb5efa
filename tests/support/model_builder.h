// Hand-built models for the model tests: every new record becomes its list's head, as the reader
// stores them, and the model is released when the builder goes.
#ifndef ORINLINK_TESTS_MODEL_BUILDER_H
#define ORINLINK_TESTS_MODEL_BUILDER_H

#include <initializer_list>
#include <string>
#include <vector>

#include "orinlink/orlk.h"
#include "tests/support/model_lists.h"

class ModelBuilder {
public:
    ModelBuilder() {
        model = o.OLAddModel("test");
        shell = addShell();
        group = addGroup(shell);
    }
    ~ModelBuilder() { o.OLFreeModel(model); }
    ModelBuilder(const ModelBuilder&) = delete;
    ModelBuilder& operator=(const ModelBuilder&) = delete;

    _tagShell* addShell() { return model->shells = o.OLAddShell(model); }
    _tagFaces* addGroup(_tagShell* owner) { return owner->faceGroups = o.OLAddFaces(owner); }

    _tagPoint* point(double x, double y, double z) { return point(shell, x, y, z); }
    _tagPoint* point(_tagShell* owner, double x, double y, double z) {
        return owner->points = o.OLAddPoint(owner, x, y, z);
    }
    _tagUV* uv(double u, double v) { return shell->uvs = o.OLAddUV(shell, u, v); }

    // OLAddFaceEdge on a copy of `line`, its result stored as the group's head.
    _tagFace* faceLine(const std::string& line) { return faceLine(group, line); }
    _tagFace* faceLine(_tagFaces* owner, const std::string& line) {
        std::string copy = line;
        return owner->faces = o.OLAddFaceEdge(owner, copy.data());
    }
    // A face whose point list is `indexes`, in order.
    _tagFace* face(std::initializer_list<int> indexes) { return face(group, indexes); }
    _tagFace* face(_tagFaces* owner, std::initializer_list<int> indexes) {
        std::string line = "ix=\"";
        for (int index : indexes) line += std::to_string(index) + " ";
        line.back() = '"';
        return faceLine(owner, line);
    }

    ORLK o;
    _tagModel* model = nullptr;
    _tagShell* shell = nullptr;
    _tagFaces* group = nullptr;
};

// Every half-edge of the shell.
inline std::vector<_tagEdge*> half_edges(const _tagShell* shell) {
    std::vector<_tagEdge*> result;
    for (_tagFaces* group = shell->faceGroups; group != nullptr; group = group->next) {
        for (_tagFace* face = group->faces; face != nullptr; face = face->next) {
            for (_tagEdge* edge : corners(face)) result.push_back(edge);
        }
    }
    return result;
}

// The half-edge of `face` that starts at point index `from`.
inline _tagEdge* corner_at(const _tagFace* face, int from) {
    for (_tagEdge* edge : corners(face)) {
        if (edge->point->index == from) return edge;
    }
    return nullptr;
}

#endif  // ORINLINK_TESTS_MODEL_BUILDER_H
