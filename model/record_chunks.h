// The memory behind the model records: every record type's operator new carves its records from
// large aligned chunks, and operator delete gives them back one by one.
//
// A chunk is one aligned block from the system, kChunkBytes long, with a header at its start
// that counts the records alive in it. Records carry no header of their own: a record's chunk is
// found by rounding its address down to the chunk size. Each thread fills a chunk of its own by
// bumping a pointer; memory in a chunk is not reused, and a chunk goes back to the system once
// its thread has moved on from it and its last record is deleted, by whichever thread deletes
// it. A record larger than a quarter of a chunk gets a block of its own, released with it.
#ifndef ORINLINK_MODEL_RECORD_CHUNKS_H
#define ORINLINK_MODEL_RECORD_CHUNKS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace orlk::model {

inline constexpr std::size_t kChunkBytes = std::size_t{1} << 21;  // one huge page on x86-64

// `size` bytes for a record, aligned to 16 when the size is a multiple of 16 and to 8
// otherwise (every type's size is a multiple of its alignment). Throws std::bad_alloc when the
// system gives no memory, as operator new does.
void* allocate_record(std::size_t size);

// Gives a record back; null does nothing. Safe from any thread.
void release_record(void* record) noexcept;

// How many blocks the record memory holds from the system now, for tests.
std::size_t record_blocks_mapped() noexcept;

// Thrown when a record or text would take the calling thread's memory past its budget.
struct RecordsOverBudget : std::bad_alloc {
    const char* what() const noexcept override { return "model records over their budget"; }
};

// While it lives, the blocks that the calling thread takes from the system for records, and
// the texts it copies for them, may add up to at most `bytes`; past that, making the next one
// throws RecordsOverBudget. A load holds one, so that its records stay within a bound however
// they are asked for; its helper threads draw on the same one (SharedBudget). Budgets do not
// nest: the inner one replaces the outer one while it lives.
class RecordBudget {
public:
    explicit RecordBudget(std::uint64_t bytes);
    ~RecordBudget();
    RecordBudget(const RecordBudget&) = delete;
    RecordBudget& operator=(const RecordBudget&) = delete;

    struct Account;

private:
    std::unique_ptr<Account> account_;
    Account* outer_;
};

// The calling thread's budget, for a helper thread to share; null when it has none.
RecordBudget::Account* current_budget() noexcept;

// While it lives, the calling thread draws on `account` (null: on none).
class SharedBudget {
public:
    explicit SharedBudget(RecordBudget::Account* account);
    ~SharedBudget();
    SharedBudget(const SharedBudget&) = delete;
    SharedBudget& operator=(const SharedBudget&) = delete;

private:
    RecordBudget::Account* outer_;
};

// While it lives, a helper thread maps and fills the pages of the chunks that the calling thread
// will fill next, one ahead, so that the kernel's clearing of fresh memory runs beside the
// work that makes the records instead of inside it. The thread has ended, and the chunks it
// made that were not taken are back with the system, when the supply ends. Without a second
// core, or with ORINLINK_LOAD_THREADS=1, it starts no thread and the chunks are made as before;
// either way the records and their values are the same.
class ChunkSupply {
public:
    ChunkSupply();
    ~ChunkSupply();
    ChunkSupply(const ChunkSupply&) = delete;
    ChunkSupply& operator=(const ChunkSupply&) = delete;

    struct Ring;

private:
    std::unique_ptr<Ring> ring_;  // null when no thread runs
    Ring* outer_;                 // the calling thread's supply before this one
};

// Whether a load may use helper threads: more than one core, and ORINLINK_LOAD_THREADS not 1.
bool load_threads_allowed();

// Whether a RecordBudget lives on the calling thread (a load is running on it).
bool inside_budget() noexcept;

// Takes `bytes` from the calling thread's budget, if it has one (for the texts of records).
void charge_record_bytes(std::size_t bytes);

// For tests: the records alive in the chunk that the calling thread fills (0 when it fills
// none), and a fresh chunk for the thread's next record, so that a test can count what it makes.
std::size_t records_alive_in_this_threads_chunk() noexcept;
void move_this_thread_on() noexcept;

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_RECORD_CHUNKS_H
