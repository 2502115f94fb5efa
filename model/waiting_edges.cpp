// The hash table of half-edges waiting for a mate.
#include "model/waiting_edges.h"

#include <algorithm>
#include <new>
#include <utility>

namespace orlk::model {

namespace {

constexpr std::size_t kFirstCapacity = 64;

}  // namespace

std::size_t WaitingEdges::find(const _tagPoint* from, const _tagPoint* to) const {
    if (size_ == 0) return npos;
    return find(from, to, hash(from, to));
}

std::size_t WaitingEdges::find(const _tagPoint* from, const _tagPoint* to,
                               std::uint64_t hash) const {
    if (size_ == 0 || !marked(hash)) return npos;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = home(hash);; slot = (slot + 1) & mask) {
        const Slot& s = slots_[slot];
        if (s.edge == nullptr) return npos;
        if (s.from == from && s.to == to) return slot;
    }
}

// Empty slots and filter for `capacity` slots (a power of two).
void WaitingEdges::resize(std::size_t capacity) {
    slots_.assign(capacity, Slot{});
    more_.assign(capacity, kNone);
    filter_.assign(capacity / 16, 0);  // four bits a slot, so eight or more a key
}

// At most half full, so that probes stay short: a table of millions of open edges (a soup of
// unwelded triangles) is probed at random, and every slot looked at may be a cache miss. The
// table lives only while the face lists are read, before the normals are made.
void WaitingEdges::grow() {
    std::vector<Slot> oldSlots;
    std::vector<std::uint32_t> oldMore;
    oldSlots.swap(slots_);
    oldMore.swap(more_);
    resize(oldSlots.empty() ? kFirstCapacity : oldSlots.size() * 2);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = 0; at < oldSlots.size(); ++at) {
        const Slot& entry = oldSlots[at];
        if (entry.edge == nullptr) continue;
        const std::uint64_t h = hash(entry.from, entry.to);
        std::size_t slot = home(h);
        while (slots_[slot].edge != nullptr) slot = (slot + 1) & mask;
        slots_[slot] = entry;
        more_[slot] = oldMore[at];
        set_mark(h);
    }
}

std::size_t WaitingEdges::insert_new(const Slot& entry) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t h = hash(entry.from, entry.to);
    set_mark(h);
    std::size_t free = home(h);
    while (slots_[free].edge != nullptr) free = (free + 1) & mask;
    slots_[free] = entry;
    more_[free] = kNone;
    ++size_;
    return free;
}

std::uint32_t WaitingEdges::new_link(_tagEdge* edge) {
    if (freeLinks_ != kNone) {
        const std::uint32_t link = freeLinks_;
        freeLinks_ = links_[link].next;
        links_[link] = Link{edge, kNone, link};
        return link;
    }
    if (links_.size() >= kNone) throw std::bad_alloc();
    const auto link = static_cast<std::uint32_t>(links_.size());
    links_.push_back(Link{edge, kNone, link});
    return link;
}

void WaitingEdges::free_link(std::uint32_t link) {
    links_[link].next = freeLinks_;
    freeLinks_ = link;
}

void WaitingEdges::push_back(_tagEdge* edge) {
    const Slot entry{edge->point, edge->next->point, edge};
    const std::size_t slot = find(entry.from, entry.to);
    if (slot == npos) {
        insert_new(entry);
        return;
    }
    const std::uint32_t link = new_link(edge);
    const std::uint32_t first = more_[slot];
    if (first == kNone) {
        more_[slot] = link;
    } else {
        links_[links_[first].last].next = link;
        links_[first].last = link;
    }
}

void WaitingEdges::push_front(const std::vector<_tagEdge*>& edges) {
    if (edges.empty()) return;
    _tagEdge* const first = edges.front();
    std::size_t slot = find(first->point, first->next->point);
    std::uint32_t rest = kNone;  // the chain that follows the new ones
    if (slot == npos) {
        slot = insert_new(Slot{first->point, first->next->point, first});
    } else {
        // The old first half-edge moves behind the new ones, its chain behind it.
        const std::uint32_t old = new_link(slots_[slot].edge);
        const std::uint32_t chain = more_[slot];
        if (chain != kNone) {
            links_[old].next = chain;
            links_[old].last = links_[chain].last;
        }
        rest = old;
        slots_[slot].edge = first;  // the same key, so the same home
    }
    // edges[1..] in order, then the rest.
    std::uint32_t head = rest;
    for (std::size_t i = edges.size(); i-- > 1;) {
        const std::uint32_t link = new_link(edges[i]);
        links_[link].next = head;
        links_[link].last = head == kNone ? link : links_[head].last;
        head = link;
    }
    more_[slot] = head;
}

void WaitingEdges::pop_front(std::size_t slot) {
    const std::uint32_t first = more_[slot];
    if (first == kNone) {
        erase(slot);
        return;
    }
    const Link link = links_[first];
    slots_[slot].edge = link.edge;
    more_[slot] = link.next;
    if (link.next != kNone) links_[link.next].last = link.last;
    free_link(first);
}

// Linear probing without tombstones: the entries after the freed slot that could live in it
// move back.
void WaitingEdges::erase(std::size_t slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = slot;
    for (std::size_t next = (hole + 1) & mask; slots_[next].edge != nullptr;
         next = (next + 1) & mask) {
        const std::size_t want = home(hash(slots_[next].from, slots_[next].to));
        // The entry stays when its home lies cyclically in (hole, next].
        const bool stays =
            hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
        if (stays) continue;
        slots_[hole] = slots_[next];
        more_[hole] = more_[next];
        hole = next;
    }
    slots_[hole] = Slot{};
    more_[hole] = kNone;
    --size_;
}

// A table that once grew large starts small again when little of it is used, so that clearing
// it and walking its slots cost what was added since, not what it held once.
void WaitingEdges::clear() {
    if (slots_.size() > kFirstCapacity && size_ * 4 < slots_.size()) {
        resize(kFirstCapacity);
        slots_.shrink_to_fit();
        more_.shrink_to_fit();
        filter_.shrink_to_fit();
    } else if (size_ != 0) {
        std::fill(slots_.begin(), slots_.end(), Slot{});
        std::fill(more_.begin(), more_.end(), kNone);
        std::fill(filter_.begin(), filter_.end(), 0);
    }
    size_ = 0;
    links_.clear();
    if (links_.capacity() > 4 * kFirstCapacity) links_.shrink_to_fit();
    freeLinks_ = kNone;
}

void WaitingEdges::swap(WaitingEdges& other) noexcept {
    std::swap(key_, other.key_);
    slots_.swap(other.slots_);
    more_.swap(other.more_);
    filter_.swap(other.filter_);
    std::swap(size_, other.size_);
    links_.swap(other.links_);
    std::swap(freeLinks_, other.freeLinks_);
}

}  // namespace orlk::model
