// Reading a model's lists back in the order of its file: the library keeps every list newest
// first, and a face's ring starts at its last corner.
#ifndef ORINLINK_TESTS_MODEL_LISTS_H
#define ORINLINK_TESTS_MODEL_LISTS_H

#include <algorithm>
#include <vector>

#include "model/walks.h"

template <class Record>
std::vector<Record*> in_file_order(Record* head) {
    std::vector<Record*> records;
    for (Record* r = head; r != nullptr; r = r->next) records.push_back(r);
    std::reverse(records.begin(), records.end());
    return records;
}

// The half-edges of a face in the order of its point list (orlk::model::visit_corners).
inline std::vector<_tagEdge*> corners(const _tagFace* face) {
    std::vector<_tagEdge*> result;
    orlk::model::visit_corners(face, [&](_tagEdge* edge) {
        result.push_back(edge);
        return false;
    });
    return result;
}

#endif
