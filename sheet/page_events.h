// The page's event stream (/api/events, Server-Sent Events): the cells of each commit and
// computation as the feed has them, sliced when they flood in, a reset when a page fell too far
// behind, and the counts once a second. Each open stream holds one of the page's threads.
#ifndef ORINSHEET_PAGE_EVENTS_H
#define ORINSHEET_PAGE_EVENTS_H

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "sheet/export.h"
#include "sheet/page_feed.h"

namespace orinsheet {

class EventStreams {
public:
    // `stats` gives the counts' JSON (it reads the book); `err` hears of streams that fail.
    EventStreams(LiveFeed& feed, TextEncoding encoding, std::function<std::string()> stats,
                 std::FILE* err)
        : feed_(feed), encoding_(encoding), stats_(std::move(stats)), err_(err) {}

    // Answers /api/events: a stream that goes on after `?after=SEQ` or the Last-Event-ID the
    // browser names, or 503 while too many are open.
    void open(const httplib::Request& req, httplib::Response& res);

private:
    struct Stream;
    bool step(Stream& s, httplib::DataSink& sink);
    bool turn(Stream& s, httplib::DataSink& sink);
    std::string cells(Stream& s);

    LiveFeed& feed_;
    TextEncoding encoding_;
    std::function<std::string()> stats_;
    std::FILE* err_;
    std::atomic<int> open_{0};
};

}  // namespace orinsheet

#endif
