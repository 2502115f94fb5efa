// A load's work split over two threads that both end before the call returns.
#ifndef ORINLINK_MODEL_TWO_THREADS_H
#define ORINLINK_MODEL_TWO_THREADS_H

#include <exception>
#include <thread>

#include "model/record_chunks.h"

namespace orlk::model {

// Runs `part(0)` on a helper thread and `part(1)` on the calling thread, and returns once both
// have ended. The helper draws on the caller's record budget; an exception of either part is
// thrown again here, the caller's first. Where no thread can be had, both parts run here in
// order.
template <class Part>
void on_two_threads(Part&& part) {
    RecordBudget::Account* const budget = current_budget();
    std::exception_ptr helperFailure;
    std::thread helper;
    try {
        helper = std::thread([&] {
            const SharedBudget shared(budget);
            try {
                part(0);
            } catch (...) {
                helperFailure = std::current_exception();
            }
        });
    } catch (...) {  // no thread to be had
        part(0);
        part(1);
        return;
    }
    std::exception_ptr failure;
    try {
        part(1);
    } catch (...) {
        failure = std::current_exception();
    }
    helper.join();
    if (failure) std::rethrow_exception(failure);
    if (helperFailure) std::rethrow_exception(helperFailure);
}

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_TWO_THREADS_H
