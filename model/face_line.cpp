// Building one polygon from the text of a face line.
#include "model/face_tokens.h"
#include "orlk.h"

namespace {

// Finds the records that a corner's indexes name. Kept apart from the reading of the line so that
// the way points are found can change without touching the parsing.
class CornerLookup {
public:
    CornerLookup(ORLK& session, _tagShell* shell) : session_(session), shell_(shell) {}
    _tagPoint* point(int index) {
        return shell_ != nullptr ? session_.OLSearchPoint(shell_, index) : nullptr;
    }
    _tagUV* uv(int index) {
        return shell_ != nullptr ? session_.OLSearchUV(shell_, index) : nullptr;
    }

private:
    ORLK& session_;
    _tagShell* shell_;
};

}  // namespace

// A corner whose index names no point is skipped; the face is made at its first corner that
// names one, so a line that names no point at all adds no face and gives the group's current
// head back.
_tagFace* ORLK::OLAddFaceEdge(_tagFaces* faceGroup, char* line) {
    if (faceGroup == nullptr) return nullptr;
    orlk::model::FaceTokens tokens(line != nullptr ? line : "");
    CornerLookup lookup(*this, faceGroup->shell);
    _tagFace* face = nullptr;
    orlk::model::CornerIndexes corner;
    while (tokens.next(corner)) {
        _tagPoint* const point = lookup.point(corner.point);
        if (point == nullptr) continue;
        _tagUV* const uv = corner.hasUv ? lookup.uv(corner.uv) : nullptr;
        if (face == nullptr) face = OLAddFace(faceGroup);
        face->edges = OLAddEdge(face, point, uv);
    }
    return face != nullptr ? face : faceGroup->faces;
}
