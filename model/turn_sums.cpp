// Laying out the half-edges round a point once, and summing a corner's turn over a tree of the
// face normals along them.
#include "model/turn_sums.h"

#include <algorithm>
#include <utility>

#include "model/cap_tree.h"
#include "model/range_sums.h"

namespace orlk::model {

namespace {

// The half-edge that the turn reaches after `edge`.
_tagEdge* following(const _tagEdge* edge) {
    return edge->mate != nullptr ? edge->mate->next : nullptr;
}

// The half-edge after which the turn reaches `edge`, if any: the mate of the half-edge before it.
_tagEdge* preceding(const _tagEdge* edge) {
    _tagEdge* const before = edge->prev != nullptr ? edge->prev->mate : nullptr;
    return before != nullptr && following(before) == edge ? before : nullptr;
}

}  // namespace

// One sequence of half-edges round a point, each reached from the one before, with every
// position's sum, own normal included, taken when it is laid out.
struct TurnSums::Ring {
    std::vector<_tagEdge*> edges;
    bool closed = false;
    std::vector<Normal3> totals;
    std::size_t size() const { return edges.size(); }
};

namespace {

// Where each position's turn ends: at the first position from two on whose face has the same
// index (the walk tests that only after its first step); round a closed ring the positions go
// round up to three times, and the corner itself comes again at the latest after one round. An
// open chain ends at its last position.
std::vector<std::uint32_t> turn_ends(const std::vector<_tagEdge*>& edges, bool closed) {
    const std::size_t n = edges.size();
    const std::size_t span = closed ? 3 * n : n;
    std::vector<std::uint32_t> nextSame(span, static_cast<std::uint32_t>(span));
    std::unordered_map<int, std::uint32_t> seen;
    for (std::size_t p = span; p-- > 0;) {
        const int index = edges[p % n]->face->index;
        const auto found = seen.find(index);
        if (found != seen.end()) nextSame[p] = found->second;
        seen[index] = static_cast<std::uint32_t>(p);
    }
    std::vector<std::uint32_t> ends(n);
    for (std::size_t p = 0; p < n; ++p) {
        std::uint32_t end = nextSame[p];
        if (end == p + 1) end = end < span ? nextSame[end] : end;
        ends[p] = closed ? end : std::min<std::uint32_t>(end, static_cast<std::uint32_t>(n));
    }
    return ends;
}

// Whether every position's turn runs its natural length: everything but itself round a closed
// ring, the rest of the chain on an open one (no face comes twice round the point), and no
// shorter bound cuts it.
bool natural_stretches(const std::vector<std::uint32_t>& ends, bool closed, std::size_t most) {
    const std::size_t n = ends.size();
    if (most < n) return false;
    for (std::size_t p = 0; p < n; ++p) {
        if (ends[p] != (closed ? p + n : n)) return false;
    }
    return true;
}

// Every position's sum at once: its own normal and the active normals within the crease
// angle, where the active ones are the others round a closed ring and those after it on an
// open chain.
std::vector<Normal3> stretch_sums(const std::vector<Normal3>& normals, bool closed,
                                  double threshold) {
    const std::size_t n = normals.size();
    CapTree tree(normals, threshold);
    std::vector<Normal3> totals(n);
    if (closed) {
        tree.activate_all();
        for (const std::uint32_t p : tree.in_tree_order()) {
            tree.set_active(p, false);
            totals[p] = normals[p];
            tree.add_within(normals[p], totals[p]);
            tree.set_active(p, true);
        }
        return totals;
    }
    // On an open chain the active ones change with the position, from the end backwards.
    for (std::size_t p = n; p-- > 0;) {
        if (p + 1 < n) tree.set_active(p + 1, true);
        totals[p] = normals[p];
        tree.add_within(normals[p], totals[p]);
    }
    return totals;
}

// Every position's sum where turns end early (a face met twice round the point): the stretch
// after each position up to where its turn ends, or `most` faces, going round a closed ring
// at most once.
std::vector<Normal3> early_end_sums(const std::vector<Normal3>& normals,
                                    const std::vector<std::uint32_t>& ends, bool closed,
                                    std::size_t most, double threshold) {
    const std::size_t n = normals.size();
    std::vector<RangeQuery> queries;
    queries.reserve(n + n / 4);
    for (std::size_t p = 0; p < n; ++p) {
        const std::size_t first = p + 1;
        const std::size_t last = std::min<std::size_t>(ends[p], first + most);
        if (last <= first) continue;
        const auto at = static_cast<std::uint32_t>(p);
        if (!closed) {
            queries.push_back({at, static_cast<std::uint32_t>(first),
                               static_cast<std::uint32_t>(std::min(last, n))});
            continue;
        }
        // Round a closed ring the stretch is shorter than one round; it may wrap past the end.
        const std::size_t from = first % n;
        const std::size_t count = last - first;
        const std::size_t to = std::min(from + count, n);
        queries.push_back({at, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)});
        if (from + count > n)
            queries.push_back({at, 0, static_cast<std::uint32_t>(from + count - n)});
    }
    std::vector<Normal3> totals = normals;
    add_range_sums(normals, threshold, queries, totals);
    return totals;
}

}  // namespace

std::size_t TurnSums::most() {
    if (!mostAsked_) {
        mostKnown_ = most_();
        mostAsked_ = true;
    }
    return mostKnown_;
}

TurnSums::TurnSums(std::function<Normal3(_tagFace&)> normalOf, double threshold,
                   std::function<std::size_t()> most)
    : normalOf_(std::move(normalOf)), threshold_(threshold), most_(std::move(most)) {}

TurnSums::~TurnSums() = default;

// Lays out the sequence through `corner`: forward until it ends or comes back, and, when it does
// not come back, backward to its start. Refused when it runs into a half-edge met before other
// than `corner` (mates relinked by a program), so that every half-edge lies on one sequence.
bool TurnSums::lay_out(_tagEdge* corner) {
    const _tagPoint* const point = corner->point;
    if (point == nullptr || corner->face == nullptr) return false;
    const int pointIndex = point->index;
    auto usable = [&](const _tagEdge* edge) {
        return edge != nullptr && edge->point != nullptr && edge->face != nullptr &&
               edge->point->index == pointIndex;
    };
    std::unordered_set<const _tagEdge*> met = {corner};
    auto ring = std::make_unique<Ring>();
    std::vector<_tagEdge*> forward = {corner};
    for (_tagEdge* edge = following(corner); usable(edge); edge = following(edge)) {
        if (edge == corner) {
            ring->closed = true;
            break;
        }
        if (!met.insert(edge).second || places_.count(edge) != 0) return false;
        forward.push_back(edge);
    }
    std::vector<_tagEdge*> backward;
    if (!ring->closed) {
        for (_tagEdge* edge = preceding(corner); usable(edge); edge = preceding(edge)) {
            if (!met.insert(edge).second || places_.count(edge) != 0) return false;
            backward.push_back(edge);
        }
    }
    ring->edges.assign(backward.rbegin(), backward.rend());
    ring->edges.insert(ring->edges.end(), forward.begin(), forward.end());

    const std::size_t n = ring->size();
    std::vector<Normal3> normals;
    normals.reserve(n);
    for (_tagEdge* edge : ring->edges) normals.push_back(normalOf_(*edge->face));
    const std::vector<std::uint32_t> ends = turn_ends(ring->edges, ring->closed);
    if (natural_stretches(ends, ring->closed, most())) {
        ring->totals = stretch_sums(normals, ring->closed, threshold_);
    } else {
        ring->totals = early_end_sums(normals, ends, ring->closed, most(), threshold_);
    }

    const auto number = static_cast<std::uint32_t>(rings_.size());
    for (std::size_t p = 0; p < n; ++p) {
        places_[ring->edges[p]] = Place{number, static_cast<std::uint32_t>(p)};
    }
    rings_.push_back(std::move(ring));
    return true;
}

bool TurnSums::sum(_tagEdge* corner, Normal3& total) {
    auto place = places_.find(corner);
    if (place == places_.end()) {
        if (refused_.count(corner) != 0) return false;
        if (!lay_out(corner)) {
            refused_.insert(corner);
            return false;
        }
        place = places_.find(corner);
    }
    total = rings_[place->second.ring]->totals[place->second.position];
    return true;
}

}  // namespace orlk::model
