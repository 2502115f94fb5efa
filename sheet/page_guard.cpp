/*
 * Decides whether a request reaches a handler by checking, in order, the Host header, cross-site
 * origin (only for data paths), and a Range header. The first check that fails sets a JSON error
 * and Connection: close; a request that passes all three goes on untouched.
 */
#include "sheet/page_guard.h"

#include "sheet/page_reply.h"

namespace orinsheet {

namespace {

std::optional<std::string> header(const httplib::Request& req, const char* name) {
    if (!req.has_header(name)) return std::nullopt;
    return req.get_header_value(name);
}

}  // namespace

bool loopback_host(const std::string& host, int port) {
    const std::string withPort = ":" + std::to_string(port);
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
        // Only exact matches count. With port 8080, "localhost" and "localhost:8080" pass, but
        // "localhost:80" does not.
        if (host == name || host == name + withPort) return true;
    }
    return false;
}

bool cross_site(const std::optional<std::string>& fetchSite,
                const std::optional<std::string>& origin, int port) {
    // A missing Sec-Fetch-Site header refuses nothing. "same-origin" and "none" pass, and any
    // other value, such as "same-site", refuses.
    if (fetchSite && *fetchSite != "same-origin" && *fetchSite != "none") return true;
    if (origin) {
        const std::string prefix = "http://";
        return origin->rfind(prefix, 0) != 0 || !loopback_host(origin->substr(prefix.size()), port);
    }
    return false;
}

bool admit(const httplib::Request& req, httplib::Response& res, int port) {
    // Only /api/ and /export. paths get the cross-site check; the page's own files do not.
    const bool data = req.path.rfind("/api/", 0) == 0 || req.path.rfind("/export.", 0) == 0;
    std::string why;
    int status = 403;
    // A request with no Host header passes this check.
    if (req.has_header("Host") && !loopback_host(req.get_header_value("Host"), port)) {
        why = "this page answers only to 127.0.0.1, localhost and [::1], not to \"" +
              req.get_header_value("Host").substr(0, 80) + "\"";
    } else if (data && cross_site(header(req, "Sec-Fetch-Site"), header(req, "Origin"), port)) {
        why = "requests from another site are refused";
    } else if (req.has_header("Range")) {
        status = 416;
        why = "byte ranges are not served; ask for the whole answer";
    } else {
        return true;
    }
    res.set_header("Connection", "close");
    json_error(res, status, why);
    return false;
}

}  // namespace orinsheet
