// Finding points and texture coordinates by index, textures and materials by Id.
#include <string_view>

#include "model/keyword_scan.h"
#include "orinlink/orlk.h"

namespace {

template <class Record>
Record* find_index(Record* head, int index) {
    for (Record* record = head; record != nullptr; record = record->next) {
        if (record->index == index) return record;
    }
    return nullptr;
}

// The reference of a line's Ref= attribute, then the record with that Id. Every match replaces
// the one found before, so of several records with one Id the oldest (the first defined) wins.
// An empty Id names nothing: a record with Id="" is found by no reference, like one without Id,
// and Ref="" finds nothing.
template <class Record>
Record* find_referenced(Record* head, const char* line) {
    const auto ref = orlk::keywords::attribute(line != nullptr ? line : "", "Ref=");
    if (!ref.found || ref.value.empty()) return nullptr;
    Record* found = nullptr;
    for (Record* record = head; record != nullptr; record = record->next) {
        if (record->id != nullptr && ref.value == std::string_view(record->id)) found = record;
    }
    return found;
}

}  // namespace

_tagPoint* ORLK::OLSearchPoint(_tagShell* shell, int index) {
    return shell != nullptr ? find_index(shell->points, index) : nullptr;
}

_tagUV* ORLK::OLSearchUV(_tagShell* shell, int index) {
    return shell != nullptr ? find_index(shell->uvs, index) : nullptr;
}

_tagTexture* ORLK::OLSearchTexture(_tagModel* model, char* line) {
    return model != nullptr ? find_referenced(model->textures, line) : nullptr;
}

_tagMaterial* ORLK::OLSearchMaterial(_tagModel* model, char* line) {
    return model != nullptr ? find_referenced(model->materials, line) : nullptr;
}
