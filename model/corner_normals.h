// The corner-normal pass of OLModelVertexNormal, with the length of turn up to which it walks
// round a point face by face (model/turn_sums.h tells what it does beyond).
#ifndef ORINLINK_MODEL_CORNER_NORMALS_H
#define ORINLINK_MODEL_CORNER_NORMALS_H

#include <cstddef>
#include <vector>

#include "orinlink/model.h"

namespace orlk::model {

// Turns of up to this many faces are walked: round a point of such valence the walk costs less
// than laying the turn out.
inline constexpr std::size_t kExactTurnMost = 48;

// Stores a corner normal in every half-edge of `model`, walking turns of up to `exactUpTo` faces
// (every turn, for the largest std::size_t) and summing longer ones over a laid-out turn.
void corner_normals(_tagModel* model, std::size_t exactUpTo);

// Every face of a model, shell by shell, with where each shell's faces begin: the set of faces
// that the walks visit, in any order. A load lists them as it makes them, so that the pass on
// two threads need not walk the lists again.
struct ModelFaces {
    std::vector<_tagShell*> shells;
    std::vector<std::size_t> starts;  // per shell, then the end
    std::vector<_tagFace*> faces;
};

// OLModelNormal and then corner_normals on a freshly built model (no corner has a normal yet),
// with the faces and the short turns taken on two threads and the long turns after them in
// their order: the same normals, bit for bit. `faces` lists the model's faces, or is null (the
// lists are walked for them).
void normals_on_two_threads(_tagModel* model, std::size_t exactUpTo,
                            const ModelFaces* faces = nullptr);

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_CORNER_NORMALS_H
