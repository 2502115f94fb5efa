// Expanding a model file on a second thread while the reader takes its lines.
#include "model_io/expansion_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orlk::xv3 {

namespace {

// Runs waiting to be read, at most: the expansion runs ahead of the reader by a few megabytes.
constexpr std::size_t kMostReady = 8;

}  // namespace

ExpansionStream::ExpansionStream(std::string path) {
    thread_ = std::thread([this, path = std::move(path)] {
        gzip_file::Limits limits;
        limits.wanted = [this] {
            const std::lock_guard<std::mutex> lock(mutex_);
            return !abandoned_;
        };
        gzip_file::Expansion result;
        result.outcome = gzip_file::Outcome::Failed;
        try {
            result = gzip_file::expand_copy(
                path, limits,
                [this](const unsigned char* bytes, std::size_t size) { take(bytes, size); });
        } catch (...) {
            // Out of memory before the copies were made: nothing to remove, nothing expanded.
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        result_ = std::move(result);
        done_ = true;
        changed_.notify_all();
    });
}

ExpansionStream::~ExpansionStream() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        dropped_ = true;
        ready_.clear();
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

// A run that cannot be copied (no memory left) ends the expansion: the reader would miss it.
void ExpansionStream::take(const unsigned char* bytes, std::size_t size) {
    std::vector<char> run;
    try {
        run.assign(reinterpret_cast<const char*>(bytes),
                   reinterpret_cast<const char*>(bytes) + size);
    } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        abandoned_ = true;
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return dropped_ || ready_.size() < kMostReady; });
    if (dropped_) return;
    try {
        ready_.push_back(std::move(run));
    } catch (...) {
        abandoned_ = true;
        return;
    }
    changed_.notify_all();
}

std::size_t ExpansionStream::read(char* buffer, std::size_t size) {
    if (offset_ == reading_.size()) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !ready_.empty() || done_; });
        if (ready_.empty()) return 0;
        reading_ = std::move(ready_.front());
        ready_.pop_front();
        offset_ = 0;
        changed_.notify_all();
    }
    const std::size_t n = std::min(size, reading_.size() - offset_);
    std::memcpy(buffer, reading_.data() + offset_, n);
    offset_ += n;
    return n;
}

bool ExpansionStream::has_bytes() {
    if (offset_ < reading_.size()) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || done_; });
    return !ready_.empty();
}

gzip_file::Expansion ExpansionStream::finish() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        dropped_ = true;  // what is not read by now is not wanted
        ready_.clear();
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    return result_;
}

gzip_file::Expansion ExpansionStream::abandon() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        abandoned_ = true;
        dropped_ = true;
        ready_.clear();
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    return result_;
}

}  // namespace orlk::xv3
