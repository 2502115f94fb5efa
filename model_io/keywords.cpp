// Keyword scanning: byte-wise, case-sensitive searches in one NUL-terminated line.
#include <cstring>
#include <string_view>

#include "model/keyword_scan.h"
#include "orinlink/orlk.h"

namespace {

// A null pointer becomes an empty view, so between never receives a null argument.
std::string_view view_of(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

int ORLK::AfterKeyword(char* text, int start, char* keyword) {
    // A null text or keyword gives -1 without searching.
    if (text == nullptr || keyword == nullptr) return -1;
    return orlk::keywords::after(text, start, keyword);
}

char* ORLK::BetweenKeywords(char* text, int start, char* open, char* close) {
    // The caller owns this array and frees it with delete[]; it is NUL-terminated even when
    // nothing was cut.
    char* result = new char[orlk::keywords::kValueMax + 1];
    const std::string_view cut =
        orlk::keywords::between(view_of(text), start, view_of(open), view_of(close));
    if (!cut.empty()) std::memcpy(result, cut.data(), cut.size());
    result[cut.size()] = '\0';
    return result;
}
