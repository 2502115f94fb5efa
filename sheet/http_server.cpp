#include "sheet/http_server.h"

#include <httplib.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "sheet/book_snapshot.h"
#include "sheet/decimal.h"
#include "sheet/export.h"
#include "sheet/http_book.h"
#include "sheet/http_feed.h"
#include "sheet/http_pool.h"
#include "sheet/page_assets.h"
#include "sheet/page_formulas.h"
#include "sheet/page_json.h"
#include "sheet/store.h"

namespace orinsheet {

namespace {

// A range larger than this is refused: the page asks for what it shows, a few thousand cells.
constexpr long long kMaxRangeCells = 100000;
constexpr std::size_t kMaxColumnPoints = 100000;
constexpr std::size_t kDefaultColumnPoints = 10000;
// Each connection holds one thread of the pool while it lasts (an open event stream too). The
// pool starts with a few and grows while all are busy.
constexpr std::size_t kThreads = 24;
constexpr std::size_t kMostThreads = 256;
constexpr int kMaxStreams = 16;
// Changes that wait for one stream beyond this are not sent one by one: the page reloads what
// it shows instead.
constexpr std::size_t kMaxChangesPerEvent = 5000;
// At most one event of cells per this interval and stream; a flood is sent in slices.
constexpr auto kEventSpacing = std::chrono::milliseconds(20);
constexpr auto kStatsInterval = std::chrono::seconds(1);
// Exports at once: each reads the whole book and writes a file.
constexpr int kMaxExports = 2;
// Range reads (/api/cells, /api/columns) at once; the others wait for a turn, at most
// kReadWait, so that a crowd of readers takes no more than this many cores from the datagrams.
constexpr int kMaxReads = 4;
constexpr auto kReadWait = std::chrono::seconds(10);

using Clock = std::chrono::steady_clock;

void log_line(std::FILE* stream, const std::string& line) {
    std::fprintf(stream, "orinsheet: %s\n", line.c_str());
    std::fflush(stream);
}

// The bytes of an answer, sent as they are. httplib compresses a body set with set_content when
// the browser accepts brotli, at brotli's slowest setting: seconds for a large range, and of no
// use on this machine's loopback. A body that a provider writes is sent as it is.
void reply(httplib::Response& res, const char* data, std::size_t size, const std::string& type,
           std::shared_ptr<const std::string> owner = nullptr) {
    res.set_content_provider(
        size, type,
        [data, size, owner](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return offset < size && sink.write(data + offset, std::min(length, size - offset));
        });
}

void reply(httplib::Response& res, std::string body, const std::string& type) {
    auto owner = std::make_shared<const std::string>(std::move(body));
    reply(res, owner->data(), owner->size(), type, owner);
}

void json_error(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    reply(res, error_json(message), "application/json");
}

// A decimal integer of at most nine digits in [low, high], nothing else.
std::optional<long long> parse_count(const std::string& text, long long low, long long high) {
    long long value = 0;
    if (text.size() > 9 || read_decimal(text, low, high, value) != Decimal::Read) {
        return std::nullopt;
    }
    return value;
}

// An optional query parameter that must be an integer in [low, high] when given.
bool integer_param(const httplib::Request& req, httplib::Response& res, const char* name,
                   long long low, long long high, long long& value) {
    if (!req.has_param(name)) return true;
    const std::string text = req.get_param_value(name);
    const std::optional<long long> parsed = parse_count(text, low, high);
    if (!parsed) {
        json_error(res, 400,
                   std::string(name) + " must be a whole number from " + std::to_string(low) +
                       " to " + std::to_string(high) + ", not \"" + text.substr(0, 40) + "\"");
        return false;
    }
    value = *parsed;
    return true;
}

std::int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The name a download gets: the book's file name without its ending, in safe characters.
std::string download_stem(const std::string& book) {
    std::string stem = std::filesystem::path(book).stem().string();
    for (char& c : stem) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!safe) c = '_';
    }
    return stem.empty() ? "orinsheet" : stem;
}

// True for a Host header that names this machine's loopback: 127.0.0.1, localhost or [::1],
// alone or with the page's port. A page on a foreign name that resolves to 127.0.0.1 (DNS
// rebinding) sends its own name and is refused.
bool loopback_host(const std::string& host, int port) {
    const std::string withPort = ":" + std::to_string(port);
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
        if (host == name || host == name + withPort) return true;
    }
    return false;
}

// True for a request that a page of another site started: browsers say so in Sec-Fetch-Site,
// and in Origin for requests other than plain navigations.
bool cross_site(const httplib::Request& req, int port) {
    if (req.has_header("Sec-Fetch-Site")) {
        const std::string site = req.get_header_value("Sec-Fetch-Site");
        if (site != "same-origin" && site != "none") return true;
    }
    if (req.has_header("Origin")) {
        const std::string origin = req.get_header_value("Origin");
        const std::string prefix = "http://";
        return origin.rfind(prefix, 0) != 0 || !loopback_host(origin.substr(prefix.size()), port);
    }
    return false;
}

// Turns for the range reads: at most kMaxReads run, the others wait.
class ReadGate {
public:
    // False when no turn came within kReadWait.
    bool enter() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        const bool turn = free_.wait_for(lock, kReadWait, [this] { return running_ < kMaxReads; });
        --waiting_;
        if (turn) ++running_;
        return turn;
    }
    void leave() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --running_;
        }
        free_.notify_one();
    }
    // Running and waiting reads, for the counts.
    std::pair<int, int> counts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return {running_, waiting_};
    }

private:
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

void busy_reading(httplib::Response& res) {
    res.set_header("Connection", "close");
    res.set_header("Retry-After", "1");
    json_error(res, 503, "the page is busy reading the book; try again");
}

// What one event stream has sent so far.
struct Stream {
    std::uint64_t after = 0;
    bool started = false;
    Clock::time_point lastCells{};
    Clock::time_point nextStats{};
};

}  // namespace

std::string chart_js_path() {
    if (const char* chosen = std::getenv("ORINSHEET_CHART_JS"); chosen && *chosen) return chosen;
    const char* candidates[] = {
#ifdef ORINSHEET_CHART_JS
        ORINSHEET_CHART_JS,
#endif
        "/usr/share/javascript/chart.js/chart.min.js",
        "/usr/share/javascript/chart.js/chart.js",
        "/usr/share/javascript/chart.js/Chart.min.js",
    };
    for (const char* path : candidates) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(path, ignored)) return path;
    }
    return {};
}

class PageServer::Impl {
public:
    explicit Impl(PageOptions options)
        : options_(std::move(options)),
          feed_(1 << 16, options_.encoding),
          readers_(options_.book) {}

    ~Impl() {
        feed_.close();
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    void start() {
        routes();
        // One process per port: httplib's default SO_REUSEPORT would let a second orinsheet
        // share the port and answer for another book.
        server_.set_socket_options([this](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            listenSocket_ = sock;
        });
        // httplib takes the pool as a pointer it deletes itself.
        server_.new_task_queue = [] { return new GrowingPool(kThreads, kMostThreads); };
        // An answer goes out as head and body in two writes; without this the body waits for
        // the client's delayed acknowledgement (tens of milliseconds).
        server_.set_tcp_nodelay(true);
        // A connection holds a pool thread while it lives: idle and trickling ones give theirs
        // back soon, so that a few of them cannot lock the page out.
        server_.set_keep_alive_timeout(2);
        server_.set_keep_alive_max_count(100);
        server_.set_read_timeout(2);
        server_.set_write_timeout(5);
        server_.set_default_headers({{"X-Frame-Options", "DENY"},
                                     {"Content-Security-Policy", "frame-ancestors 'none'"},
                                     {"X-Content-Type-Options", "nosniff"},
                                     {"Referrer-Policy", "no-referrer"}});
        server_.set_pre_routing_handler(
            [this](const httplib::Request& req, httplib::Response& res) {
                return admit(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                       : httplib::Server::HandlerResponse::Handled;
            });
        server_.set_payload_max_length(64 * 1024);
        const std::string address = "http://127.0.0.1:" + std::to_string(options_.port) + "/";
        if (!server_.bind_to_port("127.0.0.1", options_.port)) {
            log_line(options_.err, "cannot serve the page on " + address + ": " +
                                       std::strerror(errno) + "; datagrams are still taken");
            return;
        }
        // httplib listens with a queue of 5 connections: a page that opens its connections at
        // once, or a few pages, would wait a second or more for the ones beyond. Listening
        // again sets a longer queue.
        if (listenSocket_ >= 0) ::listen(listenSocket_, SOMAXCONN);
        boundPort_ = options_.port;
        log_line(options_.out, "page on " + address);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }

    // The formulas' values first, so that a page that hears of them finds them when it reads.
    void batch(BatchReport&& report) {
        formulaValues_.apply(report.formulas);
        feed_.publish(std::move(report));
    }

private:
    void routes() {
        for (std::size_t i = 0; i < kPageAssetCount; ++i) {
            const PageAsset& asset = kPageAssets[i];
            auto handler = [&asset](const httplib::Request&, httplib::Response& res) {
                reply(res, reinterpret_cast<const char*>(asset.data), asset.size,
                      std::string(asset.contentType) + "; charset=utf-8");
                res.set_header("Cache-Control", "no-cache");
            };
            server_.Get(asset.path, handler);
            if (std::strcmp(asset.path, "/") == 0) server_.Get("/index.html", handler);
        }
        server_.Get("/chart.js",
                    [this](const httplib::Request&, httplib::Response& res) { chart_js(res); });
        server_.Get("/api/cells", [this](const httplib::Request& req, httplib::Response& res) {
            cells(req, res);
        });
        server_.Get(
            R"(/api/columns/([^/]*))",
            [this](const httplib::Request& req, httplib::Response& res) { column(req, res); });
        server_.Get("/api/stats", [this](const httplib::Request&, httplib::Response& res) {
            auto reader = readers_.take();
            reply(res, stats_json(*reader) + "\n", "application/json");
        });
        server_.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) {
            events(req, res);
        });
        server_.Get(R"(/export\.(xlsx|csv))",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        download(req.matches[1].str(), res);
                    });

        const auto notAllowed = [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Allow", "GET, HEAD");
            json_error(res, 405, "method " + req.method + " is not allowed here; use GET");
        };
        server_.Post(".*", notAllowed);
        server_.Put(".*", notAllowed);
        server_.Patch(".*", notAllowed);
        server_.Delete(".*", notAllowed);
        server_.Options(".*", notAllowed);

        server_.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
            if (res.has_header("Content-Type")) return;  // answered already
            if (res.status == 404) {
                json_error(res, 404, "no such page: " + req.path);
            } else {
                json_error(
                    res, res.status,
                    "the request cannot be answered (HTTP " + std::to_string(res.status) + ")");
            }
        });
        server_.set_exception_handler(
            [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
                std::string what = "unknown failure";
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    what = e.what();
                } catch (...) {
                }
                json_error(res, 500, what);
            });
        server_.set_logger([this](const httplib::Request&, const httplib::Response&) {
            httpRequests_.fetch_add(1, std::memory_order_relaxed);
        });
    }

    // Refuses what the page must not answer: foreign host names, requests for the book's data
    // that another site started, and byte ranges (httplib would serve any number of them, each
    // from the start of a large body). A refusal closes the connection, so it holds no thread.
    bool admit(const httplib::Request& req, httplib::Response& res) {
        const bool data = req.path.rfind("/api/", 0) == 0 || req.path.rfind("/export.", 0) == 0;
        std::string why;
        int status = 403;
        if (req.has_header("Host") && !loopback_host(req.get_header_value("Host"), port())) {
            why = "this page answers only to 127.0.0.1, localhost and [::1], not to \"" +
                  req.get_header_value("Host").substr(0, 80) + "\"";
        } else if (data && cross_site(req, port())) {
            why = "requests from another site are refused";
        } else if (req.has_header("Range")) {
            status = 416;
            why = "byte ranges are not served; ask for the whole answer";
        } else {
            return true;
        }
        res.set_header("Connection", "close");
        json_error(res, status, why);
        return false;
    }

    int port() const { return boundPort_; }

    void chart_js(httplib::Response& res) {
        std::call_once(chartOnce_, [this] {
            const std::string path = chart_js_path();
            if (path.empty()) return;
            std::ifstream in(path, std::ios::binary);
            chartJs_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        });
        if (chartJs_.empty()) {
            json_error(res, 404,
                       "Chart.js is not installed (Debian package libjs-chart.js); the page shows "
                       "no charts");
            return;
        }
        reply(res, chartJs_.data(), chartJs_.size(), "text/javascript; charset=utf-8");
        res.set_header("Cache-Control", "max-age=3600");
    }

    void cells(const httplib::Request& req, httplib::Response& res) {
        if (!req.has_param("range")) {
            json_error(res, 400, "no range given; ask for /api/cells?range=A1:D20");
            return;
        }
        std::string problem;
        const std::optional<CellRange> range = parse_range(req.get_param_value("range"), problem);
        if (!range) {
            json_error(res, 400, problem);
            return;
        }
        if (range->cell_count() > kMaxRangeCells) {
            json_error(res, 400,
                       "range " + format_range(*range) + " holds " +
                           std::to_string(range->cell_count()) + " cells; ask for at most " +
                           std::to_string(kMaxRangeCells) + " at a time");
            return;
        }
        const ReadTurn turn(reads_);
        if (!turn.held()) return busy_reading(res);
        auto reader = readers_.take();
        const std::vector<BookCell> found = reader->cells(*range);
        reply(res,
              cells_json(
                  *range, found, [this](CellRef cell) { return formulaValues_.get(cell); },
                  options_.encoding),
              "application/json");
    }

    void column(const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1].str();
        std::optional<long long> number = parse_count(name, 1, kMaxColumn);
        if (!number) {
            if (const std::optional<int> letters = column_number(name)) number = *letters;
        }
        if (!number) {
            json_error(res, 400,
                       "bad column \"" + name.substr(0, 40) +
                           "\"; give its number 1 to 16384 or its letters A to XFD");
            return;
        }
        long long from = 1, limit = static_cast<long long>(kDefaultColumnPoints), last = 0;
        if (!integer_param(req, res, "from", 1, kMaxRow, from) ||
            !integer_param(req, res, "limit", 1, kMaxColumnPoints, limit) ||
            !integer_param(req, res, "last", 1, kMaxColumnPoints, last)) {
            return;
        }
        const bool fromEnd = last > 0;
        const std::size_t count = static_cast<std::size_t>(fromEnd ? last : limit);
        const ReadTurn turn(reads_);
        if (!turn.held()) return busy_reading(res);
        auto reader = readers_.take();
        const int column = static_cast<int>(*number);
        // The book's numbers and the formulas' numeric values, chosen together.
        const std::vector<ColumnPoint> points = merge_points(
            reader->column_numbers(column, static_cast<int>(from), count, fromEnd),
            formulaValues_.column_numbers(column, static_cast<int>(from), count, fromEnd), count,
            fromEnd);
        // In pages from a row on, the next page starts below the last point.
        std::optional<int> next;
        if (!fromEnd && points.size() == count && points.back().row < kMaxRow) {
            next = points.back().row + 1;
        }
        reply(res, column_json(column, points, next), "application/json");
    }

    // Counting a large book takes a while: the count is kept and redone at most once a second,
    // and only after a commit.
    long long cell_count(BookReader& reader) {
        std::unique_lock<std::mutex> lock(countMutex_, std::try_to_lock);
        if (!lock.owns_lock()) return cellCount_.load();
        const std::uint64_t newest = feed_.newest();
        const Clock::time_point now = Clock::now();
        if (!counted_ || (newest != countedSeq_ && now - countedAt_ >= kStatsInterval)) {
            cellCount_ = reader.cell_count();
            counted_ = true;
            countedSeq_ = newest;
            countedAt_ = now;
        }
        return cellCount_.load();
    }

    std::string stats_json(BookReader& reader) {
        PageStats stats;
        stats.book = options_.book;
        stats.feed = feed_.stats();
        stats.corner = reader.used_corner();
        stats.cells = cell_count(reader);
        stats.httpRequests = httpRequests_.load();
        std::tie(stats.readsRunning, stats.readsWaiting) = reads_.counts();
        stats.readsMost = kMaxReads;
        stats.charts = !chart_js_path().empty();
        return orinsheet::stats_json(stats);
    }

    void events(const httplib::Request& req, httplib::Response& res) {
        if (streams_.fetch_add(1) >= kMaxStreams) {
            streams_.fetch_sub(1);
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
            [this, stream](std::size_t, httplib::DataSink& sink) {
                return stream_step(*stream, sink);
            },
            [this](bool) { streams_.fetch_sub(1); });
    }

    // One turn of an event stream: waits a little for changes, sends them, and the counts now
    // and then. False ends the stream.
    bool stream_step(Stream& s, httplib::DataSink& sink) {
        try {
            return stream_turn(s, sink);
        } catch (const std::exception& e) {
            // A book that cannot be read ends this stream; the page reconnects.
            log_line(options_.err, std::string("event stream ended: ") + e.what());
            return false;
        }
    }

    bool stream_turn(Stream& s, httplib::DataSink& sink) {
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
            // A flood goes out in slices: at most one event per interval.
            const Clock::time_point sent = s.lastCells + kEventSpacing;
            if (feed_.newest() > s.after && Clock::now() < sent)
                std::this_thread::sleep_until(sent);
            LiveFeed::Slice slice = feed_.since(s.after, kMaxChangesPerEvent);
            if (slice.lost) {
                out += "event: reset\ndata: {\"seq\":" + std::to_string(slice.newest) + "}\n\n";
                s.after = slice.newest;
                s.lastCells = Clock::now();
            } else if (!slice.changes.empty()) {
                out += cells_event(slice.changes, options_.encoding, wall_ms());
                s.after = slice.changes.back().seq;
                s.lastCells = Clock::now();
            }
        }
        if (Clock::now() >= s.nextStats) {
            auto reader = readers_.take();
            out += "event: stats\ndata: " + stats_json(*reader) + "\n\n";
            s.nextStats = Clock::now() + kStatsInterval;
        }
        if (out.empty()) return true;
        return sink.write(out.data(), out.size());
    }

    void download(const std::string& kind, httplib::Response& res) {
        if (exports_.fetch_add(1) >= kMaxExports) {
            exports_.fetch_sub(1);
            res.set_header("Connection", "close");
            res.set_header("Retry-After", "5");
            json_error(
                res, 503,
                std::to_string(kMaxExports) + " exports are running; try again when one has ended");
            return;
        }
        struct Running {
            std::atomic<int>& count;
            ~Running() { count.fetch_sub(1); }
        } running{exports_};
        export_file(kind, res);
    }

    // The book written to a temporary file; the answer reads that file, which is gone by name.
    void export_file(const std::string& kind, httplib::Response& res) {
        std::string dir =
            (std::filesystem::temp_directory_path() / "orinsheet-export-XXXXXX").string();
        if (mkdtemp(dir.data()) == nullptr) {
            json_error(res, 500,
                       std::string("cannot make a temporary folder: ") + std::strerror(errno));
            return;
        }
        const std::string path = dir + "/book." + kind;
        std::string problem;
        std::vector<std::string> warnings;
        // The export reads a copy, taken in one short read: the book's log of writes stays
        // free to be taken in while the file is made.
        const std::string snapshot = dir + "/book.db";
        problem = snapshot_book(options_.book, snapshot);
        if (problem.empty()) {
            try {
                Store store(snapshot, Store::Mode::ReadOnly);
                problem = export_sheet(store, path, {}, &warnings);
            } catch (const StoreError& e) {
                problem = e.what();
            }
        }
        // The open file outlives its name: nothing is left behind, whatever the client does.
        std::FILE* file = problem.empty() ? std::fopen(path.c_str(), "rb") : nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        if (!problem.empty() || file == nullptr) {
            json_error(res, 500,
                       "cannot export the book: " +
                           (problem.empty() ? std::string(std::strerror(errno)) : problem));
            return;
        }
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        const bool xlsx = kind == "xlsx";
        if (!warnings.empty()) said_cut(warnings, res);
        res.set_header("Content-Disposition", "attachment; filename=\"" +
                                                  download_stem(options_.book) + "." + kind + "\"");
        res.set_content_provider(
            static_cast<std::size_t>(size < 0 ? 0 : size),
            xlsx ? "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" : "text/csv",
            [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                char buffer[64 * 1024];
                std::fseek(file, static_cast<long>(offset), SEEK_SET);
                const std::size_t n = std::fread(buffer, 1, std::min(length, sizeof buffer), file);
                if (n == 0) return false;
                return sink.write(buffer, n);
            },
            [file](bool) { std::fclose(file); });
    }

    // Cells that the file could not hold whole: as the command line warns of them, the log names
    // them (the first ten) and a header gives their count and the first.
    void said_cut(const std::vector<std::string>& warnings, httplib::Response& res) {
        constexpr std::size_t kNamed = 10;
        for (std::size_t i = 0; i < warnings.size() && i < kNamed; ++i) {
            log_line(options_.err, "page export: " + warnings[i]);
        }
        if (warnings.size() > kNamed) {
            log_line(options_.err, "page export: " + std::to_string(warnings.size() - kNamed) +
                                       " more cells cut");
        }
        res.set_header("X-Orinsheet-Cut-Cells", std::to_string(warnings.size()));
        std::string first = warnings.front().substr(0, 200);
        for (char& c : first) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
                c = '?';
            }
        }
        res.set_header("X-Orinsheet-Cut", first);
    }

    PageOptions options_;
    LiveFeed feed_;
    FormulaValues formulaValues_;
    BookReaders readers_;
    httplib::Server server_;
    std::thread thread_;
    int listenSocket_ = -1;
    int boundPort_ = 0;
    std::atomic<int> exports_{0};
    ReadGate reads_;
    std::atomic<std::uint64_t> httpRequests_{0};
    std::atomic<int> streams_{0};
    std::once_flag chartOnce_;
    std::string chartJs_;
    std::mutex countMutex_;
    std::atomic<long long> cellCount_{0};
    bool counted_ = false;
    std::uint64_t countedSeq_ = 0;
    Clock::time_point countedAt_{};
};

PageServer::PageServer(PageOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

PageServer::~PageServer() = default;

void PageServer::listening(int) { impl_->start(); }

void PageServer::batch(BatchReport&& report) { impl_->batch(std::move(report)); }

}  // namespace orinsheet
