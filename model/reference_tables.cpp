// Texture and material references of a load through tables by Id.
#include "model/reference_tables.h"

#include "model/keyword_scan.h"

namespace orlk::model {

namespace {

// The reference of a line's Ref= attribute; none when the line has no Ref=.
bool reference_of(const char* line, std::string_view& reference) {
    const auto ref = orlk::keywords::attribute(line != nullptr ? line : "", "Ref=");
    reference = ref.value;
    return ref.found;
}

}  // namespace

// Records come newest first, so the first record noted under an Id is the one defined first.
template <class Record>
void ReferenceTables::Table<Record>::note(Record* record) {
    if (!inStep_) return;
    if (record == nullptr || record->next != newest_) {
        inStep_ = false;  // not the record added after the last one noted
        byId_ = {};
        return;
    }
    newest_ = record;
    if (record->id != nullptr && record->id[0] != '\0') byId_.emplace(record->id, record);
}

template <class Record>
Record* ReferenceTables::Table<Record>::find(std::string_view id) const {
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second;
}

void ReferenceTables::added(_tagTexture* texture) { textures_.note(texture); }
void ReferenceTables::added(_tagMaterial* material) { materials_.note(material); }

_tagTexture* ReferenceTables::texture(char* line) {
    if (!textures_.in_step(model_->textures)) return session_.OLSearchTexture(model_, line);
    std::string_view reference;
    return reference_of(line, reference) ? textures_.find(reference) : nullptr;
}

_tagMaterial* ReferenceTables::material(char* line) {
    if (!materials_.in_step(model_->materials)) return session_.OLSearchMaterial(model_, line);
    std::string_view reference;
    return reference_of(line, reference) ? materials_.find(reference) : nullptr;
}

}  // namespace orlk::model
