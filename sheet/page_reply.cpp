/*
 * Writes answers through content providers, so httplib sends the bytes without compressing them.
 * JSON errors go through the same path, and query numbers are parsed strictly.
 */
#include "sheet/page_reply.h"

#include <algorithm>
#include <chrono>

#include "sheet/decimal.h"
#include "sheet/page_json.h"

namespace orinsheet {

void reply(httplib::Response& res, const char* data, std::size_t size, const std::string& type,
           std::shared_ptr<const std::string> owner) {
    res.set_content_provider(
        size, type,
        [data, size, owner](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Returning false for an offset at or past size ends the provider. The captured owner
            // keeps the body alive as long as the lambda lives.
            return offset < size && sink.write(data + offset, std::min(length, size - offset));
        });
}

void reply(httplib::Response& res, std::string body, const std::string& type) {
    // The body moves into a shared string that the provider owns, so it outlives the handler.
    auto owner = std::make_shared<const std::string>(std::move(body));
    reply(res, owner->data(), owner->size(), type, owner);
}

void json_error(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    reply(res, error_json(message), "application/json");
}

std::optional<long long> parse_count(const std::string& text, long long low, long long high) {
    long long value = 0;
    // More than nine characters is refused before parsing, as is any result other than
    // Decimal::Read.
    if (text.size() > 9 || read_decimal(text, low, high, value) != Decimal::Read) {
        return std::nullopt;
    }
    return value;
}

bool integer_param(const httplib::Request& req, httplib::Response& res, const char* name,
                   long long low, long long high, long long& value) {
    // An absent parameter leaves value at the caller's default.
    if (!req.has_param(name)) return true;
    const std::string text = req.get_param_value(name);
    const std::optional<long long> parsed = parse_count(text, low, high);
    if (!parsed) {
        json_error(res, 400,
                   std::string(name) + " must be a whole number from " + std::to_string(low) +
                       " to " + std::to_string(high) + ", not \"" + text.substr(0, 40) + "\"");
        return false;
    }
    value = *parsed;
    return true;
}

std::int64_t wall_ms() {
    // Uses system_clock, so the value can jump when the wall clock is set.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace orinsheet
