// The vector of normals and their sums in the corner-normal pass.
#ifndef ORINLINK_MODEL_NORMAL3_H
#define ORINLINK_MODEL_NORMAL3_H

namespace orlk::model {

struct Normal3 {
    double x, y, z;
};

inline double dot(const Normal3& a, const Normal3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Normal3 plus(const Normal3& a, const Normal3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// The least and the most that dot(own, n) can be for any n in the box [low, high].
inline void dot_bounds(const Normal3& own, const Normal3& low, const Normal3& high, double& least,
                       double& most) {
    const double ownC[3] = {own.x, own.y, own.z};
    const double lowC[3] = {low.x, low.y, low.z};
    const double highC[3] = {high.x, high.y, high.z};
    least = 0.0;
    most = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double a = ownC[c] * lowC[c];
        const double b = ownC[c] * highC[c];
        least += a < b ? a : b;
        most += a < b ? b : a;
    }
}

// Boxes within this of the crease border are opened: the walk's own test decides there.
inline constexpr double kBorderMargin = 1e-9;

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_NORMAL3_H
