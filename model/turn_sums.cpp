// Laying out the half-edges round a point once, and summing a corner's turn over a tree of the
// face normals along them.
#include "model/turn_sums.h"

#include <algorithm>
#include <utility>

#include "model/cap_tree.h"

namespace orlk::model {

namespace {

constexpr std::size_t kBucket = 8;  // positions a leaf of the tree covers
constexpr double kMargin = kBorderMargin;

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

// One sequence of half-edges round a point, each reached from the one before, with a tree over
// the positions: node n covers positions [from, to), children 2n and 2n + 1.
struct TurnSums::Ring {
    std::vector<_tagEdge*> edges;
    std::vector<Normal3> normals;     // each position's face normal
    std::vector<std::uint32_t> ends;  // per position: where its turn ends, before the cap
    bool closed = false;
    // Each position's sum, own normal included, when the sequence meets no face twice (then
    // the position tree is not built).
    std::vector<Normal3> totals;

    struct Node {
        Normal3 low, high, sum;
    };
    std::vector<Node> nodes;

    std::size_t size() const { return edges.size(); }

    void build(std::size_t node, std::size_t from, std::size_t to) {
        if (nodes.size() <= node) nodes.resize(node + 1);
        Node& n = nodes[node];
        if (to - from <= kBucket) {
            n.low = n.high = normals[from];
            n.sum = {0.0, 0.0, 0.0};
            for (std::size_t p = from; p < to; ++p) {
                const Normal3& v = normals[p];
                n.low = {std::min(n.low.x, v.x), std::min(n.low.y, v.y), std::min(n.low.z, v.z)};
                n.high = {std::max(n.high.x, v.x), std::max(n.high.y, v.y),
                          std::max(n.high.z, v.z)};
                n.sum = plus(n.sum, v);
            }
            return;
        }
        const std::size_t middle = from + (to - from) / 2;
        build(2 * node, from, middle);
        build(2 * node + 1, middle, to);
        const Node& a = nodes[2 * node];
        const Node& b = nodes[2 * node + 1];
        Node& m = nodes[node];  // nodes may have grown: take the reference again
        m.low = {std::min(a.low.x, b.low.x), std::min(a.low.y, b.low.y),
                 std::min(a.low.z, b.low.z)};
        m.high = {std::max(a.high.x, b.high.x), std::max(a.high.y, b.high.y),
                  std::max(a.high.z, b.high.z)};
        m.sum = plus(a.sum, b.sum);
    }

    // Adds to `total` the normals at positions [first, last) that lie within the crease angle
    // of `own`.
    void add(std::size_t node, std::size_t from, std::size_t to, std::size_t first,
             std::size_t last, const Normal3& own, double threshold, Normal3& total) const {
        if (last <= from || to <= first) return;
        const Node& n = nodes[node];
        double least = 0.0;
        double most = 0.0;
        dot_bounds(own, n.low, n.high, least, most);
        if (most < threshold - kMargin) return;  // none within the angle
        const bool whole = first <= from && to <= last;
        if (whole && least >= threshold + kMargin) {
            total = plus(total, n.sum);
            return;
        }
        if (to - from <= kBucket) {
            for (std::size_t p = std::max(from, first); p < std::min(to, last); ++p) {
                if (dot(own, normals[p]) >= threshold) total = plus(total, normals[p]);
            }
            return;
        }
        const std::size_t middle = from + (to - from) / 2;
        add(2 * node, from, middle, first, last, own, threshold, total);
        add(2 * node + 1, middle, to, first, last, own, threshold, total);
    }

    void add(std::size_t first, std::size_t last, const Normal3& own, double threshold,
             Normal3& total) const {
        add(1, 0, size(), first, last, own, threshold, total);
    }
};

namespace {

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
        for (std::size_t p = 0; p < n; ++p) tree.set_active(p, true);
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
    ring->normals.reserve(n);
    for (_tagEdge* edge : ring->edges) {
        const Normal3 normal = normalOf_(*edge->face);
        ring->normals.push_back(normal);
    }
    // Where each position's turn ends: at the first position from two on whose face has the
    // same index (the walk tests that only after its first step); round a closed ring the
    // positions go round up to three times, and the corner itself comes again at the latest
    // after one round. An open chain ends at its last position.
    const std::size_t span = ring->closed ? 3 * n : n;
    std::vector<std::uint32_t> nextSame(span, static_cast<std::uint32_t>(span));
    std::unordered_map<int, std::uint32_t> seen;
    for (std::size_t p = span; p-- > 0;) {
        const int index = ring->edges[p % n]->face->index;
        const auto found = seen.find(index);
        if (found != seen.end()) nextSame[p] = found->second;
        seen[index] = static_cast<std::uint32_t>(p);
    }
    ring->ends.resize(n);
    for (std::size_t p = 0; p < n; ++p) {
        std::uint32_t end = nextSame[p];
        if (end == p + 1) end = end < span ? nextSame[end] : end;
        ring->ends[p] =
            ring->closed ? end : std::min<std::uint32_t>(end, static_cast<std::uint32_t>(n));
    }
    if (natural_stretches(ring->ends, ring->closed, most())) {
        ring->totals = stretch_sums(ring->normals, ring->closed, threshold_);
        ring->normals = {};
        ring->ends = {};
    } else {
        ring->build(1, 0, n);
    }

    const auto number = static_cast<std::uint32_t>(rings_.size());
    for (std::size_t p = 0; p < n; ++p) {
        places_[ring->edges[p]] = Place{number, static_cast<std::uint32_t>(p)};
    }
    rings_.push_back(std::move(ring));
    return true;
}

bool TurnSums::sum(_tagEdge* corner, const Normal3& own, Normal3& total) {
    auto place = places_.find(corner);
    if (place == places_.end()) {
        if (refused_.count(corner) != 0) return false;
        if (!lay_out(corner)) {
            refused_.insert(corner);
            return false;
        }
        place = places_.find(corner);
    }
    const Ring& ring = *rings_[place->second.ring];
    const std::size_t n = ring.size();
    const std::size_t at = place->second.position;
    if (!ring.totals.empty()) {
        total = ring.totals[at];
        return true;
    }
    const std::size_t first = at + 1;
    std::size_t last = std::min<std::size_t>(ring.ends[at], first + most());
    total = own;
    if (last <= first) return true;
    if (!ring.closed) {
        ring.add(first, std::min(last, n), own, threshold_, total);
        return true;
    }
    // Round a closed ring the stretch is shorter than one round; it may wrap past the end.
    std::size_t from = first % n;
    const std::size_t count = last - first;
    if (from + count <= n) {
        ring.add(from, from + count, own, threshold_, total);
    } else {
        ring.add(from, n, own, threshold_, total);
        ring.add(0, from + count - n, own, threshold_, total);
    }
    return true;
}

}  // namespace orlk::model
