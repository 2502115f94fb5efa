// orinsheet: the spreadsheet side of the link, on this machine.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/cell_name.h"
#include "sheet/decimal.h"
#include "sheet/export.h"
#include "sheet/formula_book.h"
#include "sheet/formula_load.h"
#include "sheet/log_line.h"
#include "sheet/page_server.h"
#include "sheet/pending.h"
#include "sheet/server.h"
#include "sheet/store.h"
#include "sheet/xlsx_export.h"

namespace {

// Status that usage() returns for every rejected command line.
constexpr int kUsageError = 2;
// An export that had to cut a cell ends with this status.
constexpr int kExportCut = 2;

const char kUsage[] =
    "usage: orinsheet serve [--book FILE] [--template FILE] [--port N] [--http PORT] [--encoding "
    "E]\n"
    "                       [--verbose]\n"
    "       orinsheet export [--raw] [--encoding E] BOOK FILE.xlsx|FILE.csv\n"
    "       orinsheet get [--text] BOOK CELL\n";

// "1,000,000" for 1000000.
std::string grouped(std::size_t n) {
    // A comma goes before each digit that has a multiple of three digits after it: for 1234567 (7
    // digits) that is before index 1 and index 4, giving "1,234,567".
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The help, its numbers taken from where the program keeps them.
std::string help_text() {
    // Default-constructed options, read only so that the help shows the defaults the program
    // actually uses.
    const orinsheet::ServeOptions serve;
    const orinsheet::PendingLimits waiting;
    // waiting.bytes >> 20 gives whole MiB, rounded down, and the HTTP port shown is the default,
    // not one given with --http.
    return "\n"
           "serve   takes the datagrams of orinlink programs on 127.0.0.1 (port " +
           std::to_string(serve.port) + ") into the book\n        (" + serve.book +
           ") and answers requests. One server per book: it holds BOOK.lock,\n"
           "        and a second one is refused. While another program holds the book's write "
           "lock,\n        datagrams wait in memory (up to " +
           grouped(waiting.count) + " or " + std::to_string(waiting.bytes >> 20) +
           " MiB) and requests are still\n"
           "        answered. It shows the book live in a browser at http://127.0.0.1:" +
           std::to_string(orinsheet::kDefaultHttpPort) +
           "/\n"
           "        (--http PORT moves it, --http 0 turns it off): cells, charts, downloads, and\n"
           "        JSON under /api/. A text that starts with = and parses is a formula: r@CELL\n"
           "        answers its computed value. --template FILE (.xlsx, .ods, .csv) puts the "
           "values\n"
           "        and formulas of the workbook's first sheet into the book at the start.\n"
           "export  writes the sheet. The file is replaced only once it is complete.\n"
           "        .csv: a text that starts with =, +, -, @, a tab or a carriage return and is "
           "not\n"
           "        a number is written with a leading apostrophe, so that a spreadsheet shows it\n"
           "        rather than running it as a formula; --raw writes every value exactly as\n"
           "        received.\n"
           "        .xlsx: numbers are numbers formatted to show their text (2.50, 0001, 1.5e3); "
           "a\n"
           "        text longer than a cell holds (" +
           grouped(orinsheet::kMaxCellCharacters) +
           " characters) is cut with a warning naming\n"
           "        the cell, and the status is then " +
           std::to_string(kExportCut) +
           ".\n"
           "get     prints a cell as r@CELL answers it: a formula's computed value, any other\n"
           "        cell's text; --text prints the text as received (a formula's own text).\n"
           "--encoding auto|shift-jis|utf-8  how the bytes of values are read for the page, .xlsx\n"
           "        and .csv (which are UTF-8): auto (the default) takes a value that is valid "
           "UTF-8\n"
           "        as UTF-8 and any other as Shift-JIS (code page 932); name the one encoding of\n"
           "        your senders when they use half-width katakana, some of which is valid UTF-8.\n"
           "        Replies give the bytes as they were written.\n";
}

// Logs the problem, if any, then prints the usage to stderr, so every bad command line ends with
// kUsageError.
int usage(const char* problem) {
    if (problem != nullptr) orinsheet::log_line(stderr, problem);
    std::fputs(kUsage, stderr);
    return kUsageError;
}

// The temporary file of an export under way, removed when a signal ends the program midway.
char temporaryFile[4096];
// Read by the signal handler, so it is a volatile sig_atomic_t; it is 1 only while temporaryFile
// holds a complete, NUL-ended path.
volatile sig_atomic_t temporaryKnown = 0;

// Only calls that are safe in a signal handler are used: unlink, then restoring the default action
// and raising the signal again, so the process still ends with that signal's usual status.
extern "C" void remove_temporary_and_stop(int number) {
    if (temporaryKnown) unlink(temporaryFile);
    std::signal(number, SIG_DFL);
    raise(number);
}

void note_temporary(const std::string& path) {
    // The flag is cleared before the copy, so a signal arriving midway never unlinks a
    // half-written name.
    temporaryKnown = 0;
    // An empty path, or one with no room left for its NUL, is not recorded, and the handler then
    // removes nothing.
    if (path.empty() || path.size() >= sizeof temporaryFile) return;
    std::memcpy(temporaryFile, path.c_str(), path.size() + 1);
    temporaryKnown = 1;
}

std::optional<int> parse_port(const char* text) {
    const std::string_view digits(text);
    long long value = 0;
    // More than five characters is refused before parsing; otherwise the value must read as a
    // decimal within 0..65535.
    if (digits.size() > 5 ||
        orinsheet::read_decimal(digits, 0, 65535, value) != orinsheet::Decimal::Read) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

int serve_command(int argc, char** argv) {
    orinsheet::ServeOptions options;
    int httpPort = orinsheet::kDefaultHttpPort;
    orinsheet::TextEncoding encoding = orinsheet::TextEncoding::Auto;
    // Parsing starts after the program and command names; an option whose value is missing fails
    // the i + 1 < argc test and falls through to "unknown argument".
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--book" && i + 1 < argc) {
            options.book = argv[++i];
        } else if (arg == "--template" && i + 1 < argc) {
            options.templatePath = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            const std::optional<int> port = parse_port(argv[++i]);
            if (!port) return usage("the port must be 0..65535");
            options.port = *port;
        } else if (arg == "--encoding" && i + 1 < argc) {
            const auto named = orinsheet::parse_encoding(argv[++i]);
            if (!named) return usage("the encoding must be auto, shift-jis or utf-8");
            encoding = *named;
        } else if (arg == "--http" && i + 1 < argc) {
            // 0 serves no page.
            const std::optional<int> port = parse_port(argv[++i]);
            if (!port) return usage("the HTTP port must be 0..65535");
            httpPort = *port;
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }
    // options.observer holds a raw pointer into page, which lives in this scope until serve()
    // returns; with --http 0 no page is made and the observer stays unset.
    std::unique_ptr<orinsheet::PageServer> page;
    if (httpPort != 0) {
        page = std::make_unique<orinsheet::PageServer>(
            orinsheet::PageOptions{options.book, httpPort, stdout, stderr, encoding});
        options.observer = page.get();
    }
    return orinsheet::serve(options, stdout, stderr);
}

int export_command(int argc, char** argv) {
    orinsheet::ExportOptions options;
    std::vector<const char*> names;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raw") == 0) {
            options.raw = true;
        } else if (std::strcmp(argv[i], "--encoding") == 0 && i + 1 < argc) {
            const auto named = orinsheet::parse_encoding(argv[++i]);
            if (!named) return usage("the encoding must be auto, shift-jis or utf-8");
            options.encoding = *named;
        } else {
            names.push_back(argv[i]);
        }
    }
    // Any argument that is not --raw or --encoding counts as a name, so an unknown option also
    // fails here; the names must be exactly BOOK and the output file.
    if (names.size() != 2) return usage(nullptr);
    // Only a path handed to this hook can ever be unlinked by remove_temporary_and_stop.
    options.temporary = note_temporary;
    // SIGXFSZ: the file grew past the size limit that the user set (ulimit -f).
    // A signal that the caller ignores stays ignored (an ignored SIGXFSZ turns into a failed
    // write, which removes the temporary file too).
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
        struct sigaction old {};
        // Passing nullptr as the new action only reads the current one, so an ignored signal is
        // left as it is.
        if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        std::signal(number, remove_temporary_and_stop);
    }
    // Status: 1 for a problem or a StoreError, kExportCut when the export only produced warnings,
    // 0 otherwise; warnings are logged even when a problem follows.
    std::vector<std::string> warnings;
    try {
        orinsheet::Store store(names[0], orinsheet::Store::Mode::ReadOnly);
        const std::string problem = orinsheet::export_sheet(store, names[1], options, &warnings);
        for (const std::string& w : warnings) orinsheet::log_line(stderr, w);
        if (!problem.empty()) {
            orinsheet::log_line(stderr, problem);
            return 1;
        }
    } catch (const orinsheet::StoreError& e) {
        orinsheet::log_line(stderr, e.what());
        return 1;
    }
    return warnings.empty() ? 0 : kExportCut;
}

// What r@CELL answers for the cell of a book that no server holds: a formula is computed from
// the book's cells.
std::string answer_of(orinsheet::Store& store, orinsheet::CellRef cell, bool text) {
    std::string stored = store.get(cell);
    // With --text, for an empty cell, or for a text that does not start with =, the stored text is
    // the answer and no formulas are loaded.
    if (text || stored.empty() || stored.front() != '=') return stored;
    orinsheet::FormulaBook formulas;
    if (const std::string problem = orinsheet::load_formulas(store, formulas, true);
        !problem.empty()) {
        throw orinsheet::StoreError(problem);
    }
    // A text that starts with = but is not treated as a formula by the FormulaBook is answered
    // with its stored text.
    return formulas.is_formula(cell) ? formulas.value(cell) : stored;
}

int get_command(int argc, char** argv) {
    // Accepts "get BOOK CELL" (argc 4) or "get --text BOOK CELL" (argc 5); five arguments whose
    // first is not --text are a usage error.
    const bool text = argc == 5 && std::string(argv[2]) == "--text";
    if (argc != 4 && !text) return usage(nullptr);
    const char* book = argv[text ? 3 : 2];
    const char* name = argv[text ? 4 : 3];
    const auto cell = orinsheet::parse_cell_name(name);
    if (!cell) return usage((std::string("bad cell name ") + name).c_str());
    try {
        orinsheet::Store store(book, orinsheet::Store::Mode::ReadOnly);
        const std::string answer = answer_of(store, *cell, text);
        // fwrite writes the answer's bytes exactly, including any NUL inside it, followed by one
        // newline.
        std::fwrite(answer.data(), 1, answer.size(), stdout);
        std::fputc('\n', stdout);
    } catch (const orinsheet::StoreError& e) {
        orinsheet::log_line(stderr, e.what());
        return 1;
    }
    // The flush result is checked so that a write error on stdout, such as a full disk or a closed
    // pipe, gives status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(nullptr);
    const std::string command = argv[1];
    if (command == "serve") return serve_command(argc, argv);
    if (command == "export") return export_command(argc, argv);
    if (command == "get") return get_command(argc, argv);
    // The help goes to stdout with status 0, unlike the usage printed to stderr for errors.
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        std::fputs(help_text().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return usage(("unknown command " + command).c_str());
}
