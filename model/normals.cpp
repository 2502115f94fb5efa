// Face normals and corner normals.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "model/corner_normals.h"
#include "model/no_throw.h"
#include "model/normal3.h"
#include "model/turn_sums.h"
#include "model/two_threads.h"
#include "model/walks.h"
#include "orinlink/orlk.h"

namespace {

// One vector type for the normals and their sums, with its one dot().
using Vec = orlk::model::Normal3;

// The normal of a face whose corners span no plane.
constexpr Vec kUp{0.0, 0.0, 1.0};

Vec minus(const _tagPoint& a, const _tagPoint& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Exact zeros (of either sign) become a millionth, which keeps axis-aligned faces off an exactly
// zero cross product at the price of a tilt of about a millionth.
Vec nudge(Vec v) {
    auto one = [](double c) { return c == 0.0 ? 0.000001 : c; };
    return {one(v.x), one(v.y), one(v.z)};
}

// `v` scaled to unit length, or `fallback` when it has none (zero length, overflow, NaN).
Vec unit_or(const Vec& v, const Vec& fallback) {
    const double length = std::sqrt(dot(v, v));
    if (!(length > 0.0) || !std::isfinite(length)) return fallback;
    const Vec unit{v.x / length, v.y / length, v.z / length};
    if (!std::isfinite(unit.x) || !std::isfinite(unit.y) || !std::isfinite(unit.z)) return fallback;
    return unit;
}

Vec cross(const Vec& u, const Vec& v) {
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

// std::fmax, which compilers leave as a call into the C library: the larger of two magnitudes,
// and the other one where one is a NaN. Magnitudes carry no sign, so the two agree exactly.
double larger_magnitude(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return a < b ? b : a;
}

double largest(const Vec& v) {
    return larger_magnitude(std::fabs(v.x), larger_magnitude(std::fabs(v.y), std::fabs(v.z)));
}

// Edge vectors whose largest component lies in this range (or which are zero) take the plain
// computation: its products and their squares neither overflow nor underflow, and the nudge of
// a millionth tilts the normal by at most about a thousandth of a radian.
constexpr double kSmallest = 0x1p-10;
constexpr double kLargest = 0x1p200;

bool ordinary(const Vec& v) {
    const double m = largest(v);
    return m == 0.0 || (m >= kSmallest && m <= kLargest);
}

// `v` times the power of two that brings its largest component into [1, 2): exact, and the
// direction stays. A zero vector stays zero.
Vec to_unit_scale(const Vec& v) {
    const double m = largest(v);
    if (m == 0.0) return v;
    int exponent = 0;
    std::frexp(m, &exponent);
    const int shift = 1 - exponent;
    return {std::ldexp(v.x, shift), std::ldexp(v.y, shift), std::ldexp(v.z, shift)};
}

// B - A where it overflows (finite corners far apart): half of it, whose direction is the same.
Vec difference(const _tagPoint& b, const _tagPoint& a) {
    const Vec d = minus(b, a);
    if (std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z)) return d;
    return {b.x / 2 - a.x / 2, b.y / 2 - a.y / 2, b.z / 2 - a.z / 2};
}

// From three consecutive corners: the second-to-last (A), the last (B, the face's `edges`) and
// the first (C). A face with fewer than three corners spans no plane.
//
// Edge vectors at an ordinary scale give the plain cross product of the nudged vectors. Beyond
// it (a face at 1e78 or 1e-160, or one edge far longer than the other) each edge vector is first
// brought to unit scale on its own: the cross product then neither overflows nor underflows, a
// nudge stays a millionth of the edge, and the face gets the normal of its unit-scale copy.
Vec face_normal(const _tagFace& face) {
    const _tagEdge* const last = face.edges;
    if (last == nullptr || last->next == nullptr || last->prev == nullptr ||
        last->next == last->prev) {
        return kUp;
    }
    const _tagPoint* const a = last->prev->point;
    const _tagPoint* const b = last->point;
    const _tagPoint* const c = last->next->point;
    if (a == nullptr || b == nullptr || c == nullptr) return kUp;
    const Vec u = minus(*b, *a);
    const Vec v = minus(*c, *a);
    if (ordinary(u) && ordinary(v)) return unit_or(cross(nudge(u), nudge(v)), kUp);
    const Vec su = nudge(to_unit_scale(difference(*b, *a)));
    const Vec sv = nudge(to_unit_scale(difference(*c, *a)));
    return unit_or(cross(su, sv), kUp);
}

_tagPoint* new_normal(const Vec& v) {
    auto* normal = new _tagPoint{};
    normal->x = v.x;
    normal->y = v.y;
    normal->z = v.z;
    return normal;
}

Vec vec_of(const _tagPoint& p) { return {p.x, p.y, p.z}; }

// The face's stored normal; a face that has none yet (added after the face normals were made)
// gets it now.
Vec stored_normal(_tagFace& face) {
    if (face.normal == nullptr) face.normal = new_normal(face_normal(face));
    return vec_of(*face.normal);
}

// The bound of a turn: the number of half-edges of the shell (a turn round one point meets each
// at most once on a sound mesh). Counting them all costs a walk over the whole shell; a first
// count stops at a few hundred, and only a turn that grows longer than that asks for the rest.
class TurnLimit {
public:
    explicit TurnLimit(_tagShell* shell) : shell_(shell) {
        known_ = count(kFirstCount);
        exact_ = known_ < kFirstCount;
    }

    // The number of half-edges of the shell.
    std::size_t total() {
        allows(known_);
        return known_;
    }

    // Whether allows(steps) is known without counting, and if so, its answer: for a pass that
    // must not change the limit (another thread reads it).
    bool settled(std::size_t steps, bool& allowed) const {
        allowed = steps < known_;
        return allowed || exact_;
    }

    // True while a turn that has taken `steps` steps may go on.
    bool allows(std::size_t steps) {
        if (steps < known_) return true;
        if (exact_) return false;
        known_ = count(static_cast<std::size_t>(-1));
        exact_ = true;
        return steps < known_;
    }

private:
    static constexpr std::size_t kFirstCount = 256;

    // The half-edges of the shell, counted up to `most`.
    std::size_t count(std::size_t most) const {
        std::size_t n = 0;
        orlk::model::visit_half_edges(shell_, [&](_tagEdge*) { return ++n >= most; });
        return n;
    }

    _tagShell* shell_;
    std::size_t known_;  // the shell has at least this many half-edges
    bool exact_;         // and exactly this many
};

// The corner normal of `corner`: its own face's normal plus the normals of the faces met when
// turning round its point (mate, then next) that lie within 75 degrees of it. The turn stops at
// a half-edge without mate and does not go back the other way, so a corner on an open border
// averages the faces reached before the border. `limit` bounds the turn on a malformed mesh. A
// turn longer than `exactUpTo` faces is summed by `sums` instead, where it can.
// One turn round a corner's point, face by face: the sum of the face normals met that lie
// within the crease angle of the corner's own face normal.
struct TurnWalk {
    TurnWalk(const _tagEdge& corner, const Vec& own, int ownIndex, double threshold)
        : point(corner.point),
          ownNormal(own),
          ownIndex(ownIndex),
          threshold(threshold),
          turn(corner.mate->next),
          sum(own) {}

    // Takes the next face of the turn, its normal given by `normalOf`; false once the turn has
    // ended (before that face, or with it).
    template <class NormalOf>
    bool step(NormalOf&& normalOf) {
        if (turn == nullptr || turn->point == nullptr || turn->face == nullptr) return false;
        if (turn->point->index != point->index) return false;
        const Vec other = normalOf(*turn->face);
        if (dot(ownNormal, other) >= threshold) {
            sum = {sum.x + other.x, sum.y + other.y, sum.z + other.z};
        }
        if (turn->mate == nullptr) return false;
        turn = turn->mate->next;
        return !(turn == nullptr || turn->face == nullptr || turn->face->index == ownIndex);
    }

    const _tagPoint* point;
    Vec ownNormal;
    int ownIndex;
    double threshold;
    const _tagEdge* turn;
    Vec sum;
};

Vec corner_normal(_tagEdge& corner, _tagFace& own, double threshold, TurnLimit& limit,
                  std::size_t exactUpTo, orlk::model::TurnSums& sums) {
    const Vec ownNormal = stored_normal(own);
    if (corner.mate == nullptr || corner.point == nullptr) return ownNormal;
    TurnWalk walk(corner, ownNormal, own.index, threshold);
    for (std::size_t steps = sums.laid_out(&corner) ? exactUpTo : 0; limit.allows(steps); ++steps) {
        if (steps == exactUpTo) {
            orlk::model::Normal3 total{};
            if (sums.sum(&corner, total)) {
                return unit_or({total.x, total.y, total.z}, ownNormal);
            }
        }
        if (!walk.step(stored_normal)) break;
    }
    return unit_or(walk.sum, ownNormal);
}

// corner_normal of a corner whose turn is walked to its end within `exactUpTo` faces, changing
// nothing but `result`, so that two threads may take corners of one shell at once; false for
// a corner that needs more (a longer turn, a face without its normal, a limit still to count),
// which the serial pass then takes in its turn.
bool short_turn_normal(const _tagEdge& corner, const _tagFace& own, double threshold,
                       const TurnLimit& limit, std::size_t exactUpTo, Vec& result) {
    if (own.normal == nullptr) return false;
    const Vec ownNormal = vec_of(*own.normal);
    if (corner.mate == nullptr || corner.point == nullptr) {
        result = ownNormal;
        return true;
    }
    TurnWalk walk(corner, ownNormal, own.index, threshold);
    bool missing = false;
    auto normalOf = [&missing](const _tagFace& face) {
        if (face.normal != nullptr) return vec_of(*face.normal);
        missing = true;
        return Vec{0.0, 0.0, 0.0};
    };
    for (std::size_t steps = 0;; ++steps) {
        bool allowed = false;
        if (!limit.settled(steps, allowed)) return false;
        if (!allowed) break;
        if (steps == exactUpTo) return false;
        const bool more = walk.step(normalOf);
        if (missing) return false;
        if (!more) break;
    }
    result = unit_or(walk.sum, ownNormal);
    return true;
}

// The first records that the turn of the corner after this one will read: it begins across the
// edge, in the neighbouring face, which is rarely in the cache. Asked for early, they arrive
// while this corner's turn runs.
void prefetch_turn(const _tagEdge* corner) {
#if defined(__GNUC__)
    if (corner != nullptr && corner->mate != nullptr) __builtin_prefetch(corner->mate);
#else
    (void)corner;
#endif
}

template <class Visit>
void visit_model_faces(_tagModel* model, Visit&& visit) {
    for (_tagShell* shell = model->shells; shell != nullptr; shell = shell->next) {
        orlk::model::visit_faces(shell, [&](_tagFace* face) {
            visit(shell, face);
            return false;
        });
    }
}

}  // namespace

_tagPoint* ORLK::OLNormal(_tagFace* face) {
    return orlk::model::or_empty(
        [&]() -> _tagPoint* { return new_normal(face != nullptr ? face_normal(*face) : kUp); });
}

void ORLK::OLModelNormal(_tagModel* model) {
    return orlk::model::or_empty([&]() -> void {
        if (model == nullptr) return;
        visit_model_faces(model,
                          [&](_tagShell*, _tagFace* face) { face->normal = OLNormal(face); });
    });
}

void ORLK::OLModelVertexNormal(_tagModel* model) {
    return orlk::model::or_empty(
        [&]() -> void { orlk::model::corner_normals(model, orlk::model::kExactTurnMost); });
}

namespace orlk::model {

namespace {

// The crease angle, 75 degrees, is computed with pi to eight places, not M_PI: models and the
// programs that draw them rely on the exact threshold this gives, and a full pi would move the
// corners that lie on it to the other side.
const double kCreaseCosine = std::cos(75.0 * 3.14159265 / 180.0);

// The corner normals of one shell in visiting order. With `keepWalked`, a corner that already
// has a normal keeps it unless its turn has been laid out by then: the normals that the pass on
// two threads walked are just what this pass would walk, and only the corners that it left
// (long turns) and those on a turn laid out since are taken here, in the same order and so
// with the same state of the laid-out turns as when one thread does it all.
void corner_pass(_tagShell* shell, TurnLimit& limit, std::size_t exactUpTo, bool keepWalked) {
    TurnSums sums(
        [](_tagFace& face) {
            const Vec v = stored_normal(face);
            return Normal3{v.x, v.y, v.z};
        },
        kCreaseCosine, [&limit] { return limit.total(); });
    visit_faces(shell, [&](_tagFace* face) {
        visit_ring(face, [&](_tagEdge* corner) {
            if (keepWalked && corner->normal != nullptr && !sums.laid_out(corner)) return false;
            _tagFace& own = corner->face != nullptr ? *corner->face : *face;
            prefetch_turn(corner->next);
            const Vec v = corner_normal(*corner, own, kCreaseCosine, limit, exactUpTo, sums);
            if (keepWalked && corner->normal != nullptr) {
                corner->normal->x = v.x;
                corner->normal->y = v.y;
                corner->normal->z = v.z;
            } else {
                corner->normal = new_normal(v);
            }
            return false;
        });
        return false;
    });
}

ModelFaces list_faces(_tagModel* model) {
    ModelFaces all;
    for (_tagShell* shell = model->shells; shell != nullptr; shell = shell->next) {
        all.shells.push_back(shell);
        all.starts.push_back(all.faces.size());
        visit_faces(shell, [&](_tagFace* face) {
            all.faces.push_back(face);
            return false;
        });
    }
    all.starts.push_back(all.faces.size());
    return all;
}

// Calls visit(shell number, face) for the faces of `part` (0 the first half, 1 the second).
template <class Visit>
void visit_half(const ModelFaces& all, int part, Visit&& visit) {
    const std::size_t middle = all.faces.size() / 2;
    const std::size_t from = part == 0 ? 0 : middle;
    const std::size_t to = part == 0 ? middle : all.faces.size();
    for (std::size_t s = 0; s < all.shells.size(); ++s) {
        for (std::size_t i = std::max(from, all.starts[s]); i < std::min(to, all.starts[s + 1]);
             ++i)
            visit(s, all.faces[i]);
    }
}

}  // namespace

void corner_normals(_tagModel* model, std::size_t exactUpTo) {
    if (model == nullptr) return;
    for (_tagShell* shell = model->shells; shell != nullptr; shell = shell->next) {
        TurnLimit limit(shell);
        corner_pass(shell, limit, exactUpTo, false);
    }
}

void normals_on_two_threads(_tagModel* model, std::size_t exactUpTo, const ModelFaces* faces) {
    if (model == nullptr) return;
    ModelFaces walked;
    if (faces == nullptr) walked = list_faces(model);
    const ModelFaces& all = faces != nullptr ? *faces : walked;
    on_two_threads([&](int part) {
        visit_half(all, part, [](std::size_t, _tagFace* face) {
            face->normal = new_normal(face_normal(*face));
        });
    });
    std::vector<TurnLimit> limits;
    limits.reserve(all.shells.size());
    for (_tagShell* shell : all.shells) limits.emplace_back(shell);
    std::vector<char> left[2] = {std::vector<char>(all.shells.size(), 0),
                                 std::vector<char>(all.shells.size(), 0)};
    on_two_threads([&](int part) {
        visit_half(all, part, [&](std::size_t s, _tagFace* face) {
            visit_ring(face, [&](_tagEdge* corner) {
                const _tagFace& own = corner->face != nullptr ? *corner->face : *face;
                Vec v{};
                if (short_turn_normal(*corner, own, kCreaseCosine, limits[s], exactUpTo, v)) {
                    corner->normal = new_normal(v);
                } else {
                    left[part][s] = 1;
                }
                return false;
            });
        });
    });
    for (std::size_t s = 0; s < all.shells.size(); ++s) {
        if (left[0][s] || left[1][s]) corner_pass(all.shells[s], limits[s], exactUpTo, true);
    }
}

}  // namespace orlk::model
