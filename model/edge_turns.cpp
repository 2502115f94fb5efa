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

void EdgeTurns::take_turn(const _tagPoint* from) {
    turn_round(from, [&](_tagEdge* edge) {
        if (edge->next != nullptr) edges_.emplace(Key{from, edge->next->point}, edge);
        return false;
    });
    edges_.emplace(Key{from, nullptr}, nullptr);
}

_tagEdge* EdgeTurns::find(const _tagPoint* from, const _tagPoint* to) {
    if (to == nullptr) return nullptr;
    if (edges_.count(Key{from, nullptr}) == 0) take_turn(from);
    const auto found = edges_.find(Key{from, to});
    return found == edges_.end() ? nullptr : found->second;
}

}  // namespace orlk::model
