// Exported calls return, they never throw: a call that runs out of memory gives its empty
// result (null, or nothing done). Inside a load (while a RecordBudget lives on the thread) the
// exception goes on instead, to the load, which then ends as a failed load as a whole rather
// than go on with a record missing.
#ifndef ORINLINK_MODEL_NO_THROW_H
#define ORINLINK_MODEL_NO_THROW_H

#include "model/record_chunks.h"

namespace orlk::model {

template <class Call>
auto or_empty(Call&& call) -> decltype(call()) {
    try {
        return call();
    } catch (...) {
        if (inside_budget()) throw;
        return decltype(call())();
    }
}

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_NO_THROW_H
