// The Win32 subset that orinlink speaks: Winsock, windows and messages.
//
// On Windows this is the system's own <winsock2.h> and <windows.h>. Elsewhere the same names and
// signatures are declared here and implemented by liborinlink itself (platform/posix/), so the
// library and a user program written with the usual Win32 skeleton build unchanged on both.
#ifndef ORINLINK_WIN32_H
#define ORINLINK_WIN32_H

#if defined(_WIN32)

// The system's headers, as the program left them: this header defines no macro of its own
// (WIN32_LEAN_AND_MEAN, NOMINMAX and the like stay as the program set them), and it works
// whichever came first.
// - Nothing Winsock yet: <winsock2.h> before <windows.h>, as Winsock 2 asks. <winsock2.h>
//   defines _WINSOCKAPI_ first, so a full <windows.h> does not pull in Winsock 1's <winsock.h>.
// - The program included a full <windows.h> first, which brought Winsock 1's <winsock.h>
//   (_WINSOCKAPI_ without _WINSOCK2API_): <winsock2.h> cannot follow it, with MSVC or MinGW.
//   Winsock 1 declares everything that orinlink's headers name (WSADATA, SOCKET, sockaddr_in,
//   the calls and FD_ events, with the same layouts), so nothing more is included. A program
//   that wants Winsock 2 itself includes <winsock2.h> before <windows.h>, or defines
//   WIN32_LEAN_AND_MEAN (or _WINSOCKAPI_) before <windows.h>.
// - A lean <windows.h> came first: <winsock2.h> may still follow it.
#if !defined(_WINSOCKAPI_) || defined(_WINSOCK2API_)
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
#endif
#include <windows.h>

#else  // POSIX

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#if defined(ORINLINK_BUILDING)
#define ORLK_PLATFORM_API __attribute__((visibility("default")))
#else
#define ORLK_PLATFORM_API
#endif

// Calling conventions, empty here. Other headers (OpenGL's, for one) may have defined them
// already, to the same nothing: theirs stay.
#ifndef WINAPI
#define WINAPI
#endif
#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef APIENTRY
#define APIENTRY
#endif

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned int DWORD;
typedef unsigned int UINT;
typedef long LONG;
typedef unsigned long u_long;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef void* HANDLE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef struct orlk_window* HWND;
typedef struct orlk_instance* HINSTANCE;
typedef struct orlk_menu* HMENU;
typedef struct orlk_icon* HICON;
typedef struct orlk_cursor* HCURSOR;
typedef struct orlk_brush* HBRUSH;
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | (((WORD)((BYTE)(high))) << 8)))
#define LOWORD(l) ((WORD)(((UINT_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((UINT_PTR)(l)) >> 16) & 0xffff))
#define WSAGETSELECTEVENT(lParam) LOWORD(lParam)
#define WSAGETSELECTERROR(lParam) HIWORD(lParam)

// ---- Winsock -----------------------------------------------------------------------------------

typedef int SOCKET;
// Left alone where another compatibility header has defined them first (as -1 too).
#ifndef INVALID_SOCKET
#define INVALID_SOCKET (-1)
#endif
#ifndef SOCKET_ERROR
#define SOCKET_ERROR (-1)
#endif

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
} WSADATA, *LPWSADATA;

// Error codes keep their Winsock values; WSAGetLastError maps errno onto them.
#define WSAEWOULDBLOCK 10035
#define WSAEINVAL 10022
#define WSAEMSGSIZE 10040
#define WSAENOTSOCK 10038
#define WSAEADDRINUSE 10048
#define WSASYSNOTREADY 10091
#define WSANOTINITIALISED 10093

#define FD_READ 0x01
#define FD_WRITE 0x02
#define FD_OOB 0x04
#define FD_ACCEPT 0x08
#define FD_CONNECT 0x10
#define FD_CLOSE 0x20

// ioctlsocket's command for non-blocking mode is the system's own FIONBIO (<sys/ioctl.h>, above),
// so that a program's ioctl(s, FIONBIO, &on) keeps working whichever header came first.
// ioctlsocket accepts it and Winsock's value (0x8004667E) alike.
#ifndef FIONBIO
#define FIONBIO ((long)0x8004667EL)
#endif

#ifdef __cplusplus
extern "C" {
#endif

ORLK_PLATFORM_API int WINAPI WSAStartup(WORD version, LPWSADATA data);
ORLK_PLATFORM_API int WINAPI WSACleanup(void);
ORLK_PLATFORM_API int WINAPI WSAGetLastError(void);
ORLK_PLATFORM_API int WINAPI ioctlsocket(SOCKET s, long cmd, u_long* argp);
ORLK_PLATFORM_API int WINAPI closesocket(SOCKET s);
ORLK_PLATFORM_API int WINAPI WSAAsyncSelect(SOCKET s, HWND hWnd, UINT msg, long events);

// ---- Windows and messages ----------------------------------------------------------------------

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_PAINT 0x000F
#define WM_TIMER 0x0113
#define WM_USER 0x0400

// The parent of a message-only window: it is never shown, never active, and gets posted
// messages and socket notifications like any other window of its thread.
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)

#define GWLP_WNDPROC (-4)
#define GWLP_USERDATA (-21)
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// MsgWaitForMultipleObjects: its wake mask, its results, and the wait without a limit.
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_SENDMESSAGE 0x0040
#define QS_ALLPOSTMESSAGE 0x0100
#define QS_ALLINPUT 0x04FF
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define INFINITE 0xFFFFFFFFu

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_SHOWDEFAULT 10

#define WS_OVERLAPPED 0x00000000L
#define WS_VISIBLE 0x10000000L
#define WS_OVERLAPPEDWINDOW 0x00CF0000L
#define CS_HREDRAW 0x0002
#define CS_VREDRAW 0x0001
#define CW_USEDEFAULT ((int)0x80000000)

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

typedef WORD ATOM;

// What WM_CREATE carries in lParam.
typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

ORLK_PLATFORM_API HINSTANCE WINAPI GetModuleHandleA(LPCSTR name);
ORLK_PLATFORM_API ATOM WINAPI RegisterClassA(const WNDCLASSA* wc);
ORLK_PLATFORM_API HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName,
                                              DWORD style, int x, int y, int width, int height,
                                              HWND parent, HMENU menu, HINSTANCE instance,
                                              LPVOID param);
ORLK_PLATFORM_API BOOL WINAPI ShowWindow(HWND hWnd, int cmdShow);
ORLK_PLATFORM_API BOOL WINAPI UpdateWindow(HWND hWnd);
ORLK_PLATFORM_API HWND WINAPI SetActiveWindow(HWND hWnd);
ORLK_PLATFORM_API HWND WINAPI GetActiveWindow(void);
ORLK_PLATFORM_API BOOL WINAPI DestroyWindow(HWND hWnd);
ORLK_PLATFORM_API BOOL WINAPI IsWindow(HWND hWnd);
ORLK_PLATFORM_API LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
ORLK_PLATFORM_API LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam,
                                                 LPARAM lParam);
ORLK_PLATFORM_API LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int index);
ORLK_PLATFORM_API LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int index, LONG_PTR value);
ORLK_PLATFORM_API BOOL WINAPI PostMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
ORLK_PLATFORM_API LRESULT WINAPI SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
ORLK_PLATFORM_API BOOL WINAPI GetMessageA(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax);
ORLK_PLATFORM_API BOOL WINAPI PeekMessageA(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax,
                                           UINT removeMsg);
ORLK_PLATFORM_API BOOL WINAPI TranslateMessage(const MSG* msg);
ORLK_PLATFORM_API LRESULT WINAPI DispatchMessageA(const MSG* msg);
ORLK_PLATFORM_API void WINAPI PostQuitMessage(int exitCode);
// Sleeps until a message waits in the thread's queue (a posted message, a socket notification
// or WM_QUIT) and gives WAIT_OBJECT_0, or gives WAIT_TIMEOUT after `milliseconds` (INFINITE: no
// limit). There are no waitable objects here: `count` must be 0, otherwise WAIT_FAILED. Unlike
// Win32, a message that was already in the queue at the last PeekMessageA counts too, so a loop
// that empties the queue and then waits behaves the same on both and never misses a message.
// Every message counts, whatever the wake mask.
ORLK_PLATFORM_API DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles,
                                                         BOOL waitAll, DWORD milliseconds,
                                                         DWORD wakeMask);

#ifdef __cplusplus
}
#endif

#define CreateWindowA(className, windowName, style, x, y, w, h, parent, menu, instance, param) \
    CreateWindowExA(0L, className, windowName, style, x, y, w, h, parent, menu, instance, param)

#endif  // POSIX

#endif  // ORINLINK_WIN32_H
