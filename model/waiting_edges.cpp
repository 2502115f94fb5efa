// The hash table of half-edges waiting for a mate.
#include "model/waiting_edges.h"

#include <algorithm>
#include <cstdint>

namespace orlk::model {

namespace {

constexpr std::size_t kFirstCapacity = 64;

}  // namespace

std::size_t WaitingEdges::hash(const _tagPoint* from, const _tagPoint* to) {
    std::uint64_t x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(from));
    x = x * 0x9E3779B97F4A7C15ull +
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(to));
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<std::size_t>(x);
}

std::size_t WaitingEdges::home(const Slot& slot) const {
    return hash(slot.from, slot.to) & (slots_.size() - 1);
}

std::size_t WaitingEdges::find(const _tagPoint* from, const _tagPoint* to) const {
    if (size_ == 0) return npos;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash(from, to) & mask;; slot = (slot + 1) & mask) {
        const Slot& s = slots_[slot];
        if (s.edge == nullptr) return npos;
        if (s.from == from && s.to == to) return slot;
    }
}

void WaitingEdges::grow() {
    std::vector<Slot> old(slots_.empty() ? kFirstCapacity : slots_.size() * 2, Slot{});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& entry : old) {
        if (entry.edge == nullptr) continue;
        std::size_t slot = home(entry);
        while (slots_[slot].edge != nullptr) slot = (slot + 1) & mask;
        slots_[slot] = entry;
    }
}

void WaitingEdges::push_back(_tagEdge* edge) {
    const Slot entry{edge->point, edge->next->point, edge};
    const std::size_t slot = find(entry.from, entry.to);
    if (slot != npos) {
        followers_[slots_[slot].edge].push_back(edge);
        return;
    }
    // At most half full, so that probes stay short and always meet an empty slot.
    if ((size_ + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t free = home(entry);
    while (slots_[free].edge != nullptr) free = (free + 1) & mask;
    slots_[free] = entry;
    ++size_;
}

void WaitingEdges::push_front(const std::vector<_tagEdge*>& edges) {
    if (edges.empty()) return;
    _tagEdge* const first = edges.front();
    const std::size_t slot = find(first->point, first->next->point);
    std::deque<_tagEdge*> queue;
    if (slot == npos) {
        push_back(first);
    } else {
        // The key's queue moves under its new first half-edge as it is: no copy of it.
        _tagEdge* const oldFirst = slots_[slot].edge;
        auto more = followers_.extract(oldFirst);
        if (!more.empty()) queue = std::move(more.mapped());
        queue.push_front(oldFirst);
        slots_[slot].edge = first;  // the same key, so the same home
    }
    queue.insert(queue.begin(), edges.begin() + 1, edges.end());
    if (!queue.empty()) followers_[first] = std::move(queue);
}

void WaitingEdges::pop_front(std::size_t slot) {
    auto more = followers_.extract(slots_[slot].edge);
    if (more.empty()) {
        erase(slot);
        return;
    }
    std::deque<_tagEdge*>& queue = more.mapped();
    slots_[slot].edge = queue.front();
    queue.pop_front();
    if (!queue.empty()) {
        more.key() = slots_[slot].edge;
        followers_.insert(std::move(more));
    }
}

// Linear probing without tombstones: the entries after the freed slot that could live in it
// move back.
void WaitingEdges::erase(std::size_t slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = slot;
    for (std::size_t next = (hole + 1) & mask; slots_[next].edge != nullptr;
         next = (next + 1) & mask) {
        const std::size_t want = home(slots_[next]);
        // The entry stays when its home lies cyclically in (hole, next].
        const bool stays =
            hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
        if (stays) continue;
        slots_[hole] = slots_[next];
        hole = next;
    }
    slots_[hole] = Slot{};
    --size_;
}

// A table that once grew large starts small again when little of it is used, so that clearing
// it and walking its slots cost what was added since, not what it held once.
void WaitingEdges::clear() {
    if (slots_.size() > kFirstCapacity && size_ * 4 < slots_.size()) {
        slots_.assign(kFirstCapacity, Slot{});
    } else if (size_ != 0) {
        std::fill(slots_.begin(), slots_.end(), Slot{});
    }
    size_ = 0;
    followers_.clear();
}

}  // namespace orlk::model
