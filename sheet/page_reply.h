// How the page's handlers answer: bodies sent as they are, JSON errors, query numbers.
#ifndef ORINSHEET_PAGE_REPLY_H
#define ORINSHEET_PAGE_REPLY_H

#include <httplib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orinsheet {

// The bytes of an answer, sent as they are. httplib compresses a body set with set_content when
// the browser accepts brotli, at brotli's slowest setting: seconds for a large range, and of no
// use on this machine's loopback. A body that a provider writes is sent as it is. `data` must
// live as long as `owner`, or for good.
void reply(httplib::Response& res, const char* data, std::size_t size, const std::string& type,
           std::shared_ptr<const std::string> owner = nullptr);
void reply(httplib::Response& res, std::string body, const std::string& type);
// {"error":"..."} with the status.
void json_error(httplib::Response& res, int status, const std::string& message);

// A decimal integer of at most nine digits in [low, high], nothing else.
std::optional<long long> parse_count(const std::string& text, long long low, long long high);
// An optional query parameter that must be an integer in [low, high] when given; false, with
// the 400 answered, when it is not.
bool integer_param(const httplib::Request& req, httplib::Response& res, const char* name,
                   long long low, long long high, long long& value);

// Milliseconds since 1970, as the page's clock reads them.
std::int64_t wall_ms();

}  // namespace orinsheet

#endif
