// The hash table of waiting half-edges and the pairing of a load's face groups.
#include "model/load_index.h"

#include <algorithm>

#include "model/walks.h"

namespace orlk::model {

namespace {

// Sets both sides, so either half-edge of the pair finds the other through mate.
void pair(_tagEdge* a, _tagEdge* b) {
    a->mate = b;
    b->mate = a;
}

// A power of two, and grow() only doubles it, so slots_.size() - 1 always works as the probe mask.
constexpr std::size_t kFirstCapacity = 64;

}  // namespace

// Mixes both point addresses in order, so (from, to) and (to, from) are different keys; find()
// relies on this to look up the reverse direction of an edge.
std::size_t WaitingEdges::hash(const _tagPoint* from, const _tagPoint* to) {
    std::uint64_t x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(from));
    x = x * 0x9E3779B97F4A7C15ull +
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(to));
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<std::size_t>(x);
}

// Needs edge->next to be non-null; pair_new_group stores only half-edges that pass spans_edge.
std::size_t WaitingEdges::home(const _tagEdge* edge) const {
    return hash(edge->point, edge->next->point) & (slots_.size() - 1);
}

// The early return also covers the table before its first grow(), when slots_ is empty and the
// mask would wrap. The loop always ends because push_back keeps the table at most half full.
std::size_t WaitingEdges::find(const _tagPoint* from, const _tagPoint* to) const {
    if (size_ == 0) return npos;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash(from, to) & mask;; slot = (slot + 1) & mask) {
        const _tagEdge* const edge = slots_[slot];
        if (edge == nullptr) return npos;
        if (edge->point == from && edge->next->point == to) return slot;
    }
}

// Only the first half-edge of each key lives in slots_; followers_ is keyed by that edge's
// pointer, so it needs no change when the slots move.
void WaitingEdges::grow() {
    std::vector<_tagEdge*> old(slots_.empty() ? kFirstCapacity : slots_.size() * 2, nullptr);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (_tagEdge* edge : old) {
        if (edge == nullptr) continue;
        std::size_t slot = home(edge);
        while (slots_[slot] != nullptr) slot = (slot + 1) & mask;
        slots_[slot] = edge;
    }
}

// size_ counts keys, not half-edges: a second half-edge of a key joins the first's follower queue
// and takes no slot.
void WaitingEdges::push_back(_tagEdge* edge) {
    const std::size_t slot = find(edge->point, edge->next->point);
    if (slot != npos) {
        followers_[slots_[slot]].push_back(edge);
        return;
    }
    // At most half full, so that probes stay short and always meet an empty slot.
    if ((size_ + 1) * 2 > slots_.size()) grow();
    // Example: with 64 slots and 32 keys, a 33rd key gives (32+1)*2 = 66 > 64, so the table
    // doubles to 128 before the mask is read.
    const std::size_t mask = slots_.size() - 1;
    std::size_t free = home(edge);
    while (slots_[free] != nullptr) free = (free + 1) & mask;
    slots_[free] = edge;
    ++size_;
}

// When the key already waits, the result is edges[1..], then the old first, then its old
// followers, with edges[0] in the slot.
void WaitingEdges::push_front(const std::vector<_tagEdge*>& edges) {
    if (edges.empty()) return;
    _tagEdge* const first = edges.front();
    const std::size_t slot = find(first->point, first->next->point);
    if (slot == npos) {
        push_back(first);
        if (edges.size() > 1) followers_[first].assign(edges.begin() + 1, edges.end());
        return;
    }
    _tagEdge* const oldFirst = slots_[slot];
    std::deque<_tagEdge*> queue(edges.begin() + 1, edges.end());
    queue.push_back(oldFirst);
    const auto more = followers_.find(oldFirst);
    if (more != followers_.end()) {
        queue.insert(queue.end(), more->second.begin(), more->second.end());
        followers_.erase(more);
    }
    slots_[slot] = first;  // the same key, so the same home
    followers_[first] = std::move(queue);
}

// The next half-edge of the key takes the same slot, and the rest of the queue is filed again
// under it.
void WaitingEdges::pop_front(std::size_t slot) {
    const auto more = followers_.find(slots_[slot]);
    if (more == followers_.end()) {
        erase(slot);
        return;
    }
    std::deque<_tagEdge*> queue = std::move(more->second);
    followers_.erase(more);
    slots_[slot] = queue.front();
    queue.pop_front();
    if (!queue.empty()) followers_[slots_[slot]] = std::move(queue);
}

// Linear probing without tombstones: the entries after the freed slot that could live in it
// move back.
void WaitingEdges::erase(std::size_t slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = slot;
    // Example with mask 63: hole 62, next 0 (wrapped); an entry whose home is 63 stays, while one
    // whose home is 62 moves back into the hole.
    for (std::size_t next = (hole + 1) & mask; slots_[next] != nullptr; next = (next + 1) & mask) {
        const std::size_t want = home(slots_[next]);
        // The entry stays when its home lies cyclically in (hole, next].
        const bool stays =
            hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
        if (stays) continue;
        slots_[hole] = slots_[next];
        hole = next;
    }
    slots_[hole] = nullptr;
    --size_;
}

// Keeps the slot vector's size, so a table reused for each group does not grow again.
void WaitingEdges::clear() {
    if (size_ != 0) std::fill(slots_.begin(), slots_.end(), nullptr);
    size_ = 0;
    followers_.clear();
}

// In step only while the head's next is the group paired last time; once that fails, OLAddMate
// pairs every later call.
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
            // Skips the same half-edges that OLSearchMate skips, so both give the same pairs.
            if (edge->mate != nullptr || !spans_edge(edge)) return false;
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

    // Then the older groups' leftovers, which follow in visiting order.
    group_.for_each_queue([&](const std::vector<_tagEdge*>& queue) {
        // Every half-edge of a queue has the same key, so the reverse lookup made through the
        // first one serves them all; pairing stops when that key's leftovers run out.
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
