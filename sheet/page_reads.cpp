/*
 * ReadGate is a counting semaphore with a timed wait, where running_ is never above most_.
 * ReadTurn calls enter on construction and leave on destruction, but only if the turn was granted.
 */
#include "sheet/page_reads.h"

#include "sheet/page_reply.h"

namespace orinsheet {

bool ReadGate::enter() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    // Returns false if the wait runs out while most_ reads are still running.
    const bool turn = free_.wait_for(lock, wait_, [this] { return running_ < most_; });
    --waiting_;
    if (turn) ++running_;
    return turn;
}

void ReadGate::leave() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
    }
    // Notified after unlocking; it wakes one waiter for the one freed turn.
    free_.notify_one();
}

std::pair<int, int> ReadGate::counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {running_, waiting_};
}

void busy_reading(httplib::Response& res) {
    res.set_header("Connection", "close");
    res.set_header("Retry-After", "1");
    json_error(res, 503, "the page is busy reading the book; try again");
}

}  // namespace orinsheet
