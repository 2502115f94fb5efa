/*
 * Turns each committed batch report into feed entries and stores them in a fixed-size ring indexed
 * by sequence number, along with running counts of datagrams, requests, drop reasons and columns
 * filled by sends. publish builds the entries before taking the lock, numbers and stores them
 * under it, then wakes the waiters. since copies out a window of entries or reports it lost, and
 * wait blocks until newest_ passes a reader's position or close is called. One mutex guards all of
 * this state.
 */
#include "sheet/page_feed.h"

#include <algorithm>

#include "sheet/export.h"
#include "sheet/store.h"

namespace orinsheet {

namespace {
// Distinct drop reasons kept by name. The two fixed keys below are added with operator[], so the
// map can exceed this by two.
constexpr std::size_t kMaxReasons = 32;
const char* const kOtherReasons = "other reasons";
const char* const kOverflowed = "the memory for datagrams not yet taken is full";
}  // namespace

// Capacity must be at least 1, because publish and since index the ring modulo its size.
LiveFeed::LiveFeed(std::size_t capacity, TextEncoding encoding)
    : encoding_(encoding), ring_(capacity) {}

namespace {

// A long text is cut as the page shows it, in UTF-8 and between two characters, never inside
// one (the page would show the broken character until it reads the cell again). True when cut.
bool cut_for_feed(std::string& text, TextEncoding encoding) {
    // Only texts over the limit are converted, so shorter ones stay as received.
    if (text.size() > kFeedTextBytes) text = to_utf8(text, encoding);
    if (text.size() <= kFeedTextBytes) return false;
    std::size_t end = kFeedTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return true;
}

// The feed's entries of a report: the committed cells, then the formulas' values.
std::vector<FeedChange> feed_changes(BatchReport& report, TextEncoding encoding) {
    std::vector<FeedChange> out;
    out.reserve(report.changes.size() + report.formulas.size());
    for (CellChange& c : report.changes) {
        FeedChange f;
        f.cell = c.cell;
        f.kind = c.formula ? FeedChange::Kind::Formula : FeedChange::Kind::Text;
        // This is decided on the full text, before any cut.
        f.isNumber = !c.formula && is_number_text(c.text);
        f.text = std::move(c.text);
        f.cut = cut_for_feed(f.text, encoding);
        out.push_back(std::move(f));
    }
    for (FormulaValue& v : report.formulas) {
        if (!v.formula) continue;  // its new text comes as a committed cell
        FeedChange f;
        f.cell = v.cell;
        f.kind = FeedChange::Kind::Value;
        f.isNumber = v.isNumber;
        f.text = std::move(v.value);
        f.cut = cut_for_feed(f.text, encoding);
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace

void LiveFeed::publish(BatchReport&& report) {
    // Wall-clock time, shared by every entry of the batch.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    // Made before the lock, so that readers wait as little as possible.
    std::vector<FeedChange> changes = feed_changes(report, encoding_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The set is grown before the entries are marked, so a batch's own sent columns mark its
        // changes. Because it never shrinks, each later change in such a column is marked too.
        sendColumns_.insert(report.sentColumns.begin(), report.sentColumns.end());
        for (FeedChange& c : changes) {
            // newest_ is incremented first, so sequence numbers start at 1 and 0 means nothing
            // yet. With capacity 4, seq 5 overwrites the slot that held seq 1.
            FeedChange& slot = ring_[++newest_ % ring_.size()];
            c.seq = newest_;
            c.sent = sendColumns_.count(c.cell.column) != 0;
            c.commitMs = now;
            slot = std::move(c);
        }
        datagrams_ += report.datagrams;
        requests_ += report.requests;
        malformed_ += report.dropped.size() + report.overflowed;
        // One fixed reason, so the bound on reasons holds without it.
        if (report.overflowed > 0) reasons_[kOverflowed] += report.overflowed;
        for (std::string& reason : report.dropped) {
            auto found = reasons_.find(reason);
            if (found != reasons_.end()) {
                ++found->second;
            } else if (reasons_.size() < kMaxReasons) {
                reasons_.emplace(std::move(reason), 1);
            } else {
                ++reasons_[kOtherReasons];
            }
        }
        // Keeps only batches from the last second, pruned here on each publish.
        const Clock::time_point t = Clock::now();
        recent_.emplace_back(t, report.datagrams);
        while (!recent_.empty() && t - recent_.front().first > std::chrono::seconds(1)) {
            recent_.pop_front();
        }
    }
    // Notified after the lock is released, so woken readers do not immediately block on it.
    changed_.notify_all();
}

LiveFeed::Slice LiveFeed::since(std::uint64_t after, std::size_t max) {
    Slice slice;
    std::lock_guard<std::mutex> lock(mutex_);
    slice.newest = newest_;
    // Nothing new: the slice is empty and not lost.
    if (after >= newest_) return slice;
    // Example: with capacity 4 and newest 10, the oldest entry still held is 7, so an `after` of 5
    // (needing 6) is lost.
    const std::uint64_t oldest = newest_ >= ring_.size() ? newest_ - ring_.size() + 1 : 1;
    // Too far behind: nothing is copied (the copy would hold up the server's thread), the
    // reader starts afresh.
    if (after + 1 < oldest || newest_ - after > max) {
        slice.lost = true;
        return slice;
    }
    // Both checks have passed, so this copies after+1 through newest_, never more than `max`
    // entries.
    const std::uint64_t end = std::min<std::uint64_t>(newest_, after + max);
    slice.changes.reserve(static_cast<std::size_t>(end - after));
    for (std::uint64_t seq = after + 1; seq <= end; ++seq) {
        slice.changes.push_back(ring_[seq % ring_.size()]);
    }
    return slice;
}

void LiveFeed::wait(std::uint64_t after, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate guards against spurious wakeups and returns at once if it already holds.
    changed_.wait_for(lock, timeout, [&] { return closed_ || newest_ > after; });
}

void LiveFeed::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so a waiter between its predicate check and its wait cannot miss it.
        closed_ = true;
    }
    changed_.notify_all();
}

bool LiveFeed::closed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

std::uint64_t LiveFeed::newest() {
    std::lock_guard<std::mutex> lock(mutex_);
    return newest_;
}

FeedStats LiveFeed::stats() {
    FeedStats s;
    std::lock_guard<std::mutex> lock(mutex_);
    s.datagrams = datagrams_;
    s.requests = requests_;
    s.malformed = malformed_;
    s.newest = newest_;
    const Clock::time_point t = Clock::now();
    // Batches older than a second may remain if no publish has pruned them since, so they are
    // filtered again here.
    for (const auto& [when, count] : recent_) {
        if (t - when <= std::chrono::seconds(1)) s.datagramsPerSecond += static_cast<double>(count);
    }
    s.reasons.assign(reasons_.begin(), reasons_.end());
    // Sorted by count, highest first; the stable sort keeps ties in the map's alphabetical order.
    std::stable_sort(s.reasons.begin(), s.reasons.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    s.sendColumns.assign(sendColumns_.begin(), sendColumns_.end());
    return s;
}

}  // namespace orinsheet
