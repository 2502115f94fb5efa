// What the page refuses before any handler runs: foreign host names (DNS rebinding), requests
// for the book's data that another site's page started, and byte ranges.
#ifndef ORINSHEET_PAGE_GUARD_H
#define ORINSHEET_PAGE_GUARD_H

#include <httplib.h>

#include <optional>
#include <string>

namespace orinsheet {

// True for a Host header that names this machine's loopback: 127.0.0.1, localhost or [::1],
// alone or with the page's port.
bool loopback_host(const std::string& host, int port);
// True for a request that a page of another site started: browsers say so in Sec-Fetch-Site,
// and in Origin for requests other than plain navigations.
bool cross_site(const std::optional<std::string>& fetchSite,
                const std::optional<std::string>& origin, int port);

// True to let the request through; otherwise it is answered (403 or 416) and its connection
// closed, so that it holds no thread.
bool admit(const httplib::Request& req, httplib::Response& res, int port);

}  // namespace orinsheet

#endif
