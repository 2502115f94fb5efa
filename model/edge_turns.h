// The half-edges that rounding lines name, found through one turn round each point instead of
// one turn per line: round a point of valence V, V lines then cost V steps, not V².
#ifndef ORINLINK_MODEL_EDGE_TURNS_H
#define ORINLINK_MODEL_EDGE_TURNS_H

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/seeded_hash.h"
#include "orinlink/model.h"

namespace orlk::model {

// The half-edge from `from` to `to` as the turn round `from` finds it: its newest half-edge, then
// each next one by way of the mate, the first whose next corner is `to`. The turn ends at a
// half-edge without mate (an open border), back at its start, or when a malformed mesh leads it
// round a loop elsewhere; null when it ends first.
_tagEdge* turn_to(const _tagPoint* from, const _tagPoint* to);

// turn_to with each point's turn taken once and kept: every half-edge the turn meets, by the
// point its next corner stands on, the first one met for each. A point's turn is valid while
// the half-edges round it are unchanged: forget(point) for both ends of every half-edge that a
// face list adds (its mate, if it gets one, runs between the same two points), forget_all()
// when anything else may have changed.
//
// A turn taken again after new faces at its point is mostly the old one: the new half-edge
// starts it, and its first steps lead to the old start, after which the old turn follows as it
// was (its half-edges all had mates, and mates never change), perhaps going on past its old
// end, which may have a mate now. So only the new steps are walked, and the old ones kept: a
// fan that grows a face at a time costs a step a face, not its valence.
class EdgeTurns {
public:
    _tagEdge* find(const _tagPoint* from, const _tagPoint* to);
    void forget(const _tagPoint* point);
    void forget_all() {
        edges_ = {};
        points_ = {};
    }

private:
    using Key = std::pair<const _tagPoint*, const _tagPoint*>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept {
            return static_cast<std::size_t>(seeded_pair_hash(key.first, key.second, hash_key()));
        }
    };
    struct PointHash {
        std::size_t operator()(const _tagPoint* point) const noexcept {
            return static_cast<std::size_t>(seeded_pair_hash(point, nullptr, hash_key()));
        }
    };
    // The half-edge met first for a far end, in the turn of the given take of its point.
    struct Entry {
        _tagEdge* edge;
        std::uint32_t take;
    };
    // A point's turn as taken: which take it is (entries of older takes count as absent),
    // where it started and where it stopped, and whether it stopped at a half-edge without
    // mate.
    struct Turn {
        bool valid = false;
        std::uint32_t take = 0;
        _tagEdge* start = nullptr;
        _tagEdge* last = nullptr;
        bool open = false;
    };
    void take_turn(const _tagPoint* from, Turn& turn);
    bool take_new_steps(const _tagPoint* from, Turn& turn);
    void walk_on(const _tagPoint* from, Turn& turn, _tagEdge* edge, _tagEdge* start);
    // Enters `edge` for its far end unless this take has one already; with `first`, in any case.
    void note(const _tagPoint* from, const Turn& turn, _tagEdge* edge, bool first);

    std::unordered_map<Key, Entry, KeyHash> edges_;
    std::unordered_map<const _tagPoint*, Turn, PointHash> points_;
};

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_EDGE_TURNS_H
