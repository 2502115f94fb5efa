#include "sheet/page_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "sheet/export.h"
#include "sheet/log_line.h"
#include "sheet/page_assets.h"
#include "sheet/page_book.h"
#include "sheet/page_events.h"
#include "sheet/page_export.h"
#include "sheet/page_feed.h"
#include "sheet/page_formulas.h"
#include "sheet/page_guard.h"
#include "sheet/page_json.h"
#include "sheet/page_pool.h"
#include "sheet/page_reads.h"
#include "sheet/page_reply.h"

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
// Range reads (/api/cells, /api/columns) at once; the others wait for a turn, at most
// kReadWait, so that a crowd of readers takes no more than this many cores from the datagrams.
constexpr int kMaxReads = 4;
constexpr auto kReadWait = std::chrono::seconds(10);
// The cell count is redone at most this often, and only after a commit.
constexpr auto kCountInterval = std::chrono::seconds(1);

using Clock = std::chrono::steady_clock;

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
          readers_(options_.book),
          reads_(kMaxReads, kReadWait),
          streams_(
              feed_, options_.encoding,
              [this] {
                  auto reader = readers_.take();
                  return stats_json(*reader);
              },
              options_.err),
          exports_(options_.book, options_.err) {}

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
                return admit(req, res, port()) ? httplib::Server::HandlerResponse::Unhandled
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
    // A committed text that is no formula drops the cell's value, then the new values come.
    void batch(BatchReport&& report) {
        formulaValues_.forget_plain(report.changes);
        formulaValues_.apply(report.formulas);
        feed_.publish(std::move(report));
    }

private:
    void routes() {
        file_routes();
        data_routes();
        failure_answers();
        server_.set_logger([this](const httplib::Request&, const httplib::Response&) {
            httpRequests_.fetch_add(1, std::memory_order_relaxed);
        });
    }

    // The page's own files, and Chart.js from where Debian installs it.
    void file_routes() {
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
    }

    // The book's data: JSON, the event stream, the downloads.
    void data_routes() {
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
            streams_.open(req, res);
        });
        server_.Get(R"(/export\.(xlsx|csv))",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        exports_.download(req.matches[1].str(), res);
                    });
    }

    // Every other method, path and failure gets a JSON error with its status.
    void failure_answers() {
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
        if (!counted_ || (newest != countedSeq_ && now - countedAt_ >= kCountInterval)) {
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
        stats.readsMost = reads_.most();
        stats.charts = !chart_js_path().empty();
        return orinsheet::stats_json(stats);
    }

    PageOptions options_;
    LiveFeed feed_;
    FormulaValues formulaValues_;
    BookReaders readers_;
    httplib::Server server_;
    std::thread thread_;
    int listenSocket_ = -1;
    int boundPort_ = 0;
    ReadGate reads_;
    EventStreams streams_;
    PageExports exports_;
    std::atomic<std::uint64_t> httpRequests_{0};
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
