// Rounding weights of edges (WRnd) and points (VRnd) from the lines of a shell's edge and vertex
// blocks.
#include <string_view>

#include "model/conversions.h"
#include "model/edge_turns.h"
#include "model/keyword_scan.h"
#include "model/no_throw.h"
#include "model/record_lookup.h"
#include "orinlink/orlk.h"

namespace {

// A weight attribute is looked for after the ix keyword. When it is not there (or ix is not),
// the first quoted value of the line is read instead: with the weight placed before ix that is
// the weight itself, without any weight it is the ix value.
double weight_after(std::string_view line, int ixEnd, std::string_view keyword) {
    const int at = orlk::keywords::after(line, ixEnd, keyword);
    return orlk::model::to_real(orlk::keywords::quoted(line, at));
}

}  // namespace

namespace orlk::model {

_tagEdge* ListLookup::edge(const _tagPoint* from, const _tagPoint* to) { return turn_to(from, to); }

void set_edge_rounding(std::string_view text, RecordLookup& lookup) {
    const int ixEnd = orlk::keywords::after(text, 0, "ix");
    int ends[2] = {0, 0};
    if (scan_ints(orlk::keywords::quoted(text, ixEnd), ends, 2) < 2) return;
    const _tagPoint* const from = lookup.point(ends[0]);
    const _tagPoint* const to = lookup.point(ends[1]);
    if (from == nullptr || to == nullptr) return;
    _tagEdge* const edge = lookup.edge(from, to);
    if (edge == nullptr) return;
    const float weight = to_weight(weight_after(text, ixEnd, "WRnd"));
    edge->rounding = weight;
    if (edge->mate != nullptr) edge->mate->rounding = weight;
}

void set_point_rounding(std::string_view text, RecordLookup& lookup) {
    const int ixEnd = orlk::keywords::after(text, 0, "ix");
    _tagPoint* const point = lookup.point(to_int(orlk::keywords::quoted(text, ixEnd)));
    if (point == nullptr) return;
    point->rounding = to_weight(weight_after(text, ixEnd, "VRnd"));
}

}  // namespace orlk::model

void ORLK::OLSetEdgeRoundingUp(_tagShell* shell, char* line) {
    return orlk::model::or_empty([&]() -> void {
        if (shell == nullptr || line == nullptr) return;
        orlk::model::ListLookup lookup(*this, shell);
        orlk::model::set_edge_rounding(line, lookup);
    });
}

void ORLK::OLSetPointRoundingUp(_tagShell* shell, char* line) {
    return orlk::model::or_empty([&]() -> void {
        if (shell == nullptr || line == nullptr) return;
        orlk::model::ListLookup lookup(*this, shell);
        orlk::model::set_point_rounding(line, lookup);
    });
}
