// What a loaded model holds, counted record by record: the bytes its records ask for (the size
// of each record type times its count, plus the texts with their NULs).
#ifndef ORINLINK_BENCH_MODEL_BYTES_H
#define ORINLINK_BENCH_MODEL_BYTES_H

#include <cstddef>

#include "orinlink/orlk.h"

struct ModelBytes {
    std::size_t records = 0;  // sizeof × count, plus texts
    std::size_t blocks = 0;   // records and texts
    std::size_t faces = 0;
    std::size_t halfEdges = 0;
};

ModelBytes count_model_bytes(const _tagModel* model);

#endif
