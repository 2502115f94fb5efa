// orinsheet: the spreadsheet side of the link, on this machine.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "sheet/cell_name.h"
#include "sheet/export.h"
#include "sheet/http_server.h"
#include "sheet/server.h"
#include "sheet/store.h"

namespace {

constexpr int kUsageError = 2;

int usage(const char* problem) {
    if (problem != nullptr) std::fprintf(stderr, "orinsheet: %s\n", problem);
    std::fputs(
        "usage: orinsheet serve [--book FILE] [--port N] [--http PORT] [--verbose]\n"
        "       orinsheet export BOOK FILE.xlsx|FILE.csv\n"
        "       orinsheet get BOOK CELL\n",
        stderr);
    return kUsageError;
}

bool parse_port(const char* text, int& port) {
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 5) return false;
    int value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    if (value > 65535) return false;
    port = value;
    return true;
}

int serve_command(int argc, char** argv) {
    orinsheet::ServeOptions options;
    int httpPort = orinsheet::kDefaultHttpPort;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--book" && i + 1 < argc) {
            options.book = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            if (!parse_port(argv[++i], options.port)) return usage("the port must be 0..65535");
        } else if (arg == "--http" && i + 1 < argc) {
            // 0 serves no page.
            if (!parse_port(argv[++i], httpPort)) return usage("the HTTP port must be 0..65535");
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }
    std::unique_ptr<orinsheet::PageServer> page;
    if (httpPort != 0) {
        page = std::make_unique<orinsheet::PageServer>(
            orinsheet::PageOptions{options.book, httpPort, stdout, stderr});
        options.observer = page.get();
    }
    return orinsheet::serve(options, stdout, stderr);
}

int export_command(int argc, char** argv) {
    if (argc != 4) return usage(nullptr);
    try {
        orinsheet::Store store(argv[2], orinsheet::Store::Mode::ReadOnly);
        const std::string problem = orinsheet::export_sheet(store, argv[3]);
        if (!problem.empty()) {
            std::fprintf(stderr, "orinsheet: %s\n", problem.c_str());
            return 1;
        }
    } catch (const orinsheet::StoreError& e) {
        std::fprintf(stderr, "orinsheet: %s\n", e.what());
        return 1;
    }
    return 0;
}

int get_command(int argc, char** argv) {
    if (argc != 4) return usage(nullptr);
    const auto cell = orinsheet::parse_cell_name(argv[3]);
    if (!cell) return usage((std::string("bad cell name ") + argv[3]).c_str());
    try {
        orinsheet::Store store(argv[2], orinsheet::Store::Mode::ReadOnly);
        const std::string text = store.get(*cell);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    } catch (const orinsheet::StoreError& e) {
        std::fprintf(stderr, "orinsheet: %s\n", e.what());
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(nullptr);
    const std::string command = argv[1];
    if (command == "serve") return serve_command(argc, argv);
    if (command == "export") return export_command(argc, argv);
    if (command == "get") return get_command(argc, argv);
    if (command == "--help" || command == "-h") {
        usage(nullptr);
        return 0;
    }
    return usage(("unknown command " + command).c_str());
}
