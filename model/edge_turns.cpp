// Turns round a point for the rounding lines of a shell's edge block.
#include "model/edge_turns.h"

#include "model/walks.h"

namespace orlk::model {

namespace {

// Calls `meet(edge)` for each half-edge of the turn round `from`, in order, until it returns
// true or the turn ends.
template <class Meet>
void turn_round(const _tagPoint* from, Meet&& meet) {
    _tagEdge* const start = from->edge;
    CycleGuard guard(start);
    for (_tagEdge* edge = start; edge != nullptr;) {
        if (meet(edge)) return;
        if (edge->mate == nullptr) return;
        edge = edge->mate->next;
        if (edge == start || guard.revisits(edge)) return;
    }
}

}  // namespace

_tagEdge* turn_to(const _tagPoint* from, const _tagPoint* to) {
    _tagEdge* found = nullptr;
    turn_round(from, [&](_tagEdge* edge) {
        if (edge->next == nullptr || edge->next->point != to) return false;
        found = edge;
        return true;
    });
    return found;
}

// A turn taken again replaces what it held before, so the table holds at most one entry for
// each half-edge of the turns it knows.
void EdgeTurns::take_turn(const _tagPoint* from, Turn& turn) {
    for (const _tagPoint* end : turn.ends) edges_.erase(Key{from, end});
    turn.ends.clear();
    turn_round(from, [&](_tagEdge* edge) {
        if (edge->next != nullptr && edges_.emplace(Key{from, edge->next->point}, edge).second)
            turn.ends.push_back(edge->next->point);
        return false;
    });
    turn.valid = true;
}

_tagEdge* EdgeTurns::find(const _tagPoint* from, const _tagPoint* to) {
    if (to == nullptr) return nullptr;
    Turn& turn = points_[from];
    if (!turn.valid) take_turn(from, turn);
    const auto found = edges_.find(Key{from, to});
    return found == edges_.end() ? nullptr : found->second;
}

void EdgeTurns::forget(const _tagPoint* point) {
    const auto found = points_.find(point);
    if (found != points_.end()) found->second.valid = false;
}

}  // namespace orlk::model
