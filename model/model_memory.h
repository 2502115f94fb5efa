// The memory of a model: records are made with new, which model/record_chunks.h serves from
// large shared chunks, texts with new[]; each is linked into its list and given back by
// free_model.
#ifndef ORINLINK_MODEL_MODEL_MEMORY_H
#define ORINLINK_MODEL_MODEL_MEMORY_H

#include <cstring>
#include <string_view>

#include "model/record_chunks.h"
#include "orinlink/model.h"

namespace orlk::model {

// A new NUL-terminated copy of `text`, released with delete[].
inline char* copy_text(std::string_view text) {
    charge_record_bytes(text.size() + 1);
    char* copy = new char[text.size() + 1];
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// Links a new record in front of a list's head; the caller stores it as the new head.
template <class Record>
void link_in_front(Record* record, Record* head) {
    record->prev = nullptr;
    record->next = head;
    if (head != nullptr) head->prev = record;
}

// Unlinks `model` from the chain of loaded models that starts at currentModel, then releases it
// with every record, text, colour record and normal record it owns. Null does nothing. Works
// without a session.
void free_model(_tagModel* model);

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_MODEL_MEMORY_H
