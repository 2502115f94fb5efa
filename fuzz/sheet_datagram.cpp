// orinsheet's datagram parser and log formatting on any payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "sheet/datagram_parser.h"
#include "sheet/log_line.h"

// Each payload goes to parse_datagram whole. Any broken range or failed name round-trip aborts the
// run, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const orinsheet::Datagram datagram = orinsheet::parse_datagram(payload);
    // An input command is checked against both kMaxRow and kMaxColumn, with 1 as the lowest row
    // and column.
    if (const auto* input = std::get_if<orinsheet::InputCommand>(&datagram)) {
        if (input->cell.row < 1 || input->cell.row > orinsheet::kMaxRow) std::abort();
        if (input->cell.column < 1 || input->cell.column > orinsheet::kMaxColumn) std::abort();
        const std::string name = orinsheet::format_cell_name(input->cell);
        // The name that format_cell_name gives must be accepted by parse_cell_name again.
        if (!orinsheet::parse_cell_name(name)) std::abort();
    } else if (const auto* send = std::get_if<orinsheet::SendCommand>(&datagram)) {
        if (send->column < 1 || send->column > orinsheet::kMaxColumn) std::abort();
    } else if (const auto* request = std::get_if<orinsheet::RequestCommand>(&datagram)) {
        // A request's cell gets no range check here; only its name round-trip is tested.
        const std::string name = orinsheet::format_cell_name(request->cell);
        if (!orinsheet::parse_cell_name(name)) std::abort();
    }
    // A log line shows at most 80 bytes of the payload, each as at most four characters.
    if (orinsheet::printable(payload).size() > 80 * 4 + 3) std::abort();
    return 0;
}
