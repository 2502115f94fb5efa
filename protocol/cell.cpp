// Cell names from a column text and a row number, in one buffer that every call reuses.
#include <cstring>

#include "orinlink/orlk.h"

char cellBuffer[8];

// A name that would not fit the 7 bytes of the buffer is refused with the empty text.
char* Cell(char* column, int row) {
    std::memset(cellBuffer, 0, sizeof cellBuffer);
    if (column == nullptr) return cellBuffer;
    const std::string digits = std::to_string(row);
    const std::size_t columnLength = std::strlen(column);
    if (columnLength + digits.size() > sizeof cellBuffer - 1) return cellBuffer;
    std::memcpy(cellBuffer, column, columnLength);
    std::memcpy(cellBuffer + columnLength, digits.data(), digits.size());
    return cellBuffer;
}
