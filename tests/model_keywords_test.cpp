// AfterKeyword and BetweenKeywords: positions, delimiters, and the 50-byte result.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "orinlink/orlk.h"

namespace {

// One AfterKeyword case: a label printed on failure, the text, the start index, the keyword, and
// the expected return value.
struct AfterCase {
    const char* what;
    std::string text;
    int start;
    std::string keyword;
    int expected;
};

// The expected value is the index just past the match's last byte, for example 2 for "ix" at 0,
// and -1 when no match begins at or after start; "mix" gives 3 because matches inside words count.
TEST(AfterKeyword, FindsThePositionPastTheFirstMatchAtOrAfterStart) {
    const AfterCase cases[] = {
        {"from 0", "ix=\"3\"", 0, "ix", 2},
        {"match begins before start", "ix=\"3\"", 1, "ix", -1},
        {"only before start", "abc ix def", 5, "ix", -1},
        {"second of two", "ix ix", 1, "ix", 5},
        {"first bytes at the very end", "abc i", 0, "ix", -1},
        {"inside a longer word", "mix", 0, "ix", 3},
        {"negative start searches from 0", "ix", -5, "ix", 2},
        {"start at the end", "abc", 3, "c", -1},
        {"start past the end", "abc", 10, "a", -1},
        {"case-sensitive", "IX ix", 0, "ix", 5},
        {"second byte of a double-byte character", "\x83\x5c", 0, "\x5c", 2},
        {"empty text", "", 0, "a", -1},
        {"empty keyword finds nothing", "abc", 0, "", -1},
    };
    ORLK o;
    for (const auto& c : cases) {
        // The cases are const, so copying into fresh strings is what lets data() yield non-const
        // char pointers for the call.
        std::string text = c.text, keyword = c.keyword;
        EXPECT_EQ(o.AfterKeyword(text.data(), c.start, keyword.data()), c.expected) << c.what;
    }
}

// A null text or a null keyword returns -1 rather than being searched.
TEST(AfterKeyword, NullTextsFindNothing) {
    ORLK o;
    char text[] = "abc", keyword[] = "b";
    EXPECT_EQ(o.AfterKeyword(nullptr, 0, keyword), -1);
    EXPECT_EQ(o.AfterKeyword(text, 0, nullptr), -1);
}

// One BetweenKeywords case: a label, the text, the start index, the opening and closing
// delimiters, and the expected cut.
struct BetweenCase {
    const char* what;
    std::string text;
    int start;
    std::string open;
    std::string close;
    std::string expected;
};

TEST(BetweenKeywords, CutsOutTheTextBetweenTheDelimiters) {
    // At 60 bytes, longValue is longer than the result can hold, so the two long cases check the
    // 49-byte limit from both sides.
    const std::string longValue(60, 'v');
    const BetweenCase cases[] = {
        {"quoted value", "Id=\"abc\" url=\"x\"", 2, "\"", "\"", "abc"},
        {"from after a later keyword", "Id=\"abc\" url=\"x\"", 12, "\"", "\"", "x"},
        {"two adjacent quotes", "Id=\"\" x=\"b\"", 2, "\"", "\"", ""},
        {"no closing quote", "Id=\"abc", 2, "\"", "\"", ""},
        {"no opening delimiter", "Id abc", 0, "\"", "\"", ""},
        {"empty open starts at start", "hello world", 6, "", "", "world"},
        {"empty open, blank close", "hello big world", 6, "", " ", "big"},
        {"empty close runs to the end", "a=\"1\" rest\n", 0, "=", "", "\"1\" rest\n"},
        {"newline close runs to the end", "ab\ncd\n", 0, "", "\n", "ab\ncd\n"},
        {"start at the end", "abc", 3, "", "", ""},
        {"start past the end", "abc", 10, "", "", ""},
        {"open is the last byte", "abc\"", 0, "\"", "\"", ""},
        {"negative start with a quote", "a=\"1\" b=\"2\"", -3, "\"", "\"", "1"},
        {"negative start, empty open", "abc", -3, "", "", "abc"},
        {"multi-byte delimiters", "<a>x</a>", 0, "<a>", "</a>", "x"},
        {"longer value cut to 49 bytes", "v=\"" + longValue + "\"", 0, "\"", "\"",
         longValue.substr(0, 49)},
        {"49 bytes fit whole", "\"" + longValue.substr(0, 49) + "\"", 0, "\"", "\"",
         longValue.substr(0, 49)},
    };
    ORLK o;
    for (const auto& c : cases) {
        std::string text = c.text, open = c.open, close = c.close;
        // The unique_ptr<char[]> releases each result with delete[] once its case is checked.
        std::unique_ptr<char[]> result(
            o.BetweenKeywords(text.data(), c.start, open.data(), close.data()));
        // An ASSERT ends the test here, so the next line never builds a string from a null result.
        ASSERT_NE(result, nullptr) << c.what;
        EXPECT_EQ(std::string(result.get()), c.expected) << c.what;
    }
}

// A null text still yields an empty string, not null, and null delimiters act like empty ones, so
// the whole text from start comes back.
TEST(BetweenKeywords, NullTextCutsNothingAndNullDelimitersCountAsEmpty) {
    ORLK o;
    char text[] = "a\"b\"", quote[] = "\"";
    std::unique_ptr<char[]> fromNull(o.BetweenKeywords(nullptr, 0, quote, quote));
    ASSERT_NE(fromNull, nullptr);
    EXPECT_STREQ(fromNull.get(), "");
    std::unique_ptr<char[]> whole(o.BetweenKeywords(text, 0, nullptr, nullptr));
    ASSERT_NE(whole, nullptr);
    EXPECT_STREQ(whole.get(), "a\"b\"");
}

}  // namespace
