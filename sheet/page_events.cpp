#include "sheet/page_events.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "sheet/log_line.h"
#include "sheet/page_json.h"
#include "sheet/page_reply.h"

namespace orinsheet {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxStreams = 16;
// Changes that wait for one stream beyond this are not sent one by one: the page reloads what
// it shows instead.
constexpr std::size_t kMaxChangesPerEvent = 5000;
// At most one event of cells per this interval and stream; a flood is sent in slices.
constexpr auto kEventSpacing = std::chrono::milliseconds(20);
constexpr auto kStatsInterval = std::chrono::seconds(1);

}  // namespace

// What one event stream has sent so far.
struct EventStreams::Stream {
    std::uint64_t after = 0;
    bool started = false;
    Clock::time_point lastCells{};
    Clock::time_point nextStats{};
};

void EventStreams::open(const httplib::Request& req, httplib::Response& res) {
    if (open_.fetch_add(1) >= kMaxStreams) {
        open_.fetch_sub(1);
        // Closed at once: a refused page must not keep a thread for its keep-alive.
        res.set_header("Connection", "close");
        json_error(res, 503,
                   "too many open event streams (" + std::to_string(kMaxStreams) +
                       "); close a page and try again");
        return;
    }
    auto stream = std::make_shared<Stream>();
    const std::uint64_t newest = feed_.newest();
    stream->after = newest;
    // A page that reconnects, or that read the book at a known point, goes on from there.
    // The browser's own reconnection names the last event it saw; that comes first.
    const std::string given = req.has_header("Last-Event-ID")
                                  ? req.get_header_value("Last-Event-ID")
                                  : req.get_param_value("after");
    if (const std::optional<long long> after = parse_count(given, 0, 999999999)) {
        stream->after = std::min<std::uint64_t>(static_cast<std::uint64_t>(*after), newest);
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](std::size_t, httplib::DataSink& sink) { return step(*stream, sink); },
        [this](bool) { open_.fetch_sub(1); });
}

// One turn of a stream; false ends it.
bool EventStreams::step(Stream& s, httplib::DataSink& sink) {
    try {
        return turn(s, sink);
    } catch (const std::exception& e) {
        // A book that cannot be read ends this stream; the page reconnects.
        log_line(err_, std::string("event stream ended: ") + e.what());
        return false;
    }
}

// Waits a little for changes, sends them, and the counts now and then.
bool EventStreams::turn(Stream& s, httplib::DataSink& sink) {
    std::string out;
    const Clock::time_point now = Clock::now();
    if (!s.started) {
        s.started = true;
        out = "retry: 1000\n\n";
        s.nextStats = now;
    } else {
        const auto untilStats =
            std::chrono::duration_cast<std::chrono::milliseconds>(s.nextStats - now);
        feed_.wait(s.after, std::max(std::chrono::milliseconds(1), untilStats));
        if (feed_.closed()) {
            sink.done();
            return true;
        }
        out = cells(s);
    }
    if (Clock::now() >= s.nextStats) {
        out += "event: stats\ndata: " + stats_() + "\n\n";
        s.nextStats = Clock::now() + kStatsInterval;
    }
    if (out.empty()) return true;
    return sink.write(out.data(), out.size());
}

// The cells event of what changed since the stream's last one, or a reset.
std::string EventStreams::cells(Stream& s) {
    // A flood goes out in slices: at most one event per interval.
    const Clock::time_point sent = s.lastCells + kEventSpacing;
    if (feed_.newest() > s.after && Clock::now() < sent) std::this_thread::sleep_until(sent);
    LiveFeed::Slice slice = feed_.since(s.after, kMaxChangesPerEvent);
    if (slice.lost) {
        s.after = slice.newest;
        s.lastCells = Clock::now();
        // With its id, so that a browser that reconnects goes on from here, not from before.
        return "id: " + std::to_string(slice.newest) +
               "\nevent: reset\ndata: {\"seq\":" + std::to_string(slice.newest) + "}\n\n";
    }
    if (slice.changes.empty()) return {};
    s.after = slice.changes.back().seq;
    s.lastCells = Clock::now();
    return cells_event(slice.changes, encoding_, wall_ms());
}

}  // namespace orinsheet
