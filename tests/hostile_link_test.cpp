// Hostile data on the link: the largest reply a datagram can carry, replies that are not text,
// cell names of every awkward length and values that are not UTF-8. The library's buffers
// (the 1024-byte receive buffer, the 8-byte requestCell and cellBuffer) are never overrun, and
// what the caller sends goes out byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/capture.h"
#include "tests/support/session.h"
#include "tests/support/udp_peer.h"
#include "tests/support/window.h"

namespace {

using std::string;

std::vector<string> handled;  // texts the response handler was given
void handler(char* text, char*) { handled.emplace_back(text); }

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A shown window of this thread, hooked by the receive path once per process.
void serve() {
    static bool served = false;
    if (served) return;
    served = true;
    show_new_window("HostileLinkWindow", window_procedure);
    session();
    ORLKResponse(handler);
    ORLKServer();
}

class HostileLink : public ::testing::Test {
protected:
    void SetUp() override {
        use_locale("C");
        ASSERT_TRUE(peer.ok()) << "port 5000 is taken";
        serve();
        session().setMessageMode(ORLK::MESSAGE_OFF);
        session().setPort(4999);
        StdoutCapture quiet;
        dispatch_waiting();
        handled.clear();
    }

    // Sends one reply to the session and pumps until the handler has had it; gives the console.
    string reply(const string& datagram) {
        peer.send_to(4999, datagram);
        StdoutCapture capture;
        pump_until([] { return !handled.empty(); }, 5000);
        return capture.finish();
    }

    UdpPeer peer{5000};
};

TEST_F(HostileLink, RepliesAreCutTo1023BytesAndEndAtNul) {
    using namespace std::string_literals;
    const string largest(65507, 'L');  // the largest UDP payload over IPv4
    const struct {
        const char* what;
        string datagram;
        string delivered;
    } cases[] = {
        {"the largest datagram: its first 1023 bytes", largest, largest.substr(0, 1023)},
        {"the next reply is whole: nothing of the last one is left", "ok", "ok"},
        {"1024 bytes", string(1024, 'x'), string(1023, 'x')},
        {"bytes that are not UTF-8", "\xff\xfe\x80\xc0\x82\xa0"s, "\xff\xfe\x80\xc0\x82\xa0"s},
        {"a NUL ends the text", "before\0after"s, "before"},
        {"only a NUL", "\0"s, ""},
        {"control bytes", "\r\n\t\x1b[2J"s, "\r\n\t\x1b[2J"s},
        {"an empty datagram", "", ""},
    };
    for (const auto& c : cases) {
        handled.clear();
        const string console = reply(c.datagram);
        ASSERT_EQ(handled.size(), 1u) << c.what;
        EXPECT_EQ(handled[0], c.delivered) << c.what;
        EXPECT_EQ(session().OLKGetLastResult(), c.delivered) << c.what;
        EXPECT_TRUE(session().OLKResponse()) << c.what;
        EXPECT_EQ(console, "buf=" + c.delivered + "\n") << c.what;

        // The caller's 1024-byte buffer always holds the result.
        char buffer[1024];
        std::memset(buffer, 0x55, sizeof buffer);
        StdoutCapture result;
        ORLKGetLastResult(buffer);
        EXPECT_EQ(result.finish(), "result_std=" + c.delivered + "\n") << c.what;
        EXPECT_EQ(string(buffer), c.delivered) << c.what;
    }
}

TEST_F(HostileLink, CellNamesOfEveryLengthStayInTheirEightBytes) {
    const string hundred(100, 'Z');
    const string notUtf8 = "\xff\x82\xa0\x80";
    const struct {
        const char* what;
        string name;
        string kept;  // what requestCell holds
    } cases[] = {
        {"0 bytes", "", ""},
        {"7 bytes", "XFD1048", "XFD1048"},
        {"8 bytes", "XFD10485", "XFD1048"},
        {"100 bytes", hundred, hundred.substr(0, 7)},
        {"not UTF-8", notUtf8, notUtf8},
        {"not UTF-8, 9 bytes", notUtf8 + notUtf8 + "A", (notUtf8 + notUtf8).substr(0, 7)},
    };
    ORLK& s = session();
    for (const auto& c : cases) {
        std::memset(s.requestCell, 0x55, sizeof s.requestCell);
        string name = c.name;
        ORLKRequest(name.data());
        // The datagram carries the whole name; the field keeps at most 7 bytes and a NUL.
        EXPECT_EQ(peer.receive(), "r@" + c.name) << c.what;
        char expected[8] = {};
        std::memcpy(expected, c.kept.data(), c.kept.size());
        EXPECT_EQ(std::memcmp(s.requestCell, expected, sizeof expected), 0) << c.what;

        ORLKInput(name.data(), name.data());
        EXPECT_EQ(peer.receive(), "i@" + c.name + "@" + c.name) << c.what;
    }
}

TEST_F(HostileLink, CellRefusesNamesLongerThanSevenBytes) {
    const string hundred(100, 'C');
    const struct {
        string column;
        int row;
        string name;
    } cases[] = {
        {"", 0, "0"},
        {"", 1234567, "1234567"},
        {"", -123456, "-123456"},
        {"", 12345678, ""},
        {"XFD", 1048, "XFD1048"},
        {"XFD", 10485, ""},
        {"\xff\xfe", 12345,
         "\xff\xfe"
         "12345"},
        {hundred, 1, ""},
        {"AB", -2147483647 - 1, ""},
    };
    for (const auto& c : cases) {
        string column = c.column;
        char* name = Cell(column.data(), c.row);
        EXPECT_EQ(name, cellBuffer);
        EXPECT_EQ(string(name), c.name) << c.column.size() << " " << c.row;
        EXPECT_EQ(cellBuffer[7], '\0');
    }
}

TEST_F(HostileLink, ValuesThatAreNotTextGoOutByteForByte) {
    using namespace std::string_literals;
    const string bytes = "\xff\xfe\x80\x82\xa0\x1b\x7f@@"s;
    const string large(65000, '\xff');
    ORLK& s = session();
    string value = bytes, big = large, cell = "A1";
    EXPECT_TRUE(s.OLKSend(1, value.data()));
    EXPECT_EQ(peer.receive(), "s@1@" + bytes);
    s.OLKInput(value.data(), cell.data());
    EXPECT_EQ(peer.receive(), "i@A1@" + bytes);
    EXPECT_TRUE(s.OLKSend(2, big.data()));
    EXPECT_EQ(peer.receive(), "s@2@" + large);

    // A value too large for one datagram cannot be sent; the call returns all the same and the
    // link goes on working (no send result is examined).
    string huge(70000, 'h');
    s.OLKSend(3, huge.data());
    s.OLKSend(4, 1);
    EXPECT_EQ(peer.receive(), "s@4@1");
}

}  // namespace
