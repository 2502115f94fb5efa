// The page: orinsheet's book shown live in a browser, served over HTTP on 127.0.0.1 by threads of
// its own. It reads the book through its own read-only connections and learns of commits from
// the server's observer calls, which only put them into a feed and return.
#ifndef ORINSHEET_PAGE_SERVER_H
#define ORINSHEET_PAGE_SERVER_H

#include <cstdio>
#include <memory>
#include <string>

#include "sheet/export.h"
#include "sheet/server.h"

namespace orinsheet {

constexpr int kDefaultHttpPort = 8500;

struct PageOptions {
    std::string book;
    int port = kDefaultHttpPort;                 // 1..65535
    std::FILE* out = stdout;                     // the address line
    std::FILE* err = stderr;                     // failures
    TextEncoding encoding = TextEncoding::Auto;  // how values are read for the page
};

class PageServer : public ServeObserver {
public:
    explicit PageServer(PageOptions options);
    // Stops serving: open event streams end, running requests finish.
    ~PageServer() override;
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // Starts the HTTP side once the UDP side listens, and prints its address. When the port
    // cannot be taken the failure is logged and datagrams are still taken as ever.
    void listening(int udpPort) override;
    void batch(BatchReport&& report) override;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The file of Chart.js that the page loads, found where Debian's libjs-chart.js installs it.
std::string chart_js_path();

}  // namespace orinsheet

#endif
