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

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_RECORD_CHUNKS_H
