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

void EdgeTurns::note(const _tagPoint* from, const Turn& turn, _tagEdge* edge, bool first) {
    if (edge->next == nullptr) return;
    const auto [at, made] =
        edges_.try_emplace(Key{from, edge->next->point}, Entry{edge, turn.take});
    if (!made && (first || at->second.take != turn.take)) at->second = Entry{edge, turn.take};
}

// The turn from `edge` on, in the take of `turn`, up to its end or back at `start`; notes
// where it stopped.
void EdgeTurns::walk_on(const _tagPoint* from, Turn& turn, _tagEdge* edge, _tagEdge* start) {
    CycleGuard guard(start);
    turn.open = false;
    while (edge != nullptr) {
        note(from, turn, edge, false);
        turn.last = edge;
        if (edge->mate == nullptr) {
            turn.open = true;
            return;
        }
        edge = edge->mate->next;
        if (edge == start || guard.revisits(edge)) return;
    }
}

// The steps from the new start up to the old one, when they lead there: they come first and
// win over what the old turn holds; then the old turn goes on past its old end if it can.
bool EdgeTurns::take_new_steps(const _tagPoint* from, Turn& turn) {
    _tagEdge* const start = from->edge;
    if (turn.start == nullptr || !turn.open || start == nullptr || start == turn.start) {
        return false;
    }
    std::vector<_tagEdge*> steps;
    CycleGuard guard(start);
    for (_tagEdge* edge = start; edge != turn.start;) {
        steps.push_back(edge);
        if (edge->mate == nullptr) return false;
        edge = edge->mate->next;
        if (edge == nullptr || edge == start || guard.revisits(edge)) return false;
    }
    // In reverse, each noted as the first: the one nearest the start wins.
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) note(from, turn, *step, true);
    turn.start = start;
    if (turn.last->mate != nullptr && turn.last->mate->next != start)
        walk_on(from, turn, turn.last->mate->next, start);
    else
        turn.open = turn.last->mate == nullptr;
    return true;
}

void EdgeTurns::take_turn(const _tagPoint* from, Turn& turn) {
    turn.valid = true;
    if (take_new_steps(from, turn)) return;
    ++turn.take;  // what earlier takes noted counts as absent from now on
    turn.start = from->edge;
    turn.last = nullptr;
    walk_on(from, turn, turn.start, turn.start);
}

_tagEdge* EdgeTurns::find(const _tagPoint* from, const _tagPoint* to) {
    if (to == nullptr) return nullptr;
    Turn& turn = points_[from];
    if (!turn.valid) take_turn(from, turn);
    const auto found = edges_.find(Key{from, to});
    return found != edges_.end() && found->second.take == turn.take ? found->second.edge : nullptr;
}

void EdgeTurns::forget(const _tagPoint* point) {
    const auto found = points_.find(point);
    if (found != points_.end()) found->second.valid = false;
}

}  // namespace orlk::model
