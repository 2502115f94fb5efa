// One datagram from the library, taken apart: i@CELL@VALUE, s@NUMBER@VALUE or r@CELL.
#ifndef ORINSHEET_DATAGRAM_PARSER_H
#define ORINSHEET_DATAGRAM_PARSER_H

#include <string>
#include <string_view>
#include <variant>

#include "sheet/cell_name.h"

namespace orinsheet {

struct InputCommand {  // i@CELL@VALUE: put VALUE into CELL
    CellRef cell;
    std::string value;
};

struct SendCommand {  // s@N@VALUE: append VALUE to column N below its last row
    int column = 1;
    std::string value;
};

struct RequestCommand {  // r@CELL: answer with the text of CELL
    CellRef cell;
};

// Why a datagram was dropped, in words for the log.
struct Malformed {
    std::string reason;
};

using Datagram = std::variant<InputCommand, SendCommand, RequestCommand, Malformed>;

// The value is everything after the second at sign, at signs included, bytes unchanged.
Datagram parse_datagram(std::string_view payload);

}  // namespace orinsheet

#endif
