// Range queries round a point, offline over a tree of halves of the positions.
#include "model/range_sums.h"

#include <algorithm>

#include "model/cap_tree.h"

namespace orlk::model {

namespace {

// Stretches of at most this many positions are summed face by face.
constexpr std::uint32_t kSmallest = 32;

class RangeSums {
public:
    RangeSums(const std::vector<Normal3>& normals, double threshold,
              const std::vector<RangeQuery>& queries, std::vector<Normal3>& totals)
        : normals_(normals), threshold_(threshold), queries_(queries), totals_(totals) {}

    // Answers the queries `open` (each overlapping [lo, hi)) for their part in [lo, hi).
    void answer(std::uint32_t lo, std::uint32_t hi, const std::vector<std::uint32_t>& open) {
        if (open.empty()) return;
        if (hi - lo <= kSmallest) {
            for (const std::uint32_t q : open) one_by_one(queries_[q], lo, hi);
            return;
        }
        std::vector<std::uint32_t> whole;
        std::vector<std::uint32_t> left;
        std::vector<std::uint32_t> right;
        const std::uint32_t middle = lo + (hi - lo) / 2;
        for (const std::uint32_t q : open) {
            const RangeQuery& r = queries_[q];
            if (r.from <= lo && hi <= r.to) {
                whole.push_back(q);
                continue;
            }
            if (r.from < middle) left.push_back(q);
            if (middle < r.to) right.push_back(q);
        }
        if (!whole.empty()) whole_stretch(lo, hi, whole);
        answer(lo, middle, left);
        answer(middle, hi, right);
    }

private:
    void one_by_one(const RangeQuery& r, std::uint32_t lo, std::uint32_t hi) {
        const Normal3& own = normals_[r.position];
        Normal3& total = totals_[r.position];
        for (std::uint32_t p = std::max(lo, r.from); p < std::min(hi, r.to); ++p) {
            if (dot(own, normals_[p]) >= threshold_) total = plus(total, normals_[p]);
        }
    }

    // The queries that cover [lo, hi) whole, through one k-d tree of its normals.
    void whole_stretch(std::uint32_t lo, std::uint32_t hi, const std::vector<std::uint32_t>& qs) {
        const std::vector<Normal3> stretch(normals_.begin() + lo, normals_.begin() + hi);
        CapTree tree(stretch, threshold_);
        tree.activate_all();
        for (const std::uint32_t q : qs) {
            const RangeQuery& r = queries_[q];
            tree.add_within(normals_[r.position], totals_[r.position]);
        }
    }

    const std::vector<Normal3>& normals_;
    double threshold_;
    const std::vector<RangeQuery>& queries_;
    std::vector<Normal3>& totals_;
};

}  // namespace

void add_range_sums(const std::vector<Normal3>& normals, double threshold,
                    const std::vector<RangeQuery>& queries, std::vector<Normal3>& totals) {
    std::vector<std::uint32_t> all;
    all.reserve(queries.size());
    for (std::uint32_t q = 0; q < queries.size(); ++q) {
        if (queries[q].from < queries[q].to) all.push_back(q);
    }
    RangeSums(normals, threshold, queries, totals)
        .answer(0, static_cast<std::uint32_t>(normals.size()), all);
}

}  // namespace orlk::model
