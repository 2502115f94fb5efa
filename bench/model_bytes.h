// What a loaded model holds, counted record by record: the bytes its records ask for (the size
// of each record type times its count, plus the texts with their NULs) and the bytes the heap
// hands out for them (malloc_usable_size of each block plus the allocator's header word).
#ifndef ORINLINK_BENCH_MODEL_BYTES_H
#define ORINLINK_BENCH_MODEL_BYTES_H

#include <cstddef>

#include "orinlink/orlk.h"

struct ModelBytes {
    std::size_t records = 0;  // sizeof × count, plus texts
    std::size_t heap = 0;     // what the heap gives those blocks, headers included
    std::size_t blocks = 0;
    std::size_t faces = 0;
    std::size_t halfEdges = 0;
};

ModelBytes count_model_bytes(const _tagModel* model);

#endif
