// orinsheet's parse of a datagram in one line, as tests/data/datagram_cases.txt states it:
// "input A1 VALUE", "send 3 VALUE", "request B7" or the reason (values as the log shows them).
#ifndef ORINLINK_TESTS_SUPPORT_DATAGRAM_TEXT_H
#define ORINLINK_TESTS_SUPPORT_DATAGRAM_TEXT_H

#include <string>
#include <variant>

#include "sheet/datagram_parser.h"
#include "sheet/log_line.h"

inline std::string parsed(const std::string& payload) {
    const orinsheet::Datagram d = orinsheet::parse_datagram(payload);
    if (const auto* i = std::get_if<orinsheet::InputCommand>(&d)) {
        return "input " + orinsheet::format_cell_name(i->cell) + " " +
               orinsheet::printable(i->value);
    }
    if (const auto* s = std::get_if<orinsheet::SendCommand>(&d)) {
        return "send " + std::to_string(s->column) + " " + orinsheet::printable(s->value);
    }
    if (const auto* r = std::get_if<orinsheet::RequestCommand>(&d)) {
        return "request " + orinsheet::format_cell_name(r->cell);
    }
    return std::get<orinsheet::Malformed>(d).reason;
}

#endif
