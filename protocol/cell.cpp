// Cell names from a column text and a row number, in one buffer that every call reuses.
#include "protocol/cell.h"

#include <cstring>
#include <string>

char cellBuffer[8];

namespace orlk::protocol {

char* cell_name(const char* column, int row) {
    std::memset(cellBuffer, 0, sizeof cellBuffer);
    if (column == nullptr) return cellBuffer;
    const std::string digits = std::to_string(row);
    const std::size_t columnLength = std::strlen(column);
    if (columnLength + digits.size() > sizeof cellBuffer - 1) return cellBuffer;
    std::memcpy(cellBuffer, column, columnLength);
    std::memcpy(cellBuffer + columnLength, digits.data(), digits.size());
    return cellBuffer;
}

}  // namespace orlk::protocol
