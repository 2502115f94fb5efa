// Handing blocks of parsed lines over from the thread that read them to the reader.
#include "model_io/parsed_lines.h"

namespace orlk::xv3 {

namespace {

// Blocks in the ring: the one the caller reads and those the helper fills ahead of it.
constexpr std::size_t kHelperBlocks = 4;
// The caller alone reads a block into the one it does not hold, so that the line given last
// stays as it is when the lines end.
constexpr std::size_t kCallerBlocks = 2;

}  // namespace

ParsedLines::ParsedLines(LineReader& reader, Parsing parsing, std::size_t linesPerBlock)
    : reader_(reader) {
    const bool helper = parsing == Parsing::OnHelper;
    if (linesPerBlock == 0) linesPerBlock = helper ? kHelperLinesPerBlock : kCallerLinesPerBlock;
    for (std::size_t i = 0; i < (helper ? kHelperBlocks : kCallerBlocks); ++i) {
        blocks_.push_back(std::make_unique<ParsedBlock>(linesPerBlock));
    }
    if (!helper) return;
    try {
        helper_ = std::thread([this] { help(); });
    } catch (...) {
        // No thread to be had: the caller parses, in two of the blocks.
        blocks_.resize(kCallerBlocks);
    }
}

ParsedLines::~ParsedLines() {
    if (!helper_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }
    helper_.join();
}

// Reads the next block in order (block n, into slot n % blocks) for whichever thread claimed the
// reader; the lock is held on entry and on return, not while the lines are read.
void ParsedLines::fill_next(std::unique_lock<std::mutex>& lock) {
    ParsedBlock& block = *blocks_[filled_ % blocks_.size()];
    readerBusy_ = true;
    lock.unlock();
    bool filled = false;
    std::exception_ptr failure;
    try {
        filled = block.fill(reader_);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    readerBusy_ = false;
    if (filled) {
        ++filled_;
    } else {
        linesEnded_ = true;
        failure_ = failure;
    }
    changed_.notify_all();
}

// Block n may go into its slot once the caller has given back block n - blocks: the caller
// holds at most one, the one before those filled ahead of it.
void ParsedLines::help() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] {
            return stop_ || linesEnded_ || (!readerBusy_ && filled_ < released_ + blocks_.size());
        });
        if (stop_ || linesEnded_) return;
        fill_next(lock);
    }
}

// When no block is ready and the helper is not reading one, the helper has not had a core to
// run on: the caller reads the next block itself rather than wait for it. Its slot is free, as
// every block filled before it has been taken.
bool ParsedLines::next_block() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (filled_ == taken_) {
        if (linesEnded_) {
            if (failure_) std::rethrow_exception(failure_);
            return false;
        }
        if (readerBusy_) {
            changed_.wait(lock);
        } else {
            fill_next(lock);
        }
    }
    if (current_ != nullptr) ++released_;
    current_ = blocks_[taken_ % blocks_.size()].get();
    ++taken_;
    index_ = 0;
    changed_.notify_all();
    return true;
}

}  // namespace orlk::xv3
