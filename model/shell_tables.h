// The points and texture coordinates of the shell that a load builds, by index in constant time,
// with the very results of the list walks.
//
// They rely on what a load guarantees: the shell is the reader's own, and every point and
// texture coordinate is added through OLAddPoint/OLAddUV and stored as the head at once, so the
// n-th one added has index n. The tables check this and otherwise answer with the list walks.
#ifndef ORINLINK_MODEL_SHELL_TABLES_H
#define ORINLINK_MODEL_SHELL_TABLES_H

#include <cstddef>
#include <vector>

#include "model/edge_turns.h"
#include "model/record_lookup.h"
#include "model/walks.h"

namespace orlk::model {

// Told of every record as it is added. A lookup answers from the table while the list's head is
// the record added last and every record's index was its position; otherwise it walks the list.
class ShellTables final : public RecordLookup {
public:
    ShellTables(ORLK& session, _tagShell* shell) : walk_(session, shell), shell_(shell) {}

    void added(_tagPoint* point) { note(points_, pointsInStep_, point); }
    void added(_tagUV* uv) { note(uvs_, uvsInStep_, uv); }

    _tagPoint* point(int index) override {
        if (!in_step(points_, pointsInStep_, shell_->points)) return walk_.point(index);
        return at(points_, index);
    }
    _tagUV* uv(int index) override {
        if (!in_step(uvs_, uvsInStep_, shell_->uvs)) return walk_.uv(index);
        return at(uvs_, index);
    }
    // Each point's turn is taken once, for all the rounding lines that start there, until a
    // face list adds half-edges at the point (faces_added) or changes what it cannot tell
    // (faces_changed).
    _tagEdge* edge(const _tagPoint* from, const _tagPoint* to) override {
        return turns_.find(from, to);
    }
    void faces_added(_tagFaces* group) {
        for (_tagFace* face = group != nullptr ? group->faces : nullptr; face != nullptr;
             face = face->next) {
            visit_ring(face, [this](_tagEdge* edge) {
                turns_.forget(edge->point);
                if (edge->next != nullptr) turns_.forget(edge->next->point);
                return false;
            });
        }
    }
    void faces_changed() { turns_.forget_all(); }

private:
    template <class Record>
    static void note(std::vector<Record*>& table, bool& inStep, Record* record) {
        if (!inStep) return;
        if (record == nullptr || record->index < 0 ||
            static_cast<std::size_t>(record->index) != table.size()) {
            inStep = false;  // numbering wrapped round, or the record is not the next one
            table = {};
            return;
        }
        table.push_back(record);
    }
    template <class Record>
    static bool in_step(const std::vector<Record*>& table, bool inStep, const Record* head) {
        return inStep && head == (table.empty() ? nullptr : table.back());
    }
    template <class Record>
    static Record* at(const std::vector<Record*>& table, int index) {
        if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return nullptr;
        return table[static_cast<std::size_t>(index)];
    }

    ListLookup walk_;
    _tagShell* shell_;
    EdgeTurns turns_;
    std::vector<_tagPoint*> points_;
    std::vector<_tagUV*> uvs_;
    bool pointsInStep_ = true;
    bool uvsInStep_ = true;
};

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_SHELL_TABLES_H
