#include "sheet/page_export.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "sheet/book_snapshot.h"
#include "sheet/export.h"
#include "sheet/log_line.h"
#include "sheet/page_reply.h"
#include "sheet/store.h"

namespace orinsheet {

namespace {

// Exports at once: each reads the whole book and writes a file.
constexpr int kMaxExports = 2;

// Makes the file in a fresh temporary folder from a copy of the book (taken in one short
// read, so that the book's log of writes stays free meanwhile); an empty text, or why not.
std::string make_export(const std::string& book, const std::string& dir, const std::string& path,
                        std::vector<std::string>& warnings) {
    const std::string snapshot = dir + "/book.db";
    std::string problem = snapshot_book(book, snapshot);
    if (!problem.empty()) return problem;
    try {
        Store store(snapshot, Store::Mode::ReadOnly);
        return export_sheet(store, path, {}, &warnings);
    } catch (const StoreError& e) {
        return e.what();
    }
}

// Sends the open file and closes it when the answer ends.
void send_file(std::FILE* file, bool xlsx, httplib::Response& res) {
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    res.set_content_provider(
        static_cast<std::size_t>(size < 0 ? 0 : size),
        xlsx ? "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" : "text/csv",
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            std::fseek(file, static_cast<long>(offset), SEEK_SET);
            const std::size_t n = std::fread(buffer, 1, std::min(length, sizeof buffer), file);
            if (n == 0) return false;
            return sink.write(buffer, n);
        },
        [file](bool) { std::fclose(file); });
}

}  // namespace

std::string download_stem(const std::string& book) {
    std::string stem = std::filesystem::path(book).stem().string();
    for (char& c : stem) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!safe) c = '_';
    }
    return stem.empty() ? "orinsheet" : stem;
}

void PageExports::download(const std::string& kind, httplib::Response& res) {
    if (running_.fetch_add(1) >= kMaxExports) {
        running_.fetch_sub(1);
        res.set_header("Connection", "close");
        res.set_header("Retry-After", "5");
        json_error(
            res, 503,
            std::to_string(kMaxExports) + " exports are running; try again when one has ended");
        return;
    }
    struct Running {
        std::atomic<int>& count;
        ~Running() { count.fetch_sub(1); }
    } running{running_};
    export_file(kind, res);
}

// The book written to a temporary file; the answer reads that file, which is gone by name.
void PageExports::export_file(const std::string& kind, httplib::Response& res) {
    std::string dir = (std::filesystem::temp_directory_path() / "orinsheet-export-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        json_error(res, 500,
                   std::string("cannot make a temporary folder: ") + std::strerror(errno));
        return;
    }
    const std::string path = dir + "/book." + kind;
    std::vector<std::string> warnings;
    const std::string problem = make_export(book_, dir, path, warnings);
    // The open file outlives its name: nothing is left behind, whatever the client does.
    std::FILE* file = problem.empty() ? std::fopen(path.c_str(), "rb") : nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    if (!problem.empty() || file == nullptr) {
        json_error(res, 500,
                   "cannot export the book: " +
                       (problem.empty() ? std::string(std::strerror(errno)) : problem));
        return;
    }
    if (!warnings.empty()) said_cut(warnings, res);
    res.set_header("Content-Disposition",
                   "attachment; filename=\"" + download_stem(book_) + "." + kind + "\"");
    send_file(file, kind == "xlsx", res);
}

// Cells that the file could not hold whole: as the command line warns of them, the log names
// them (the first ten) and a header gives their count and the first.
void PageExports::said_cut(const std::vector<std::string>& warnings, httplib::Response& res) {
    constexpr std::size_t kNamed = 10;
    for (std::size_t i = 0; i < warnings.size() && i < kNamed; ++i) {
        log_line(err_, "page export: " + warnings[i]);
    }
    if (warnings.size() > kNamed) {
        log_line(err_,
                 "page export: " + std::to_string(warnings.size() - kNamed) + " more cells cut");
    }
    res.set_header("X-Orinsheet-Cut-Cells", std::to_string(warnings.size()));
    std::string first = warnings.front().substr(0, 200);
    for (char& c : first) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    }
    res.set_header("X-Orinsheet-Cut", first);
}

}  // namespace orinsheet
