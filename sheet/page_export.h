// The page's downloads (/export.xlsx, /export.csv): the book as `orinsheet export` writes it,
// made from a copy of the book in a temporary folder, at most two at once.
#ifndef ORINSHEET_PAGE_EXPORT_H
#define ORINSHEET_PAGE_EXPORT_H

#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace orinsheet {

// The name a download gets: the book's file name without its ending, in safe characters.
std::string download_stem(const std::string& book);

class PageExports {
public:
    PageExports(std::string book, std::FILE* err) : book_(std::move(book)), err_(err) {}
    // Answers with the file of `kind` ("xlsx" or "csv"), or 503 while two are made.
    void download(const std::string& kind, httplib::Response& res);

private:
    void export_file(const std::string& kind, httplib::Response& res);
    void said_cut(const std::vector<std::string>& warnings, httplib::Response& res);

    std::string book_;
    std::FILE* err_;
    std::atomic<int> running_{0};
};

}  // namespace orinsheet

#endif
