// How the operations that read a line find the points and texture coordinates its indexes name:
// by the public list walks, or by a load's tables (model/shell_tables.h).
#ifndef ORINLINK_MODEL_RECORD_LOOKUP_H
#define ORINLINK_MODEL_RECORD_LOOKUP_H

#include <string_view>

#include "orinlink/orlk.h"

namespace orlk::model {

// Finds the records that a line's indexes name.
class RecordLookup {
public:
    virtual ~RecordLookup() = default;
    virtual _tagPoint* point(int index) = 0;
    virtual _tagUV* uv(int index) = 0;
    // The half-edge from `from` to `to` that a rounding line names (model/edge_turns.h).
    virtual _tagEdge* edge(const _tagPoint* from, const _tagPoint* to) = 0;
};

// OLSearchPoint and OLSearchUV: the list walks.
class ListLookup final : public RecordLookup {
public:
    ListLookup(ORLK& session, _tagShell* shell) : session_(session), shell_(shell) {}
    _tagPoint* point(int index) override { return session_.OLSearchPoint(shell_, index); }
    _tagUV* uv(int index) override { return session_.OLSearchUV(shell_, index); }
    _tagEdge* edge(const _tagPoint* from, const _tagPoint* to) override;

private:
    ORLK& session_;
    _tagShell* shell_;
};

// OLAddFaceEdge, OLSetEdgeRoundingUp and OLSetPointRoundingUp with the lookup given.
_tagFace* add_face_edge(ORLK& session, _tagFaces* faceGroup, std::string_view line,
                        RecordLookup& lookup);
void set_edge_rounding(std::string_view line, RecordLookup& lookup);
void set_point_rounding(std::string_view line, RecordLookup& lookup);

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_RECORD_LOOKUP_H
