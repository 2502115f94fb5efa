// Start-up, step by step, in this process: the system calls behind the session's start-up are
// replaced with stand-ins that fail where a test asks, the way Winsock fails (a socket call
// after a failed WSAStartup fails too; a bind of an invalid socket fails). The process exit that
// ends a failed start-up is a stand-in too, so the test sees the exact console lines and the
// exit status in process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orinlink/orlk.h"
#include "platform/system_calls.h"
#include "tests/support/capture.h"
#include "tests/support/session.h"

namespace {

using Lines = std::vector<std::string>;

constexpr SOCKET kFakeSocket = 77;

struct Script {
    bool startupFails = false;
    bool socketFails = false;
    bool bindFails = false;
    bool ioctlFails = false;
};

Script script;
bool started = false;
std::vector<std::string> calls;

std::string socket_name(SOCKET sock) {
    return sock == INVALID_SOCKET ? "INVALID_SOCKET" : std::to_string(static_cast<long>(sock));
}

int fake_startup(WORD version, WSADATA*) {
    calls.push_back("WSAStartup " + std::to_string(version & 0xff) + "." +
                    std::to_string(version >> 8));
    started = !script.startupFails;
    return started ? 0 : WSASYSNOTREADY;
}

SOCKET fake_socket(int family, int type, int protocol) {
    calls.push_back(std::string("socket ") + (family == AF_INET ? "AF_INET" : "?") +
                    (type == SOCK_DGRAM ? " SOCK_DGRAM " : " ? ") + std::to_string(protocol));
    return started && !script.socketFails ? kFakeSocket : INVALID_SOCKET;
}

int fake_bind(SOCKET sock, const sockaddr* address, int length) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    calls.push_back("bind " + socket_name(sock) + " port " + std::to_string(ntohs(in->sin_port)) +
                    " address " + std::to_string(ntohl(in->sin_addr.s_addr)) + " length " +
                    std::to_string(length));
    return sock == kFakeSocket && !script.bindFails ? 0 : SOCKET_ERROR;
}

int fake_ioctlsocket(SOCKET sock, long command, u_long* argument) {
    calls.push_back("ioctlsocket " + socket_name(sock) +
                    (command == static_cast<long>(FIONBIO) ? " FIONBIO " : " ? ") +
                    std::to_string(*argument));
    return script.ioctlFails ? SOCKET_ERROR : 0;
}

int fake_cleanup() {
    calls.push_back("WSACleanup");
    return 0;
}

void fake_exit(int status) { calls.push_back("exit " + std::to_string(status)); }

class StartupSteps : public ::testing::Test {
protected:
    void SetUp() override {
        use_locale("C");
        script = Script{};
        started = false;
        calls.clear();
        orlk::os::SystemCalls& table = orlk::os::system_calls();
        table.wsa_startup = fake_startup;
        table.socket = fake_socket;
        table.bind = fake_bind;
        table.ioctlsocket = fake_ioctlsocket;
        table.wsa_cleanup = fake_cleanup;
        table.exit = fake_exit;
    }
    void TearDown() override { orlk::os::system_calls() = orlk::os::real_system_calls(); }

    // Runs Init on a session of its own and gives the lines that it printed.
    Lines init(ORLK& session) {
        StdoutCapture capture;
        char directory[] = "C:\\models";
        session.Init(directory);
        return split_lines(capture.finish());
    }
};

const Lines kBanner = {
    " ---------------------------------------------------",
    "| ORLK \x82\xd6\x82\xe6\x82\xa4\x82\xb1\x82\xbb\x81I",
    "| Orin Zoruviva Dorozar izer iRuzo.",
    "| * \x92\x98\x8d\xec\x8c\xa0",
    "| \torinlink developers",
    "| * \x83o\x81[\x83W\x83\x87\x83\x93",
    "| \t1.0.1",
    "| * \x98"
    "A\x97\x8d\x90\xe6",
    "| \tthe orinlink issue tracker",
    " ---------------------------------------------------",
};

const Lines kError = {
    "// ---",
    "// \x83G\x83\x89\x81[\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81I",
    "// ",
    "// Windows Socket API \x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc"
    "\x82\xb5\x82\xbd\x81"
    "B",
    "// ---",
};

Lines banner_then(const Lines& more) {
    Lines lines = kBanner;
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

const std::string kStartup = "WSAStartup 2.0";
const std::string kSocket = "socket AF_INET SOCK_DGRAM 0";
const std::string kBindFake = "bind 77 port 4999 address 0 length 16";
const std::string kBindInvalid = "bind INVALID_SOCKET port 0 address 0 length 16";
const std::string kNonBlocking = "ioctlsocket 77 FIONBIO 1";

struct FailureCase {
    const char* what;
    Script script;
    std::vector<std::string> calls;
};

// Every step runs whatever the one before gave; only the bind's outcome decides. Each failure
// ends in the same framed error and exit status 1, after the banner.
TEST_F(StartupSteps, EachFailurePrintsTheErrorAfterTheBannerAndExitsWithOne) {
    const FailureCase cases[] = {
        {"WSAStartup fails",
         {true, false, false, false},
         {kStartup, kSocket, kBindInvalid, "exit 1"}},
        {"socket fails", {false, true, false, false}, {kStartup, kSocket, kBindInvalid, "exit 1"}},
        {"bind fails", {false, false, true, false}, {kStartup, kSocket, kBindFake, "exit 1"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        script = c.script;
        started = false;
        calls.clear();
        {
            ORLK session;
            EXPECT_EQ(init(session), banner_then(kError));
            EXPECT_FALSE(session.linkReady);
            EXPECT_EQ(calls, c.calls);
            calls.clear();
        }
        EXPECT_EQ(calls, (std::vector<std::string>{"WSACleanup"}));  // ~ORLK
    }
}

// A failing ioctlsocket is not looked at: the start-up succeeds with a socket that stays
// blocking, and prints only the banner.
TEST_F(StartupSteps, FailingNonBlockingModeIsIgnored) {
    script.ioctlFails = true;
    ORLK session;
    EXPECT_EQ(init(session), kBanner);
    EXPECT_TRUE(session.linkReady);
    EXPECT_EQ(session.sock, kFakeSocket);
    EXPECT_EQ(calls, (std::vector<std::string>{kStartup, kSocket, kBindFake, kNonBlocking}));
    EXPECT_EQ(ntohs(session.yourAddr.sin_port), 5000);
}

TEST_F(StartupSteps, SuccessfulStartCallsEachStepOnceInOrder) {
    ORLK session;
    EXPECT_EQ(init(session), kBanner);
    EXPECT_TRUE(session.linkReady);
    EXPECT_EQ(calls, (std::vector<std::string>{kStartup, kSocket, kBindFake, kNonBlocking}));
    EXPECT_EQ(ntohs(session.myAddr.sin_port), 4999);
    EXPECT_EQ(ntohs(session.yourAddr.sin_port), 5000);
    EXPECT_EQ(session.yourAddr.sin_addr.s_addr, inet_addr("127.0.0.1"));
}

}  // namespace
