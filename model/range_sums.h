// Sums over stretches of positions round a point, each within the crease angle of its own
// normal, answered all at once: for the turns that end early, where a face comes twice round
// the point (face indexes repeat from one face list to the next).
#ifndef ORINLINK_MODEL_RANGE_SUMS_H
#define ORINLINK_MODEL_RANGE_SUMS_H

#include <cstdint>
#include <vector>

#include "model/normal3.h"

namespace orlk::model {

// The normals at positions [from, to) that count for the corner at `position`.
struct RangeQuery {
    std::uint32_t position;
    std::uint32_t from, to;
};

// Adds to totals[q.position], for every query q, each normal n at a position in [q.from, q.to)
// with dot(normals[q.position], n) >= threshold: the walk's own test. The positions form a tree
// of halves; a query takes the halves that it covers whole, each summed by a k-d tree of its
// normals (model/cap_tree.h), and tests faces one by one only in the few positions at its ends.
// So the cost does not depend on how the counted faces lie along the positions.
void add_range_sums(const std::vector<Normal3>& normals, double threshold,
                    const std::vector<RangeQuery>& queries, std::vector<Normal3>& totals);

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_RANGE_SUMS_H
