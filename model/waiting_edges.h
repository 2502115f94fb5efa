// Unpaired half-edges waiting for a mate, by the points they run from and to, each key's in
// visiting order: the hash table behind the pairing of a load (model/mate_pairing.h).
#ifndef ORINLINK_MODEL_WAITING_EDGES_H
#define ORINLINK_MODEL_WAITING_EDGES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/seeded_hash.h"
#include "orinlink/model.h"

namespace orlk::model {

// An open-addressing table holds the first half-edge of each key; the further ones (two or more
// half-edges waiting on one edge in the same direction, as flipped or repeated faces make) are
// chained behind it through a pool of 16-byte links. Every operation costs a constant number of
// steps apart from the half-edges it is given, also when one key's queue is long, and clearing
// costs what the table holds now, not what it once held.
class WaitingEdges {
public:
    WaitingEdges() : key_(hash_key()) {}

    // The slot of the first half-edge that runs from `from` to `to`, or npos.
    std::size_t find(const _tagPoint* from, const _tagPoint* to) const;
    _tagEdge* front(std::size_t slot) const { return slots_[slot].edge; }
    // Asks for the slot where a key would go ahead of its use: the slots of a large table are
    // looked at in no order, and the wait for one can overlap the work on another half-edge.
    void prefetch(const _tagPoint* from, const _tagPoint* to) const {
#if defined(__GNUC__)
        if (!slots_.empty()) __builtin_prefetch(&slots_[home(hash(from, to))]);
#else
        (void)from;
        (void)to;
#endif
    }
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
        for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
            if (slots_[slot].edge == nullptr) continue;
            queue.assign(1, slots_[slot].edge);
            for (std::uint32_t link = more_[slot]; link != kNone; link = links_[link].next)
                queue.push_back(links_[link].edge);
            visit(queue);
        }
    }
    bool empty() const { return size_ == 0; }
    void clear();
    void swap(WaitingEdges& other) noexcept;

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    static constexpr std::uint32_t kNone = 0xffffffffu;

    // A slot keeps its key beside the half-edge, so that probing reads no half-edge or point.
    struct Slot {
        const _tagPoint* from;
        const _tagPoint* to;
        _tagEdge* edge;  // null in an empty slot
    };
    // A follower: a half-edge behind the first one of its key. A key's followers form a chain
    // from the slot's entry in more_; the chain's first link also names its last.
    struct Link {
        _tagEdge* edge;
        std::uint32_t next;
        std::uint32_t last;  // valid in a chain's first link only
    };
    std::uint64_t hash(const _tagPoint* from, const _tagPoint* to) const {
        return seeded_pair_hash(from, to, key_);
    }
    std::size_t home(std::uint64_t hash) const {
        return static_cast<std::size_t>(hash) & (slots_.size() - 1);
    }
    // The filter's bit for a key: from the hash's high half, which the home does not use.
    std::size_t mark(std::uint64_t hash) const {
        return static_cast<std::size_t>(hash >> 32) & (filter_.size() * 64 - 1);
    }
    bool marked(std::uint64_t hash) const {
        const std::size_t bit = mark(hash);
        return (filter_[bit / 64] >> (bit % 64) & 1u) != 0;
    }
    void set_mark(std::uint64_t hash) {
        const std::size_t bit = mark(hash);
        filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    std::size_t find(const _tagPoint* from, const _tagPoint* to, std::uint64_t hash) const;
    void resize(std::size_t capacity);
    void grow();
    void erase(std::size_t slot);
    std::size_t insert_new(const Slot& entry);
    std::uint32_t new_link(_tagEdge* edge);
    void free_link(std::uint32_t link);

    HashKey key_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> more_;  // per slot: its first link, or kNone
    // Four bits a slot, one of them set for every key put in since the table last grew or was
    // cleared: a key whose bit is clear is not in the table, which is found out without
    // touching the slots. Most keys looked for are absent (an edge's first half-edge looks for a
    // reverse that has not come yet), and the filter is small enough to stay in the cache when
    // the slots do not.
    std::vector<std::uint64_t> filter_;
    std::size_t size_ = 0;
    std::vector<Link> links_;
    std::uint32_t freeLinks_ = kNone;
};

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_WAITING_EDGES_H
