/*
 * Turns one datagram payload into a command. The first byte picks the kind and an at sign must
 * follow it. For r the rest is a cell name; for i and s it is an argument and a value split at the
 * next at sign. Every failure becomes a Malformed whose reason names the problem, with the
 * offending text passed through printable for the log.
 */
#include "sheet/datagram_parser.h"

#include "sheet/decimal.h"
#include "sheet/log_line.h"

namespace orinsheet {

namespace {

Malformed bad_cell(std::string_view name) {
    return {"bad cell name \"" + printable(name, 20) + "\""};
}

// Send numbers name columns, so they run from 1 (A) to the last column (XFD).
std::variant<int, Malformed> parse_send_number(std::string_view text) {
    // A minus sign is read so that -1 is reported as out of range rather than as garbage.
    long long number = 0;
    // With MinusTaken, "-1" reads as -1 and "0" as 0, and both lie below 1, so they reach the
    // out-of-range message below rather than the bad-number one.
    switch (read_decimal(text, 1, kMaxColumn, number, Sign::MinusTaken)) {
        case Decimal::Read:
            return static_cast<int>(number);
        case Decimal::Empty:
            return Malformed{"empty send number"};
        case Decimal::NotDecimal:
            return Malformed{"bad send number \"" + printable(text, 20) + "\""};
        case Decimal::OutOfRange:
            break;
    }
    return Malformed{"send number " + printable(text, 20) + " out of range 1.." +
                     std::to_string(kMaxColumn)};
}

}  // namespace

Datagram parse_datagram(std::string_view payload) {
    if (payload.empty()) return Malformed{"empty datagram"};
    const char kind = payload[0];
    if (kind != 'i' && kind != 's' && kind != 'r') {
        return Malformed{"unknown kind \"" + printable(payload.substr(0, 1)) + "\""};
    }
    // Checking the size first keeps substr(2) below from starting past the end of a one-byte
    // payload such as "i".
    if (payload.size() < 2 || payload[1] != '@') {
        return Malformed{"missing separator after the kind"};
    }
    const std::string_view rest = payload.substr(2);
    // A request carries no value, so the whole rest, at signs included, must parse as a cell name.
    if (kind == 'r') {
        const std::optional<CellRef> cell = parse_cell_name(rest);
        if (!cell) return bad_cell(rest);
        return RequestCommand{*cell};
    }
    // Only the first at sign after the kind's ends the argument, so "i@A1@x@y" puts "x@y" into A1.
    const std::size_t at = rest.find('@');
    if (at == std::string_view::npos) {
        return Malformed{kind == 'i' ? "missing separator after the cell name"
                                     : "missing separator after the send number"};
    }
    const std::string_view argument = rest.substr(0, at);
    std::string value(rest.substr(at + 1));
    if (kind == 'i') {
        const std::optional<CellRef> cell = parse_cell_name(argument);
        if (!cell) return bad_cell(argument);
        return InputCommand{*cell, std::move(value)};
    }
    std::variant<int, Malformed> number = parse_send_number(argument);
    // The send number's own reason is passed on unchanged.
    if (auto* malformed = std::get_if<Malformed>(&number)) return std::move(*malformed);
    return SendCommand{std::get<int>(number), std::move(value)};
}

}  // namespace orinsheet
