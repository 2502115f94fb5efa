// Building one polygon from the text of a face line.
#include "model/face_tokens.h"
#include "model/no_throw.h"
#include "model/record_lookup.h"
#include "orinlink/orlk.h"

namespace orlk::model {

// A corner whose index names no point is skipped; the face is made at its first corner that
// names one, so a line that names no point at all adds no face and gives the group's current
// head back.
_tagFace* add_face_edge(ORLK& session, _tagFaces* faceGroup, std::string_view line,
                        RecordLookup& lookup) {
    FaceTokens tokens(line);
    _tagFace* face = nullptr;
    CornerIndexes corner;
    while (tokens.next(corner)) {
        _tagPoint* const point = lookup.point(corner.point);
        if (point == nullptr) continue;
        _tagUV* const uv = corner.hasUv ? lookup.uv(corner.uv) : nullptr;
        if (face == nullptr) face = session.OLAddFace(faceGroup);
        face->edges = session.OLAddEdge(face, point, uv);
    }
    return face != nullptr ? face : faceGroup->faces;
}

}  // namespace orlk::model

_tagFace* ORLK::OLAddFaceEdge(_tagFaces* faceGroup, char* line) {
    return orlk::model::or_head([&] { return faceGroup != nullptr ? faceGroup->faces : nullptr; },
                                [&]() -> _tagFace* {
                                    if (faceGroup == nullptr) return nullptr;
                                    _tagShell* const shell = faceGroup->shell;
                                    if (shell == nullptr) {
                                        // Without a shell no index names a point: the line adds
                                        // nothing.
                                        return faceGroup->faces;
                                    }
                                    orlk::model::ListLookup lookup(*this, shell);
                                    return orlk::model::add_face_edge(
                                        *this, faceGroup, line != nullptr ? line : "", lookup);
                                });
}
