// Datagrams on the wire, caught by a real socket on 127.0.0.1:5000, and the confirmations.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

#include "tests/support/capture.h"
#include "tests/support/session.h"
#include "tests/support/udp_peer.h"

namespace {

using Lines = std::vector<std::string>;

class Wire : public ::testing::Test {
protected:
    // Fixes the locale to C so number texts compare against fixed strings, and turns confirmations
    // off. The session is shared by every test, and another test leaves its port at 80 or -1, so
    // the port is set back to 4999 here, a value under which the sends in these tests go out.
    void SetUp() override {
        use_locale("C");
        // The peer binds before SetUp runs. If port 5000 could not be bound, this assertion ends
        // the test before its body runs.
        ASSERT_TRUE(peer.ok()) << "port 5000 is taken";
        session().setMessageMode(ORLK::MESSAGE_OFF);
        session().setPort(4999);
    }
    UdpPeer peer{5000};
};

// One operation and the exact datagrams it must produce, in order; `what` labels each failure.
struct WireCase {
    const char* what;
    std::function<void()> call;
    std::vector<std::string> datagrams;
};

TEST_F(Wire, EveryOperationSendsExactlyItsBytes) {
    ORLK& s = session();
    // Writable arrays, because the text overloads are called with char*, as the null test's
    // static_cast<char*> shows.
    char abc[] = "abc", empty[] = "", b7[] = "B7", a1[] = "A1", c3[] = "C3", at[] = "a@b@c",
         sjis[] = "\x83\x65\x83\x58\x83\x67 x", spaced[] = "a b", c12[] = "C12";
    // Traced formats: a send is "s@<number>@<value>", an input is "i@<cell>@<value>" and a request
    // is "r@<cell>". Doubles get two decimals, so 2.5 gives "2.50" and -1.005 gives "-1.00". '@'
    // inside a text or a cell goes out as is, so the cell "a@b@c" with the text "a b" gives
    // "i@a@b@c@a b". Cell(b7, 9) joins "B7" and 9 into "B79".
    const WireCase cases[] = {
        {"int", [&] { s.OLKSend(3, 42); }, {"s@3@42"}},
        {"negative int", [&] { s.OLKSend(12, -3); }, {"s@12@-3"}},
        {"double", [&] { s.OLKSend(1, 2.5); }, {"s@1@2.50"}},
        {"text", [&] { s.OLKSend(7, abc); }, {"s@7@abc"}},
        {"empty text", [&] { s.OLKSend(5, empty); }, {"s@5@"}},
        {"send numbers 0 and -1",
         [&] {
             // The numbers 0 and -1 are passed through unchanged, and each call makes a datagram
             // of its own.
             s.OLKSend(0, 1);
             s.OLKSend(-1, 1);
         },
         {"s@0@1", "s@-1@1"}},
        {"at signs", [&] { s.OLKSend(2, at); }, {"s@2@a@b@c"}},
        {"Shift-JIS", [&] { s.OLKSend(2, sjis); }, {std::string("s@2@") + sjis}},
        {"input int", [&] { s.OLKInput(42, a1); }, {"i@A1@42"}},
        {"input double", [&] { s.OLKInput(2.5, b7); }, {"i@B7@2.50"}},
        {"input text", [&] { s.OLKInput(abc, c3); }, {"i@C3@abc"}},
        {"input empty cell", [&] { s.OLKInput(1, empty); }, {"i@@1"}},
        {"input blanks and at signs", [&] { s.OLKInput(spaced, at); }, {"i@a@b@c@a b"}},
        {"input Shift-JIS", [&] { s.OLKInput(sjis, b7); }, {std::string("i@B7@") + sjis}},
        {"request", [&] { s.OLKRequest(c12); }, {"r@C12"}},
        {"request empty", [&] { s.OLKRequest(empty); }, {"r@"}},
        {"exported send", [&] { ORLKSend(3, 12); }, {"s@3@12"}},
        {"exported send double", [&] { ORLKSend(4, 0.5); }, {"s@4@0.50"}},
        {"exported send text", [&] { ORLKSend(4, abc); }, {"s@4@abc"}},
        {"exported input", [&] { ORLKInput(7, Cell(b7, 9)); }, {"i@B79@7"}},
        {"exported input double", [&] { ORLKInput(-1.005, a1); }, {"i@A1@-1.00"}},
        {"exported input text", [&] { ORLKInput(abc, a1); }, {"i@A1@abc"}},
        {"exported request", [&] { ORLKRequest(b7); }, {"r@B7"}},
    };
    // Messages are off, so any captured output fails the case. The expected datagrams are read in
    // the order the call made them.
    for (const WireCase& c : cases) {
        StdoutCapture quiet;
        c.call();
        for (const std::string& datagram : c.datagrams)
            EXPECT_EQ(peer.receive(), datagram) << c.what;
        EXPECT_EQ(quiet.finish(), "") << c.what;
    }
    // No stray datagram is left over after all the cases.
    EXPECT_TRUE(peer.quiet());
}

// A confirmation is printed only when the mode is exactly 1. Modes 0 and 7 print nothing, yet each
// call still sends its datagram.
TEST_F(Wire, ConfirmationsPrintOnlyInModeOneBeforeTheSend) {
    ORLK& s = session();
    char text[] = "t", cell[] = "A1";
    // Literals are split after a hex escape such as "\x83" so that a following letter like "f" is
    // not read as part of the escape.
    const std::string intSent =
        "int\x8c^\x82\xcc\x83"
        "f\x81[\x83^\x82\xf0\x91\x97\x90M\x82\xb5"
        "\x82\xdc\x82\xb5\x82\xbd\x81"
        "B";
    // The double and char* confirmations share the int one's tail: substr(3) drops its leading
    // "int".
    const std::string doubleSent = "double" + intSent.substr(3);
    const std::string textSent = "char* " + intSent.substr(3);
    const std::string entered =
        "\x83Z\x83\x8b\x82\xc9\x83"
        "f\x81[\x83^\x82\xf0\x93\xfc\x97\xcd"
        "\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81"
        "B";
    const std::string requested =
        "Excel \x82\xc9\x83"
        "f\x81[\x83^\x82\xf0\x97v\x8b\x81\x82\xb5"
        "\x82\xdc\x82\xb5\x82\xbd\x81"
        "B";
    const std::pair<std::function<void()>, std::string> calls[] = {
        {[&] { s.OLKSend(1, 1); }, intSent},       {[&] { s.OLKSend(1, 1.0); }, doubleSent},
        {[&] { s.OLKSend(1, text); }, textSent},   {[&] { s.OLKInput(1, cell); }, entered},
        {[&] { s.OLKInput(1.0, cell); }, entered}, {[&] { s.OLKInput(text, cell); }, entered},
        {[&] { s.OLKRequest(cell); }, requested},
    };
    // 7 shows that any value other than 1 behaves as off.
    for (int mode : {0, 1, 7}) {
        s.setMessageMode(mode);
        for (const auto& [call, confirmation] : calls) {
            StdoutCapture capture;
            call();
            const Lines expected =
                mode == 1 ? Lines{"// ---", "// Message from ORLK.", "// " + confirmation, "// ---"}
                          : Lines{};
            EXPECT_EQ(split_lines(capture.finish()), expected) << "mode " << mode;
            // Reading each datagram keeps the peer empty for the next call.
            EXPECT_TRUE(peer.receive().has_value()) << "mode " << mode;
        }
    }
}

// Port 80 makes all three OLKSend overloads and ORLKSend return false and send nothing, while
// input and request still reach the peer. Port -1 lets sends through again.
TEST_F(Wire, RefusedPortStopsSendingButNotInputOrRequest) {
    ORLK& s = session();
    char text[] = "x", cell[] = "A1";
    s.setMessageMode(ORLK::MESSAGE_ON);
    StdoutCapture capture;
    s.setPort(80);
    EXPECT_FALSE(s.OLKSend(1, 1));
    EXPECT_FALSE(s.OLKSend(1, 1.5));
    EXPECT_FALSE(s.OLKSend(1, text));
    EXPECT_FALSE(ORLKSend(1, 1));
    EXPECT_TRUE(peer.quiet());
    s.setMessageMode(ORLK::MESSAGE_OFF);
    s.OLKInput(text, cell);
    EXPECT_EQ(peer.receive(), "i@A1@x");
    s.OLKRequest(cell);
    EXPECT_EQ(peer.receive(), "r@A1");
    s.setPort(-1);
    EXPECT_TRUE(s.OLKSend(1, 1));
    EXPECT_EQ(peer.receive(), "s@1@1");
    s.setPort(4999);
    // setPort prints its line on each of its three calls, including the two made after messages
    // were turned off.
    EXPECT_EQ(split_lines(capture.finish()),
              (Lines{"setPort is called", "setPort is called", "setPort is called"}));
}

// Null texts and cells make the sends return false. Input, request and ORLKGetLastResult do
// nothing, and nothing is printed even with messages on.
TEST_F(Wire, NullTextsAreRefusedQuietly) {
    ORLK& s = session();
    char cell[] = "A1", text[] = "x";
    s.setMessageMode(ORLK::MESSAGE_ON);
    StdoutCapture capture;
    EXPECT_FALSE(s.OLKSend(1, static_cast<char*>(nullptr)));
    EXPECT_FALSE(ORLKSend(1, static_cast<char*>(nullptr)));
    s.OLKInput(1, nullptr);
    s.OLKInput(static_cast<char*>(nullptr), cell);
    s.OLKInput(text, nullptr);
    s.OLKRequest(nullptr);
    ORLKGetLastResult(nullptr);
    EXPECT_EQ(capture.finish(), "");
    EXPECT_TRUE(peer.quiet());
}

// Keys are the datagram prefixes. Ints print in full, even at INT_MIN, and doubles print with two
// decimals and no exponent (1e15). Infinities and NaNs carry an explicit sign.
TEST(Keys, KeysAndValueTexts) {
    ORLK o;
    EXPECT_EQ(o.OLKGetSendKey(0), "s@0@");
    EXPECT_EQ(o.OLKGetSendKey(-1), "s@-1@");
    EXPECT_EQ(o.OLKGetRequestKey(), "r@");
    EXPECT_EQ(o.OLKGetInputKey(""), "i@@");
    EXPECT_EQ(o.OLKGetInputKey("B7"), "i@B7@");
    EXPECT_EQ(o.toString(0), "0");
    EXPECT_EQ(o.toString(-7), "-7");
    EXPECT_EQ(o.toString(INT_MIN), "-2147483648");
    EXPECT_EQ(o.toString(INT_MAX), "2147483647");
    const std::pair<double, const char*> reals[] = {{0.0, "0.00"},   {3.14159, "3.14"},
                                                    {2.0, "2.00"},   {0.5, "0.50"},
                                                    {-2.5, "-2.50"}, {1e15, "1000000000000000.00"}};
    for (auto [value, text] : reals) EXPECT_EQ(o.toString(value), text) << value;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(o.toString(inf), "+INF");
    EXPECT_EQ(o.toString(-inf), "-INF");
    EXPECT_EQ(o.toString(std::copysign(nan, 1.0)), "+NAN");
    EXPECT_EQ(o.toString(std::copysign(nan, -1.0)), "-NAN");
}

TEST(Keys, HugeRealsAreFormattedWhole) {
    ORLK o;
    const std::string text = o.toString(1e300);
    // 1e300 is written with all of its 301 integer digits, then ".00": 304 characters. The
    // negative value adds a '-', giving 305.
    ASSERT_EQ(text.size(), 301u + 3u);
    EXPECT_EQ(text.substr(0, 5), "10000");
    EXPECT_EQ(text.substr(text.size() - 3), ".00");
    EXPECT_EQ(o.toString(-1e300).size(), 305u);
}

// Cell joins column and row into cellBuffer. A result longer than seven bytes becomes "":
// "AB"+"123456" and "XFD"+"10485" are 8 bytes, and INT_MIN alone is 11. "1234567" fits exactly.
TEST(CellNames, NamesUpToSevenBytes) {
    char b[] = "B", a[] = "A", ab[] = "AB", empty[] = "", xfd[] = "XFD";
    const struct {
        char* column;
        int row;
        const char* name;
    } cases[] = {
        {b, 7, "B7"},         {ab, 12345, "AB12345"},      {a, 0, "A0"},     {a, -1, "A-1"},
        {empty, 42, "42"},    {xfd, 1048, "XFD1048"},      {ab, 123456, ""}, {xfd, 10485, ""},
        {empty, INT_MIN, ""}, {empty, 1234567, "1234567"},
    };
    for (const auto& c : cases) {
        char* name = Cell(c.column, c.row);
        // The returned pointer is the shared cellBuffer itself, not a copy.
        EXPECT_EQ(name, cellBuffer);
        EXPECT_STREQ(name, c.name) << c.column << " " << c.row;
    }
    char longColumn[] = "ABCDEFGHIJ";
    // A ten-byte column and a null column both give an empty name.
    EXPECT_STREQ(Cell(longColumn, 1), "");
    EXPECT_STREQ(Cell(nullptr, 1), "");
}

TEST(CellNames, TwoCallsShareOneBuffer) {
    char a[] = "A", b[] = "B";
    char* first = Cell(a, 1);
    char* second = Cell(b, 2);
    // Both calls return the same buffer, so the second result overwrites the first.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "B2");
}

}  // namespace
