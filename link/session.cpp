// The session object: construction, start-up of the UDP link, port and message-mode settings.
#include <cstdio>
#include <cstring>

#include "orinlink/orlk.h"
#include "platform/console_text.h"
#include "platform/system_calls.h"

const int ORLK::DEFAULT_MY_PORT = 4999;
const int ORLK::DEFAULT_YOUR_PORT = 5000;
const int ORLK::MESSAGE_ON = 1;
const int ORLK::MESSAGE_OFF = 0;

namespace {

constexpr const char* kYourHost = "127.0.0.1";
constexpr long kAllSocketEvents = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;  // 51

constexpr const char* kVersion = ORINLINK_VERSION;  // project() in CMakeLists.txt
constexpr const char* kRightsHolder = "orinlink developers";
constexpr const char* kContact = "the orinlink issue tracker";

}  // namespace

ORLK::ORLK()
    : wsaData{},
      sock(INVALID_SOCKET),
      myAddr{},
      yourAddr{},
      port(0),
      portValid(false),
      messageMode(0),
      linkReady(false),
      hWnd(nullptr),
      prevWndProc(0),
      serverStarted(false),
      responseArrived(false),
      requestCell{} {}

// The socket stays open and the window keeps its hooked procedure: a session is meant to live
// as long as the process.
ORLK::~ORLK() { Clean(); }

void ORLK::Init(char* directory) {
    baseDirectory = directory != nullptr ? directory : "";
    port = DEFAULT_MY_PORT;
    portValid = true;
    serverStarted = false;
    setMessageMode(MESSAGE_ON);
    Welcome(kVersion, kRightsHolder, kContact);

    // Each step runs whatever the one before gave; a failed start-up or socket makes the bind
    // fail too, so only the last outcome decides.
    linkReady = OLKWSAStartup();
    linkReady = OLKWSASocket();
    linkReady = OLKWSABind();
    if (!linkReady) {
        Error(std::string(orlk::text::get(orlk::text::Id::StartupFailed)));
        orlk::os::system_calls().exit(1);
        return;
    }
    OLKWSAConfigureDest();
}

bool ORLK::OLKWSAStartup() {
    if (orlk::os::system_calls().wsa_startup(MAKEWORD(2, 0), &wsaData) == 0) return true;
    linkReady = false;
    return false;
}

bool ORLK::OLKWSASocket() {
    sock = orlk::os::system_calls().socket(AF_INET, SOCK_DGRAM, 0);
    if (sock == INVALID_SOCKET) return false;
    OLKWSAConfigureSocket();
    return true;
}

void ORLK::OLKWSAConfigureSocket() {
    std::memset(&myAddr, 0, sizeof myAddr);
    myAddr.sin_family = AF_INET;
    myAddr.sin_port = htons(static_cast<unsigned short>(port & 0xffff));
    myAddr.sin_addr.s_addr = htonl(INADDR_ANY);
}

bool ORLK::OLKWSABind() {
    if (orlk::os::system_calls().bind(sock, reinterpret_cast<const sockaddr*>(&myAddr),
                                      sizeof myAddr) != 0) {
        return false;
    }
    OLKWSABlocking();
    return true;
}

void ORLK::OLKWSABlocking() {
    u_long nonBlocking = 1;
    orlk::os::system_calls().ioctlsocket(sock, FIONBIO, &nonBlocking);
}

void ORLK::OLKWSAConfigureDest() {
    std::memset(&yourAddr, 0, sizeof yourAddr);
    yourAddr.sin_family = AF_INET;
    yourAddr.sin_port = htons(DEFAULT_YOUR_PORT);
    yourAddr.sin_addr.s_addr = inet_addr(kYourHost);
}

bool ORLK::OLKWSAAsyncSelect() {
    return orlk::os::system_calls().wsa_async_select(sock, hWnd, WM_ORLK_SOCKET,
                                                     kAllSocketEvents) == 0;
}

void ORLK::Clean() { orlk::os::system_calls().wsa_cleanup(); }

bool ORLK::OLKResponse() { return responseArrived; }

// Ports 0 to 1023 are refused; every other value passes, negative ones and those above 65535
// included.
bool ORLK::port_check() { return !(port >= 0 && port <= 1023); }

void ORLK::setPort(int value) {
    std::printf("setPort is called\n");
    std::fflush(stdout);
    port = value;
    portValid = port_check();
}

int ORLK::getPort() {
    std::printf("getPort is called\n");
    std::fflush(stdout);
    return portValid ? port : -1;
}

void ORLK::setMessageMode(int mode) { messageMode = mode; }

int ORLK::getMessageMode() { return messageMode; }
