// Handing parsed lines over from the helper thread that reads them to the reader.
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

// Block n goes into a slot that the caller has given back: the caller holds at most one.
void ParsedLines::help() {
    for (std::size_t n = 0;; ++n) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || n < released_ + blocks_.size(); });
            if (stop_) return;
        }
        bool filled = false;
        std::exception_ptr failure;
        try {
            filled = blocks_[n % blocks_.size()]->fill(reader_);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        if (filled) ++filled_;
        helperEnded_ = !filled;
        failure_ = failure;
        changed_.notify_all();
        if (!filled) return;
    }
}

bool ParsedLines::next_block() {
    if (ended_) return false;
    if (helper_.joinable()) {
        ended_ = !next_block_from_helper();
        return !ended_;
    }
    ParsedBlock& block = *blocks_[taken_ % blocks_.size()];
    ended_ = !block.fill(reader_);
    if (ended_) return false;
    current_ = &block;
    ++taken_;
    index_ = 0;
    return true;
}

bool ParsedLines::next_block_from_helper() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return filled_ > taken_ || helperEnded_; });
    if (filled_ == taken_) {
        if (failure_) std::rethrow_exception(failure_);
        return false;
    }
    if (current_ != nullptr) ++released_;
    current_ = blocks_[taken_ % blocks_.size()].get();
    ++taken_;
    index_ = 0;
    changed_.notify_all();
    return true;
}

}  // namespace orlk::xv3
