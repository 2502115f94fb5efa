// The k-d tree of normals behind corner sums round points of high valence.
#include "model/cap_tree.h"

#include <algorithm>
#include <numeric>

namespace orlk::model {

namespace {

// A range of at most this many normals stays a leaf, both when build stops splitting and when
// leaf() tests a node; leaves are summed and tested normal by normal.
constexpr std::uint32_t kLeafMost = 8;

// Axis 0 gives x and 1 gives y; any other value gives z.
double component(const Normal3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

CapTree::CapTree(const std::vector<Normal3>& normals, double threshold)
    : normals_(normals),
      threshold_(threshold),
      order_(normals.size()),
      leafOf_(normals.size()),
      active_(normals.size(), 0) {
    std::iota(order_.begin(), order_.end(), 0u);
    // The root is node 1 and slot 0 stays unused. With no normals, nodes_ stays empty, which
    // add_within checks.
    if (!normals.empty()) build(1, 0, static_cast<std::uint32_t>(normals.size()));
}

bool CapTree::leaf(const Node& n) const { return n.to - n.from <= kLeafMost; }

// The box of the node's normals, then a split at the median of its widest side.
void CapTree::build(std::size_t node, std::uint32_t from, std::uint32_t to) {
    // Slots skipped by the 2k/2k+1 numbering are value-initialised with from == to == 0, so
    // refresh treats them as empty leaves.
    if (nodes_.size() <= node) nodes_.resize(node + 1);
    Normal3 low = normals_[order_[from]];
    Normal3 high = low;
    for (std::uint32_t i = from; i < to; ++i) {
        const Normal3& v = normals_[order_[i]];
        low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
        high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
    nodes_[node] = Node{low, high, {0.0, 0.0, 0.0}, from, to, 0};
    // Each normal records its leaf so that set_active can start its climb there.
    if (to - from <= kLeafMost) {
        for (std::uint32_t i = from; i < to; ++i)
            leafOf_[order_[i]] = static_cast<std::uint32_t>(node);
        return;
    }
    const double extent[3] = {high.x - low.x, high.y - low.y, high.z - low.z};
    // On a tie the first widest axis wins, x before y before z.
    const int axis = static_cast<int>(std::max_element(extent, extent + 3) - extent);
    // For example, the range [0, 20) splits at 10. Both halves still hold more than 8 normals, so
    // each splits again into ranges of 5.
    const std::uint32_t middle = from + (to - from) / 2;
    // Only a partial order is needed here: the normals at or above the median on `axis` end up in
    // [middle, to), so each child range is contiguous.
    std::nth_element(order_.begin() + from, order_.begin() + middle, order_.begin() + to,
                     [&](std::uint32_t a, std::uint32_t b) {
                         return component(normals_[a], axis) < component(normals_[b], axis);
                     });
    build(2 * node, from, middle);
    build(2 * node + 1, middle, to);
}

// A node's sum and count from its children, or from its normals at a leaf.
void CapTree::refresh(std::size_t node) {
    Node& n = nodes_[node];
    if (leaf(n)) {
        n.sum = {0.0, 0.0, 0.0};
        n.active = 0;
        for (std::uint32_t i = n.from; i < n.to; ++i) {
            if (!active_[order_[i]]) continue;
            n.sum = plus(n.sum, normals_[order_[i]]);
            ++n.active;
        }
        return;
    }
    // This needs both children refreshed first. set_active climbs from the leaf, and activate_all
    // runs the indexes downward.
    const Node& a = nodes_[2 * node];
    const Node& b = nodes_[2 * node + 1];
    n.sum = plus(a.sum, b.sum);
    n.active = a.active + b.active;
}

void CapTree::set_active(std::size_t normal, bool active) {
    if (static_cast<bool>(active_[normal]) == active) return;
    active_[normal] = active ? 1 : 0;
    // Halving gives the parent, and the loop ends after the root because 1 / 2 is 0. For example,
    // leaf 13 refreshes nodes 13, 6, 3 and 1.
    for (std::size_t node = leafOf_[normal]; node >= 1; node /= 2) refresh(node);
}

void CapTree::activate_all() {
    std::fill(active_.begin(), active_.end(), 1);
    // Each child's index exceeds its parent's, so counting down refreshes children before parents.
    for (std::size_t node = nodes_.size(); node-- > 1;) refresh(node);
}

void CapTree::add(std::size_t node, const Normal3& own, Normal3& total) const {
    const Node& n = nodes_[node];
    if (n.active == 0) return;
    double least = 0.0;
    double most = 0.0;
    dot_bounds(own, n.low, n.high, least, most);
    // Boxes whose bounds come within kBorderMargin of the threshold are neither skipped nor taken
    // whole. Their normals reach the exact per-normal test at the leaves.
    if (most < threshold_ - kBorderMargin) return;  // none within the angle
    if (least >= threshold_ + kBorderMargin) {
        total = plus(total, n.sum);
        return;
    }
    if (leaf(n)) {
        for (std::uint32_t i = n.from; i < n.to; ++i) {
            const std::uint32_t k = order_[i];
            if (active_[k] && dot(own, normals_[k]) >= threshold_) total = plus(total, normals_[k]);
        }
        return;
    }
    add(2 * node, own, total);
    add(2 * node + 1, own, total);
}

void CapTree::add_within(const Normal3& own, Normal3& total) const {
    if (!nodes_.empty()) add(1, own, total);
}

}  // namespace orlk::model
