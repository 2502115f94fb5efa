// The expanded content of a model file, read while a second thread still expands it: the thread
// makes the temporary copies exactly as expand_copy does (created new, the compressed copy gone
// afterwards, the expanded copy left for the reader to delete) and hands every run of bytes it
// writes to the expanded copy over to the reader as well.
#ifndef ORINLINK_MODEL_IO_EXPANSION_STREAM_H
#define ORINLINK_MODEL_IO_EXPANSION_STREAM_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model_io/gzip_file.h"
#include "model_io/line_reader.h"

namespace orlk::xv3 {

class ExpansionStream final : public ByteSource {
public:
    // Starts expanding the model file `path` (a library path) on a thread of its own.
    explicit ExpansionStream(std::string path);
    // Waits for the thread; an unread rest of the bytes is dropped.
    ~ExpansionStream() override;
    ExpansionStream(const ExpansionStream&) = delete;
    ExpansionStream& operator=(const ExpansionStream&) = delete;

    // The next expanded bytes, waiting for them if need be; 0 once the expansion has ended and
    // every byte was read, or failed.
    std::size_t read(char* buffer, std::size_t size) override;

    // Waits until the first bytes arrive or the expansion ends; true when there are bytes.
    bool has_bytes();

    // Waits for the end of the expansion and gives its outcome: `expanded` only when the whole
    // file was expanded into a copy that this load created.
    gzip_file::Expansion finish();

    // Stops the expansion at its next write, as a failure that removes its copies, and waits
    // for it: for a load that gives up midway. Gives its outcome: an expansion that had ended
    // by then may have left its expanded copy, for the caller to remove.
    gzip_file::Expansion abandon();

private:
    void take(const unsigned char* bytes, std::size_t size);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> ready_;  // runs written but not yet read
    bool done_ = false;
    bool dropped_ = false;    // the reader wants no more bytes
    bool abandoned_ = false;  // nor the expansion at all
    gzip_file::Expansion result_;
    std::vector<char> reading_;  // the run being read
    std::size_t offset_ = 0;
    std::thread thread_;
};

}  // namespace orlk::xv3

#endif  // ORINLINK_MODEL_IO_EXPANSION_STREAM_H
