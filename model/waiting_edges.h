// Unpaired half-edges waiting for a mate, by the points they run from and to, each key's in
// visiting order: the hash table behind the pairing of a load (model/mate_pairing.h).
#ifndef ORINLINK_MODEL_WAITING_EDGES_H
#define ORINLINK_MODEL_WAITING_EDGES_H

#include <cstddef>
#include <deque>
#include <unordered_map>
#include <vector>

#include "orinlink/model.h"

namespace orlk::model {

// An open-addressing table holds the first half-edge of each key; the further ones (two or more
// half-edges waiting on one edge in the same direction) queue in a side table under the first.
// Every operation costs a constant number of steps apart from the half-edges it is given, also
// when one key's queue is long.
class WaitingEdges {
public:
    // The slot of the first half-edge that runs from `from` to `to`, or npos.
    std::size_t find(const _tagPoint* from, const _tagPoint* to) const;
    _tagEdge* front(std::size_t slot) const { return slots_[slot].edge; }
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
        for (const Slot& slot : slots_) {
            _tagEdge* const first = slot.edge;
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
    // A slot keeps its key beside the half-edge, so that probing reads no half-edge or point.
    struct Slot {
        const _tagPoint* from;
        const _tagPoint* to;
        _tagEdge* edge;  // null in an empty slot
    };
    static std::size_t hash(const _tagPoint* from, const _tagPoint* to);
    std::size_t home(const Slot& slot) const;
    void grow();
    void erase(std::size_t slot);

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    std::unordered_map<const _tagEdge*, std::deque<_tagEdge*>> followers_;
};

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_WAITING_EDGES_H
