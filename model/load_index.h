// Indexes that let a load build a shell in linear time with the very results of the list walks:
// points and texture coordinates by index in constant time, and mates paired through a hash
// table instead of a search of the whole shell per half-edge.
//
// They rely on what a load guarantees: the shell is the reader's own, every point and texture
// coordinate is added through OLAddPoint/OLAddUV and stored as the head at once (so the n-th one
// added has index n), and face groups are added only at the head, each paired once after its
// faces. Each index checks the part of this that it relies on and otherwise answers with the
// public list-walk operations.
#ifndef ORINLINK_MODEL_LOAD_INDEX_H
#define ORINLINK_MODEL_LOAD_INDEX_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orinlink/orlk.h"

namespace orlk::model {

// Finds the records that a line's indexes name.
class RecordLookup {
public:
    virtual ~RecordLookup() = default;
    virtual _tagPoint* point(int index) = 0;
    virtual _tagUV* uv(int index) = 0;
};

// OLSearchPoint and OLSearchUV: the list walks.
class ListLookup final : public RecordLookup {
public:
    ListLookup(ORLK& session, _tagShell* shell) : session_(session), shell_(shell) {}
    _tagPoint* point(int index) override { return session_.OLSearchPoint(shell_, index); }
    _tagUV* uv(int index) override { return session_.OLSearchUV(shell_, index); }

private:
    ORLK& session_;
    _tagShell* shell_;
};

// The points and texture coordinates of one shell by index, told of every record as it is
// added. A lookup answers from the table while the list's head is the record added last and
// every record's index was its position; otherwise it walks the list.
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
    std::vector<_tagPoint*> points_;
    std::vector<_tagUV*> uvs_;
    bool pointsInStep_ = true;
    bool uvsInStep_ = true;
};

// Unpaired half-edges waiting for a mate, by the points they run from and to, each key's in
// visiting order. An open-addressing table holds the first of each key; the rare further ones
// (three or more half-edges on one edge) wait in a side table under the first.
class WaitingEdges {
public:
    // The slot of the first half-edge that runs from `from` to `to`, or npos.
    std::size_t find(const _tagPoint* from, const _tagPoint* to) const;
    _tagEdge* front(std::size_t slot) const { return slots_[slot]; }
    // Takes the first half-edge of the slot's key away; the next one of the key moves up.
    void pop_front(std::size_t slot);
    // Adds a half-edge at the end of its key's queue.
    void push_back(_tagEdge* edge);
    // Puts the half-edges `edges` (all of one key, in order) in front of their key's queue.
    void push_front(const std::vector<_tagEdge*>& edges);
    // Every key's queue in order, each once (none is changed while this runs).
    template <class Visit>
    void for_each_queue(Visit&& visit) const {
        std::vector<_tagEdge*> queue;
        for (_tagEdge* first : slots_) {
            if (first == nullptr) continue;
            queue.assign(1, first);
            const auto more = followers_.find(first);
            if (more != followers_.end())
                queue.insert(queue.end(), more->second.begin(), more->second.end());
            visit(queue);
        }
    }
    bool empty() const { return size_ == 0; }
    void clear();

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    static std::size_t hash(const _tagPoint* from, const _tagPoint* to);
    std::size_t home(const _tagEdge* edge) const;
    void grow();
    void erase(std::size_t slot);

    std::vector<_tagEdge*> slots_;
    std::size_t size_ = 0;
    std::unordered_map<const _tagEdge*, std::deque<_tagEdge*>> followers_;
};

// Pairs the half-edges of a shell as OLAddMate does after each face list of a load. OLAddMate
// visits every half-edge (face groups from the head, faces from the head, rings from `edges`)
// and gives each one still unpaired the first unpaired half-edge, in that order, that runs the
// other way. So within one call a half-edge pairs with the first unpaired reverse half-edge
// before it in that order, if any waits, which a single pass with a table of waiting half-edges
// reproduces. A later call visits the new face group first and then the old one's leftovers,
// which stay unpaired and in order, of one direction per edge (two waiting ways round would have
// been paired): the new group is paired on its own, and its leftovers then meet the old ones,
// the first new with the first old, and so on, the rest of either queue waiting on, new ones
// first.
class MatePairing {
public:
    MatePairing(ORLK& session, _tagShell* shell) : session_(session), shell_(shell) {}

    // Pairs what OLAddMate(shell) would pair now; OLAddMate itself does it when the shell has
    // changed other than by one new face group at the head since the last call.
    void pair_new_group();

private:
    ORLK& session_;
    _tagShell* shell_;
    _tagFaces* paired_ = nullptr;  // the head face group at the last call
    bool inStep_ = true;
    WaitingEdges leftovers_;
    WaitingEdges group_;
};

// OLAddFaceEdge, OLSetEdgeRoundingUp and OLSetPointRoundingUp with the lookup given.
_tagFace* add_face_edge(ORLK& session, _tagFaces* faceGroup, std::string_view line,
                        RecordLookup& lookup);
void set_edge_rounding(std::string_view line, RecordLookup& lookup);
void set_point_rounding(std::string_view line, RecordLookup& lookup);

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_LOAD_INDEX_H
