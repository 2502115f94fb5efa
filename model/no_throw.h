// Exported calls return, they never throw: a call that runs out of memory gives its empty
// result (null, or nothing done), or for a call that gives a list's new head, the head as it
// was. Inside a load (while a RecordBudget lives on the thread) the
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

// or_empty for a call that gives a list's new head: a call that fails gives `head()`, the head
// as it stands, so that the caller's `list = call(...)` keeps the list it had.
template <class Head, class Call>
auto or_head(Head&& head, Call&& call) -> decltype(call()) {
    try {
        return call();
    } catch (...) {
        if (inside_budget()) throw;
        return head();
    }
}

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_NO_THROW_H
