// Sums of the face normals round a point that lie within the crease angle of a given normal,
// over a spatial partition of the normals themselves, so that the cost of a sum does not depend
// on how the counted faces lie round the point (alternating, scattered or clustered alike).
//
// A k-d tree over the normals as points in space: each node keeps the box of its normals and
// the sum and count of those that are active. A node whose box lies wholly within the crease
// angle adds its sum, one wholly outside is skipped, and only the normals of leaves on the
// border are tested one by one, with the very test of the walk round the point, so the same
// faces count. Activating or deactivating a normal updates the sums on its way to the root, each
// from its two children, so a sum never depends on the order of earlier updates.
#ifndef ORINLINK_MODEL_CAP_TREE_H
#define ORINLINK_MODEL_CAP_TREE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/normal3.h"

namespace orlk::model {

class CapTree {
public:
    // All of `normals` start inactive.
    CapTree(const std::vector<Normal3>& normals, double threshold);

    void set_active(std::size_t normal, bool active);
    // Every normal active, the sums made bottom-up in one pass.
    void activate_all();
    // Adds to `total` every active normal n with dot(own, n) >= threshold.
    void add_within(const Normal3& own, Normal3& total) const;

    // The normals' numbers leaf by leaf: sums asked for in this order find the nodes they read
    // still in the cache from the sum before, as neighbours in the tree lie close in space.
    const std::vector<std::uint32_t>& in_tree_order() const { return order_; }

private:
    struct Node {
        Normal3 low, high, sum;
        std::uint32_t from, to;  // the node's normals: order_[from, to)
        std::uint32_t active;
    };
    void build(std::size_t node, std::uint32_t from, std::uint32_t to);
    void refresh(std::size_t node);
    void add(std::size_t node, const Normal3& own, Normal3& total) const;
    bool leaf(const Node& n) const;

    const std::vector<Normal3>& normals_;
    double threshold_;
    std::vector<std::uint32_t> order_;   // the normals, each node's contiguous
    std::vector<std::uint32_t> leafOf_;  // per normal: its leaf
    std::vector<char> active_;
    std::vector<Node> nodes_;  // node k's children are 2k and 2k + 1
};

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_CAP_TREE_H
