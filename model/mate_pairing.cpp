// Pairing the half-edges of a load's face groups.
#include "model/mate_pairing.h"

#include <vector>

#include "model/walks.h"

namespace orlk::model {

namespace {

void pair(_tagEdge* a, _tagEdge* b) {
    a->mate = b;
    b->mate = a;
}

}  // namespace

void MatePairing::pair_new_group() {
    _tagFaces* const head = shell_->faceGroups;
    if (inStep_ && (head == nullptr || head->next != paired_)) {
        inStep_ = false;
        leftovers_ = {};
    }
    if (!inStep_) {
        session_.OLAddMate(shell_);
        return;
    }
    paired_ = head;

    // The new group on its own: each unpaired half-edge takes the first reverse one waiting.
    group_.clear();
    for (_tagFace* face = head->faces; face != nullptr; face = face->next) {
        visit_ring(face, [&](_tagEdge* edge) {
            if (edge->mate != nullptr || !spans_edge(edge)) return false;
            const _tagEdge* const following = edge->next;
            if (following->next != nullptr)
                group_.prefetch(following->point, following->next->point);
            const std::size_t reverse = group_.find(edge->next->point, edge->point);
            if (reverse != WaitingEdges::npos) {
                pair(edge, group_.front(reverse));
                group_.pop_front(reverse);
            } else {
                group_.push_back(edge);
            }
            return false;
        });
    }

    // Then the older groups' leftovers, which follow in visiting order. With none waiting, the
    // group's own leftovers are all there is: the table is taken over as it is, not copied.
    if (leftovers_.empty()) {
        leftovers_.swap(group_);
        group_.clear();
        return;
    }
    group_.for_each_queue([&](const std::vector<_tagEdge*>& queue) {
        const _tagEdge* const first = queue.front();
        std::size_t taken = 0;
        while (taken < queue.size()) {
            const std::size_t reverse = leftovers_.find(first->next->point, first->point);
            if (reverse == WaitingEdges::npos) break;
            pair(queue[taken++], leftovers_.front(reverse));
            leftovers_.pop_front(reverse);
        }
        if (taken == 0) {
            leftovers_.push_front(queue);
        } else if (taken < queue.size()) {
            leftovers_.push_front(std::vector<_tagEdge*>(queue.begin() + taken, queue.end()));
        }
    });
    group_.clear();
}

}  // namespace orlk::model
