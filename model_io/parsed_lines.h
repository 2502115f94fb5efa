// The parsed lines of a model text, one after another, for the reader that makes records from
// them. A helper thread may parse them ahead of the reader: it fills a ring of a few blocks
// (model_io/parsed_block.h) and hands each over whole, so the two threads meet once per block of
// a few thousand lines and the memory between them stays bounded. When no block is ready and
// the helper is not reading one (the other threads of the load keep the second core busy), the
// reader's own thread reads the next block, as it does for every block without a helper. The
// blocks are read one at a time, in order, by either thread: the lines, and all that is read
// from them, are the same either way.
#ifndef ORINLINK_MODEL_IO_PARSED_LINES_H
#define ORINLINK_MODEL_IO_PARSED_LINES_H

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "model_io/line_reader.h"
#include "model_io/parsed_block.h"

namespace orlk::xv3 {

enum class Parsing { OnCaller, OnHelper };

class ParsedLines {
public:
    // Lines per block: a helper hands over few blocks, each whole; the caller alone needs no
    // more memory than a few hundred lines take.
    static constexpr std::size_t kHelperLinesPerBlock = 2048;
    static constexpr std::size_t kCallerLinesPerBlock = 256;

    // Takes its lines from `reader`, which one thread at a time reads. On a helper that cannot
    // be had, the lines are parsed on the calling thread. Without
    // `linesPerBlock`, blocks are as long as above.
    ParsedLines(LineReader& reader, Parsing parsing, std::size_t linesPerBlock = 0);
    // Stops the helper, if it still runs, and waits for it.
    ~ParsedLines();
    ParsedLines(const ParsedLines&) = delete;
    ParsedLines& operator=(const ParsedLines&) = delete;

    // The next line, or null at the end. A line stays as it is until the next one is given,
    // and the last one stays after the end. Throws what the helper thread failed on.
    const ParsedLine* next() {
        if (index_ == (current_ != nullptr ? current_->size() : 0) && !next_block()) return nullptr;
        return &current_->line(index_++);
    }

    // The corners of a line that next() gave last.
    const model::CornerIndexes* corners(const ParsedLine& line) const {
        return current_->corners(line);
    }

private:
    bool next_block();
    void fill_next(std::unique_lock<std::mutex>& lock);
    void help();

    LineReader& reader_;
    std::vector<std::unique_ptr<ParsedBlock>> blocks_;
    ParsedBlock* current_ = nullptr;  // the block that the caller reads, held until the next
    std::size_t index_ = 0;           // of the next line in current_
    std::size_t taken_ = 0;           // blocks the caller has taken

    // Shared with the helper thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t filled_ = 0;    // blocks read, by either thread, in the order of the lines
    std::size_t released_ = 0;  // blocks the caller has given back, whose slots may be refilled
    bool readerBusy_ = false;   // a thread is reading a block from reader_
    bool linesEnded_ = false;   // a read found no line left
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread helper_;
};

}  // namespace orlk::xv3

#endif  // ORINLINK_MODEL_IO_PARSED_LINES_H
