// Cell names: the column text followed by the decimal row number.
#ifndef ORINLINK_PROTOCOL_CELL_H
#define ORINLINK_PROTOCOL_CELL_H

#include "orinlink/orlk.h"

namespace orlk::protocol {

// Fills cellBuffer with the name and gives it. A name that would not fit the buffer's 7 bytes,
// or a null column, gives the empty text.
char* cell_name(const char* column, int row);

}  // namespace orlk::protocol

#endif  // ORINLINK_PROTOCOL_CELL_H
