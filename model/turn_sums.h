// Corner normals round points of high valence without walking the whole turn for every corner.
//
// The corner normal of a half-edge h (face F, point P) adds to F's normal the normals of the
// faces met when turning round P (mate, then next) that lie within the crease angle of F's,
// until the turn ends: at a half-edge without mate or that leaves another point, or at a face
// whose index is F's. Every half-edge of a turn lies on the same sequence of half-edges round P,
// each the next one's predecessor, either a closed ring or an open chain; h's turn is the stretch
// of that sequence after h, up to where it ends for h. So round a point with V faces the walk
// costs V per corner and V² in all.
//
// TurnSums lays the sequence out once per point. On a sound sequence (no face met twice round
// the point) each corner's stretch is everything but itself round a closed ring, and the rest
// of the chain after it on an open one; the sums of every corner are then taken at once, over a
// k-d tree of the face normals (model/cap_tree.h) in which the stretch's normals are active:
// the cost depends on how the normals lie in space, not on their order round the point, so
// alternating or scattered faces cost what smooth ones do. Where a face index comes twice round
// the point (faces in several face lists number from 0 each), turns end early; their stretches
// are answered together over a tree of halves of the positions, with such a k-d tree for each
// half that a stretch covers whole (model/range_sums.h). Either way the walk's very test decides
// at the border: the same faces count, and the sum differs from the walk's only by the order of
// its additions.
#ifndef ORINLINK_MODEL_TURN_SUMS_H
#define ORINLINK_MODEL_TURN_SUMS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/normal3.h"
#include "orinlink/model.h"

namespace orlk::model {

class TurnSums {
public:
    // `normalOf` gives a face's stored normal; `threshold` is the crease cosine; `most` gives the
    // number of faces any turn may add (the walk's bound), asked once, when first needed.
    TurnSums(std::function<Normal3(_tagFace&)> normalOf, double threshold,
             std::function<std::size_t()> most);
    ~TurnSums();
    TurnSums(const TurnSums&) = delete;
    TurnSums& operator=(const TurnSums&) = delete;

    // The corner normal's sum for `corner`: its own face's normal and those that its turn adds;
    // false when `corner` lies on no sequence that can be laid out (a mesh whose mates a
    // program has relinked): the walk then has to answer.
    bool sum(_tagEdge* corner, Normal3& total);

    // Whether `corner` lies on a sequence laid out already: its sum costs less than a walk.
    bool laid_out(const _tagEdge* corner) const {
        return !places_.empty() && places_.count(corner) != 0;
    }

private:
    struct Ring;
    struct Place {
        std::uint32_t ring;
        std::uint32_t position;
    };
    bool lay_out(_tagEdge* corner);
    std::size_t most();

    std::function<Normal3(_tagFace&)> normalOf_;
    double threshold_;
    std::function<std::size_t()> most_;
    std::size_t mostKnown_ = 0;
    bool mostAsked_ = false;
    std::vector<std::unique_ptr<Ring>> rings_;
    std::unordered_map<const _tagEdge*, Place> places_;
    std::unordered_set<const _tagEdge*> refused_;
};

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_TURN_SUMS_H
