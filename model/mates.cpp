// Pairing the half-edges of a shell into mates.
#include "model/walks.h"
#include "orinlink/orlk.h"

using orlk::model::spans_edge;

// The first unpaired half-edge, in visiting order, that runs back from `edge`'s end to its start
// becomes its mate. A half-edge is never its own mate (a corner repeated in a face gives one
// that starts and ends at the same point).
void ORLK::OLSearchMate(_tagShell* shell, _tagEdge* edge) {
    if (shell == nullptr || edge == nullptr || !spans_edge(edge)) return;
    const _tagPoint* const from = edge->point;
    const _tagPoint* const to = edge->next->point;
    orlk::model::visit_half_edges(shell, [&](_tagEdge* candidate) {
        if (candidate == edge || candidate->mate != nullptr || !spans_edge(candidate)) return false;
        if (candidate->point != to || candidate->next->point != from) return false;
        candidate->mate = edge;
        edge->mate = candidate;
        return true;
    });
}

void ORLK::OLAddMate(_tagShell* shell) {
    if (shell == nullptr) return;
    orlk::model::visit_half_edges(shell, [&](_tagEdge* edge) {
        if (edge->mate == nullptr) OLSearchMate(shell, edge);
        return false;
    });
}
