// Turns for the page's range reads (/api/cells, /api/columns): at most a few run at once and
// the others wait for a while, so that a crowd of readers takes no more than that many cores
// from the datagrams.
#ifndef ORINSHEET_PAGE_READS_H
#define ORINSHEET_PAGE_READS_H

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace orinsheet {

class ReadGate {
public:
    ReadGate(int most, std::chrono::milliseconds wait) : most_(most), wait_(wait) {}
    // False when no turn came within the wait.
    bool enter();
    void leave();
    // Running and waiting reads, for the counts.
    std::pair<int, int> counts();
    int most() const { return most_; }

private:
    const int most_;
    const std::chrono::milliseconds wait_;
    std::mutex mutex_;
    std::condition_variable free_;
    int running_ = 0, waiting_ = 0;
};

// A turn of the gate, given back when it goes.
class ReadTurn {
public:
    explicit ReadTurn(ReadGate& gate) : gate_(gate), held_(gate.enter()) {}
    ~ReadTurn() {
        if (held_) gate_.leave();
    }
    ReadTurn(const ReadTurn&) = delete;
    ReadTurn& operator=(const ReadTurn&) = delete;
    bool held() const { return held_; }

private:
    ReadGate& gate_;
    bool held_;
};

// The answer of a read that got no turn: 503, try again in a second.
void busy_reading(httplib::Response& res);

}  // namespace orinsheet

#endif
