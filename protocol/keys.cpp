// Keys and value texts of the datagrams.
#include <cmath>
#include <cstdio>
#include <vector>

#include "orinlink/orlk.h"

std::string ORLK::OLKGetSendKey(int number) { return "s@" + toString(number) + "@"; }

std::string ORLK::OLKGetRequestKey() { return "r@"; }

std::string ORLK::OLKGetInputKey(std::string cell) { return "i@" + cell + "@"; }

// The same text that a classic-locale output stream gives: no grouping, no plus sign.
std::string ORLK::toString(int value) { return std::to_string(value); }

// "%.2f" prints every integer digit, so 1e300 needs more than 300 characters; the text is
// measured first and formatted whole. Infinities and NaNs have one spelling on every platform.
std::string ORLK::toString(double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-NAN" : "+NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "+INF";
    char small[64];
    int length = std::snprintf(small, sizeof small, "%.2f", value);
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < sizeof small) return std::string(small, length);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.2f", value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}
