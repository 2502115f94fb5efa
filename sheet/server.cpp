#include "sheet/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "sheet/book_lock.h"
#include "sheet/datagram_parser.h"
#include "sheet/formula_book.h"
#include "sheet/formula_load.h"
#include "sheet/log_line.h"
#include "sheet/pending.h"
#include "sheet/serve_loop.h"
#include "sheet/socket_reader.h"
#include "sheet/stop_signals.h"
#include "sheet/store.h"
#include "sheet/template_reader.h"
#include "sheet/udp_socket.h"

namespace orinsheet {

namespace {

using Clock = std::chrono::steady_clock;

// A UDP payload over IPv4 holds at most this many bytes.
constexpr std::size_t kMaxPayload = 65507;
// One batch takes at most this many datagrams, and one transaction at most this many writes, so
// that a flood still commits now and then and a backlog still lets the socket be read.
constexpr int kMaxBatch = 1024;
// While serving, a statement waits this long for another program's lock before the server
// keeps the writes in memory and goes back to its socket.
constexpr int kServeBusyTimeoutMs = 10;

struct Reply {
    std::string text;
    sockaddr_in to{};
};

std::string address_text(const sockaddr_in& address) {
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(address.sin_port));
}

std::string seconds_text(Clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s",
                  std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 1000.0);
    return text;
}

// Takes the datagrams, answers requests and puts writes into the book. Writes go first into
// the pending writes and from there into the book, one transaction at a time; when the book is
// busy (another program holds its write lock) they wait there and are tried again with a
// growing pause, while requests are still answered from the book and the waiting writes.
class Server {
public:
    Server(const ServeOptions& options, Store& store, FormulaBook& formulas, int sock,
           std::FILE* out, std::FILE* err)
        : options_(options),
          store_(store),
          formulas_(formulas),
          formulaTextLimit_(std::max(kMinFormulaTexts, 2 * formulas.text_bytes())),
          sock_(sock),
          out_(out),
          err_(err) {
        if (options_.observer != nullptr) formulas_.keep_computed();
    }

    // Takes at most one batch of the datagrams that the reader moved into memory, in order.
    void receive(std::deque<Received>& inbox, SocketReader& reader) {
        std::size_t n = 0, bytes = 0;
        for (; n < kMaxBatch && !inbox.empty(); ++n) {
            bytes += inbox.front().payload.size();
            ++report_.datagrams;
            arrive(std::move(inbox.front()));
            inbox.pop_front();
        }
        reader.handled(n, bytes);
    }

    // Logs the datagrams that the reader dropped since the last call, for want of memory.
    void overflowed(std::uint64_t droppedSoFar) {
        if (droppedSoFar <= overflowed_) return;
        const std::uint64_t n = droppedSoFar - overflowed_;
        overflowed_ = droppedSoFar;
        report_.overflowed += static_cast<std::size_t>(n);
        log_line(err_, "dropped " + datagrams(static_cast<std::size_t>(n)) +
                           ": the memory for datagrams not yet taken is full (at most " +
                           std::to_string(pending_.limits().count) + " datagrams or " +
                           std::to_string(pending_.limits().bytes >> 20) + " MiB)");
    }

    // Does what is due: takes the datagrams that waited for the book to be readable, moves one
    // transaction of waiting writes into the book, and sends the answers (after the commit, so
    // that while the book is free an answer follows the storing of what came before it).
    void work() {
        if (due()) take_held();
        // The waiting writes all came before any held datagram, so they need not wait for it.
        if (due() && !pending_.empty()) commit_some();
        send_replies();
        formulas_for_observer();
        publish();
    }

    // True while anything waits for the book.
    bool waiting() const { return !pending_.empty() || !held_.empty(); }
    // How long poll may sleep while datagrams wait in the inbox: not at all, unless they wait
    // for the formulas to be computed.
    int inbox_timeout() { return formulas_.busy() ? kFormulaPollMs : 0; }
    // How long poll may sleep: -1 with nothing waiting, else until the next attempt.
    int poll_timeout() {
        if (!waiting()) return observer_timeout();
        if (formulas_.busy()) return kFormulaPollMs;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(retryAt_ - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) + 1 : 0;
    }
    std::size_t waiting_count() const { return pending_.size() + held_.size(); }
    const PendingWrites& pending() const { return pending_; }

private:
    bool due() const { return Clock::now() >= retryAt_; }

    void arrive(Received r) {
        // Order is kept: once a datagram waits for the book, all later ones wait behind it.
        if (held_.empty() && take(r)) return;
        if (!pending_.has_room(r.payload.size(), held_.size(), heldBytes_)) {
            drop(r, full_reason());
            return;
        }
        heldBytes_ += r.payload.size();
        held_.push_back(std::move(r));
    }

    // Takes the datagrams that waited because the book could not be read, in order, until one
    // has to wait again.
    void take_held() {
        while (!held_.empty()) {
            if (!take(held_.front())) return;
            heldBytes_ -= held_.front().payload.size();
            held_.pop_front();
        }
    }

    // Handles one datagram: a write goes to the pending writes, a request is answered. False
    // when the book could not be read (to place a send or to answer a request), so that the
    // datagram must wait; nothing has changed then.
    bool take(const Received& r) {
        const Datagram datagram = parse_datagram(r.payload);
        // While the formulas are computed elsewhere, datagrams wait here in order; only a
        // request for a cell that holds no formula (with nothing waiting before it) needs
        // nothing of the computation.
        if (formulas_.busy()) {
            const auto* request = std::get_if<RequestCommand>(&datagram);
            if (request == nullptr || formulas_.is_formula(request->cell)) return false;
        }
        try {
            if (const auto* input = std::get_if<InputCommand>(&datagram)) {
                take_input(r, *input);
            } else if (const auto* send = std::get_if<SendCommand>(&datagram)) {
                take_send(r, *send);
            } else if (const auto* request = std::get_if<RequestCommand>(&datagram)) {
                return take_request(r, *request);
            } else {
                drop(r, std::get<Malformed>(datagram).reason);
            }
        } catch (const StoreError& e) {
            failed(e, "cannot read the book");
            return false;
        }
        return true;
    }

    void take_input(const Received& r, const InputCommand& input) {
        if (!pending_.has_room(input.value.size())) return drop(r, full_reason());
        const bool formula = to_formulas(input.cell, input.value);
        pending_.push(input.cell, input.value, last_row(input.cell.column), formula);
        renew_formulas_when_due();
        if (options_.verbose) {
            log_line(out_, format_cell_name(input.cell) + " <- \"" + printable(input.value) + "\"");
        }
    }

    void take_send(const Received& r, const SendCommand& send) {
        const int last = last_row(send.column);
        if (last >= kMaxRow) return drop(r, "column " + column_letters(send.column) + " is full");
        if (!pending_.has_room(send.value.size())) return drop(r, full_reason());
        const CellRef cell{last + 1, send.column};
        const bool formula = to_formulas(cell, send.value);
        pending_.push(cell, send.value, last, formula);
        renew_formulas_when_due();
        if (options_.observer != nullptr) report_.sentColumns.push_back(send.column);
        if (options_.verbose) {
            log_line(out_, format_cell_name(cell) + " <- \"" + printable(send.value) + "\" (send " +
                               std::to_string(send.column) + ")");
        }
    }

    // False while the answer waits for a computation of formulas.
    bool take_request(const Received& r, const RequestCommand& request) {
        // A formula whose precedents changed is computed on a thread of its own, so that the
        // socket is still read; the request is answered once it is done.
        const bool formula = formulas_.is_formula(request.cell);
        if (formula && formulas_.dirty()) {
            formulas_.start_recalculating();
            return false;
        }
        const std::optional<std::string_view> waiting = pending_.text(request.cell);
        // A formula answers its value, computed from every write taken so far.
        Reply reply{formula   ? formulas_.value(request.cell)
                    : waiting ? std::string(*waiting)
                              : store_.get(request.cell),
                    r.from};
        if (options_.verbose) {
            log_line(out_, format_cell_name(request.cell) + " -> " + address_text(r.from) + " \"" +
                               printable(reply.text) + "\"");
        }
        replies_.push_back(std::move(reply));
        return true;
    }

    // The observer shows the formulas' values of what is committed. Once no write waits to be
    // stored, what is dirty is computed on the engine's thread; the values a computation found
    // are told once every write taken since is stored too (a write to a formula cell drops its
    // value), so that a value never comes before its cell's text. A computation starts at most
    // once per interval, which grows with what the last one cost, so that datagrams keep most
    // of the time however fast the precedents change.
    void formulas_for_observer() {
        if (options_.observer == nullptr || formulas_.busy()) return;
        const Clock::time_point now = Clock::now();
        if (computing_) {
            computing_ = false;
            nextComputation_ =
                now + std::max<Clock::duration>(kObserverInterval,
                                                kObserverShare * (now - computationStart_));
        }
        if (!pending_.empty()) return;
        for (auto& [cell, result] : formulas_.take_computed()) {
            const bool number = result.kind == FormulaResult::Kind::Number;
            report_.formulas.push_back({cell, true, std::move(result.text), number, result.number});
        }
        if (formulas_.dirty() && now >= nextComputation_) {
            computationStart_ = now;
            computing_ = true;
            formulas_.start_recalculating();
        }
    }

    // How long poll may sleep while nothing waits for the book: until the observer's next
    // computation of formulas is due, or -1.
    int observer_timeout() {
        if (options_.observer == nullptr) return -1;
        if (formulas_.busy()) return kFormulaPollMs;
        // A computation that has ended (however soon) still has its values to tell.
        if (computing_) return 0;
        if (!formulas_.dirty()) return -1;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextComputation_ - Clock::now())
                .count();
        return left > 0 ? static_cast<int>(left) + 1 : 0;
    }

    // The formulas see every write as it is taken, before it is stored. True when the text
    // went in as a formula.
    bool to_formulas(CellRef cell, const std::string& text) {
        const std::string problem = formulas_.set(cell, text);
        if (!problem.empty()) {
            log_line(err_, format_cell_name(cell) + " keeps \"" + printable(text) +
                               "\" as a text: " + problem);
        }
        return formulas_.is_formula(cell);
    }

    // Once the write is among the waiting ones, which a renewal reads.
    void renew_formulas_when_due() {
        if (formulas_.text_bytes() > formulaTextLimit_) renew_formulas();
    }

    // Makes the formula engine again from the book and the waiting writes, which drops the
    // texts that no cell holds any more; the next renewal comes when the texts handed over
    // since reach twice what the cells hold, so the cost stays linear. While the book cannot be
    // read, the old engine stays.
    void renew_formulas() {
        FormulaBook fresh;
        const std::string problem = load_formulas(store_, fresh, false);
        if (!problem.empty()) {
            formulaTextLimit_ = formulas_.text_bytes() + kMinFormulaTexts;
            return;
        }
        for (std::size_t i = 0; i < pending_.size(); ++i)
            fresh.set(pending_[i].cell, pending_[i].text);
        formulas_.swap(fresh);
        formulaTextLimit_ = std::max(kMinFormulaTexts, 2 * formulas_.text_bytes());
    }

    int last_row(int column) {
        const std::optional<int> waiting = pending_.last_row(column);
        return waiting ? *waiting : store_.last_row(column);
    }

    // Moves the oldest waiting writes into the book in one transaction. Only a committed
    // transaction is logged as stored.
    void commit_some() {
        const std::size_t n = std::min(pending_.size(), static_cast<std::size_t>(kMaxBatch));
        try {
            store_.begin();
            for (std::size_t i = 0; i < n; ++i) store_.set(pending_[i].cell, pending_[i].text);
            store_.commit();
        } catch (const StoreError& e) {
            try {
                store_.rollback();
            } catch (const StoreError&) {
            }
            failed(e, "cannot store");
            return;
        }
        // The observer hears of the commit first, so that whoever reads "stored" or an answer
        // finds the writes in the page too.
        if (options_.observer != nullptr) {
            for (std::size_t i = 0; i < n; ++i) {
                report_.changes.push_back(
                    {pending_[i].cell, pending_[i].text, pending_[i].formula});
            }
            publish();
        }
        pending_.pop(n);
        log_line(out_, "stored " + std::to_string(n));
        recovered();
    }

    // The book refused: everything waits, and the next attempt comes after a pause that grows
    // from 5 ms to 200 ms. The first failure and then one line every 10 s are logged.
    void failed(const StoreError& e, const char* what) {
        const Clock::time_point now = Clock::now();
        if (!failing_) {
            failing_ = true;
            failingSince_ = lastReminder_ = now;
            pause_ = std::chrono::milliseconds(5);
            log_line(err_, std::string(what) + " (" + e.what() + "); keeping " +
                               datagrams(waiting_count()) + " in memory and trying again");
        } else {
            pause_ = std::min(pause_ * 2, std::chrono::milliseconds(kMaxPauseMs));
            if (now - lastReminder_ >= std::chrono::seconds(10)) {
                lastReminder_ = now;
                log_line(err_, "still " + std::string(what) + " after " +
                                   seconds_text(now - failingSince_) + " (" + e.what() + "); " +
                                   datagrams(waiting_count()) + " in memory");
            }
        }
        retryAt_ = now + pause_;
    }

    void recovered() {
        if (!failing_) return;
        failing_ = false;
        log_line(out_, "the book takes writes again after " +
                           seconds_text(Clock::now() - failingSince_) + "; " +
                           datagrams(waiting_count()) + " left to store");
    }

    std::string full_reason() const {
        return "the book is busy and " + datagrams(waiting_count()) +
               " already wait in memory (at most " + std::to_string(pending_.limits().count) +
               " datagrams or " + std::to_string(pending_.limits().bytes >> 20) + " MiB)";
    }

    void drop(const Received& r, const std::string& reason) {
        if (options_.observer != nullptr) report_.dropped.push_back(reason);
        log_line(err_, "dropped \"" + printable(r.payload) + "\" from " + address_text(r.from) +
                           ": " + reason);
    }

    // Hands what happened since the last call to the observer, which only files it.
    void publish() {
        if (options_.observer == nullptr || report_.empty()) return;
        options_.observer->batch(std::move(report_));
        report_ = BatchReport();
    }

    void send_replies() {
        report_.requests += replies_.size();
        for (const Reply& reply : replies_) send_reply(reply);
        replies_.clear();
    }

    void send_reply(const Reply& reply) {
        // The library keeps 1023 bytes of a reply; the rest is its business, but a reply must
        // still fit in one datagram.
        const std::size_t size = reply.text.size() < kMaxPayload ? reply.text.size() : kMaxPayload;
        if (sendto(sock_, reply.text.data(), size, 0, reinterpret_cast<const sockaddr*>(&reply.to),
                   sizeof reply.to) < 0) {
            log_line(err_, "cannot answer " + address_text(reply.to) + ": " + std::strerror(errno));
        }
    }

    static constexpr int kMaxPauseMs = 200;
    // How often the datagrams that wait for a computation of formulas look whether it ended.
    static constexpr int kFormulaPollMs = 1;
    // The observer's computations of formulas: at least this far apart, and at least this many
    // times their own cost, so that they take at most a fifth of the time.
    static constexpr std::chrono::milliseconds kObserverInterval{100};
    static constexpr int kObserverShare = 4;
    // The texts that the formula engine may hold beyond those of the cells in use.
    static constexpr std::size_t kMinFormulaTexts = std::size_t{256} << 20;

    const ServeOptions& options_;
    Store& store_;
    FormulaBook& formulas_;
    std::size_t formulaTextLimit_ = kMinFormulaTexts;
    int sock_;
    std::FILE* out_;
    std::FILE* err_;
    std::uint64_t overflowed_ = 0;  // the reader's drops logged so far
    PendingWrites pending_;
    // Datagrams that came while the book could not be read, in order, not yet taken.
    std::deque<Received> held_;
    std::size_t heldBytes_ = 0;
    std::vector<Reply> replies_;
    // What happened since the observer last heard.
    BatchReport report_;
    bool failing_ = false;
    Clock::time_point failingSince_{}, lastReminder_{}, retryAt_{};
    bool computing_ = false;  // a computation for the observer runs or has just ended
    Clock::time_point computationStart_{}, nextComputation_{};
    std::chrono::milliseconds pause_{};
};

// The loop's view of the server.
class ServerTurns final : public DatagramTurns {
public:
    explicit ServerTurns(Server& server) : server_(server) {}
    void overflowed(std::uint64_t droppedSoFar) override { server_.overflowed(droppedSoFar); }
    void receive(std::deque<Received>& inbox, SocketReader& reader) override {
        server_.receive(inbox, reader);
    }
    void work() override { server_.work(); }
    bool waiting() const override { return server_.waiting(); }
    std::size_t waiting_count() const override { return server_.waiting_count(); }
    int poll_timeout() override { return server_.poll_timeout(); }
    int inbox_timeout() override { return server_.inbox_timeout(); }

private:
    Server& server_;
};

// Puts the template's cells into the book in one transaction. False, after a log line, when
// the template cannot be read or the book does not take it; the book is unchanged then.
bool start_from_template(const std::string& path, Store& store, std::FILE* out, std::FILE* err) {
    const Template workbook = read_template(path);
    if (!workbook.error.empty()) {
        log_line(err, workbook.error);
        return false;
    }
    try {
        store.begin();
        for (const TemplateCell& c : workbook.cells) store.set(c.cell, c.text);
        store.commit();
    } catch (const StoreError& e) {
        try {
            store.rollback();
        } catch (const StoreError&) {
        }
        log_line(err, "cannot start from the template " + path + ": " + e.what());
        return false;
    }
    log_line(out, "template " + path + ": " + std::to_string(workbook.cells.size()) +
                      " cells of its first sheet, " + std::to_string(workbook.formulas) +
                      " of them formulas; not kept: " + workbook.notKept);
    return true;
}

// The book opened for the server, the template's cells put in; null, after a log line, when it
// cannot be.
std::unique_ptr<Store> open_book(const ServeOptions& options, std::FILE* out, std::FILE* err) {
    std::unique_ptr<Store> store;
    try {
        store = std::make_unique<Store>(options.book, Store::Mode::ReadWrite);
    } catch (const StoreError& e) {
        log_line(err, e.what());
        return nullptr;
    }
    store->set_busy_timeout(kServeBusyTimeoutMs);
    if (!options.templatePath.empty() &&
        !start_from_template(options.templatePath, *store, out, err)) {
        return nullptr;
    }
    return store;
}

// True when `problem` is empty; else it goes to the log.
bool logged_ok(const std::string& problem, std::FILE* err) {
    if (problem.empty()) return true;
    log_line(err, problem);
    return false;
}

}  // namespace

int serve(const ServeOptions& options, std::FILE* out, std::FILE* err) {
    if (!logged_ok(check_writable(options.book), err)) return 1;
    // Taken before the book is opened, so that of two servers started at once on a new book
    // only one ever touches it.
    const BookLock lock(options.book);
    if (!lock.held()) {
        log_line(err, lock.error());
        return 1;
    }
    const std::unique_ptr<Store> store = open_book(options, out, err);
    if (!store) return 1;
    // Formulas stored before are computed again.
    FormulaBook formulas;
    const auto kept = [&](const std::string& line) { log_line(err, line); };
    if (!logged_ok(load_formulas(*store, formulas, false, kept), err)) return 1;

    const UdpSocket sock(options.port);
    if (!logged_ok(sock.error(), err)) return 1;
    StopSignals stop;
    if (!logged_ok(stop.error(), err)) return 1;
    SocketReader reader(sock.fd(), PendingLimits{});
    if (!logged_ok(reader.error(), err)) return 1;
    log_line(out,
             "listening on 127.0.0.1:" + std::to_string(sock.port()) + ", book " + options.book);
    log_line(out, "receive buffer of " + std::to_string(sock.receive_buffer()) +
                      " bytes (asked for " + std::to_string(kReceiveBufferBytes) + ")");
    if (options.observer != nullptr) options.observer->listening(sock.port());

    Server server(options, *store, formulas, sock.fd(), out, err);
    ServerTurns turns(server);
    return serve_until_stopped(turns, reader, stop, out, err);
}

}  // namespace orinsheet
