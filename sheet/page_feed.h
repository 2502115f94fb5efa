// What the page learns from the UDP side: the cells of every committed batch, kept in a ring
// with sequence numbers, and running counts. The server's thread publishes and never waits for
// a reader; readers (the event streams) copy out under the same short lock.
#ifndef ORINSHEET_PAGE_FEED_H
#define ORINSHEET_PAGE_FEED_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sheet/export.h"
#include "sheet/server.h"

namespace orinsheet {

// The feed keeps this much of a cell's text, so that a flood of long texts cannot fill the
// memory; the page reads the whole text of a cell through /api/cells.
constexpr std::size_t kFeedTextBytes = 512;

struct FeedChange {
    // What the text is: the cell's text as sent; a formula's text, which the page shows as
    // its value (that follows); or a formula's computed value.
    enum class Kind { Text = 0, Formula = 1, Value = 2 };
    std::uint64_t seq = 0;
    CellRef cell;
    std::string text;  // empty: the cell was cleared; at most kFeedTextBytes of it
    Kind kind = Kind::Text;
    bool isNumber = false;
    bool cut = false;           // the text is longer than what the feed keeps
    bool sent = false;          // its column is one that s@N@V fills
    std::int64_t commitMs = 0;  // wall clock, milliseconds since 1970, when its batch committed
};

struct FeedStats {
    std::uint64_t datagrams = 0;
    double datagramsPerSecond = 0;  // over the last second
    std::uint64_t requests = 0;     // r@ requests answered
    std::uint64_t malformed = 0;
    std::vector<std::pair<std::string, std::uint64_t>> reasons;  // most frequent first
    std::vector<int> sendColumns;  // columns that s@N@V filled while this server ran
    std::uint64_t newest = 0;      // sequence number of the newest change
};

class LiveFeed {
public:
    explicit LiveFeed(std::size_t capacity = 1 << 16, TextEncoding encoding = TextEncoding::Auto);

    // On the server's thread, after a commit.
    void publish(BatchReport&& report);

    struct Slice {
        std::vector<FeedChange> changes;
        bool lost = false;  // more than `max` changes wait, or some were overwritten: none given
        std::uint64_t newest = 0;
    };
    // The changes with sequence numbers after `after`, at most `max` of them, oldest first.
    Slice since(std::uint64_t after, std::size_t max);
    // Waits until a change after `after` is there, the feed closes, or the timeout passes.
    void wait(std::uint64_t after, std::chrono::milliseconds timeout);
    // Wakes every waiter for good.
    void close();
    bool closed();
    std::uint64_t newest();
    FeedStats stats();

private:
    TextEncoding encoding_;
    using Clock = std::chrono::steady_clock;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FeedChange> ring_;
    std::uint64_t newest_ = 0;
    bool closed_ = false;
    std::uint64_t datagrams_ = 0, requests_ = 0, malformed_ = 0;
    std::map<std::string, std::uint64_t> reasons_;  // at most kMaxReasons, then "other"
    std::set<int> sendColumns_;
    std::deque<std::pair<Clock::time_point, std::size_t>> recent_;  // datagrams per batch
};

}  // namespace orinsheet

#endif
