// Windows on POSIX: window classes, window records, the active window and window procedures.
// There is no screen; a window is a record with a procedure, which is all that a program's
// message loop and the library's receive path need.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string>

#include "platform/posix/window_state.h"

namespace orlk::posix {

namespace {

// Class names compare without regard to ASCII case, as Win32 class names do.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(),
            [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
    }
};

struct WindowClass {
    WNDPROC proc;
    ATOM atom;
};

class ClassTable {
public:
    ATOM add(const std::string& name, WNDPROC proc) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (classes_.count(name) != 0 || nextAtom_ == 0) return 0;
        const ATOM atom = nextAtom_++;
        classes_.emplace(name, WindowClass{proc, atom});
        return atom;
    }

    // A class name may also be given as MAKEINTATOM(atom): a "pointer" below 0x10000.
    WNDPROC proc_of(LPCSTR name) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto value = reinterpret_cast<std::uintptr_t>(name);
        if (value < 0x10000) {
            for (const auto& [className, windowClass] : classes_) {
                if (windowClass.atom == value) return windowClass.proc;
            }
            return nullptr;
        }
        const auto found = classes_.find(name);
        return found != classes_.end() ? found->second.proc : nullptr;
    }

private:
    std::mutex mutex_;
    std::map<std::string, WindowClass, CaseInsensitiveLess> classes_;
    ATOM nextAtom_ = 0xC000;  // the range Win32 gives registered classes
};

ClassTable& classes() {
    static ClassTable table;
    return table;
}

// Handles are unique in the process and never reused, so a stale handle stays invalid.
HWND new_handle() {
    static std::atomic<std::uintptr_t> next{0x10010};
    return reinterpret_cast<HWND>(next.fetch_add(0x10));
}

void activate(HWND hWnd) { thread_state().active = hWnd; }

}  // namespace

ThreadState& thread_state() {
    thread_local ThreadState state;
    return state;
}

Window* find_window(HWND hWnd) {
    if (hWnd == nullptr) return nullptr;
    auto& windows = thread_state().windows;
    const auto found = windows.find(reinterpret_cast<std::uintptr_t>(hWnd));
    return found != windows.end() ? &found->second : nullptr;
}

}  // namespace orlk::posix

using orlk::posix::find_window;
using orlk::posix::thread_state;
using orlk::posix::Window;

extern "C" {

HINSTANCE WINAPI GetModuleHandleA(LPCSTR) {
    static char module;
    return reinterpret_cast<HINSTANCE>(&module);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) return 0;
    return orlk::posix::classes().add(wc->lpszClassName, wc->lpfnWndProc);
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    if (className == nullptr) return nullptr;
    const bool messageOnly = parent == HWND_MESSAGE;
    if (parent != nullptr && !messageOnly && find_window(parent) == nullptr) return nullptr;
    const WNDPROC proc = orlk::posix::classes().proc_of(className);
    if (proc == nullptr) return nullptr;

    const HWND hWnd = orlk::posix::new_handle();
    Window window;
    window.proc = proc;
    window.style = style;
    window.messageOnly = messageOnly;
    thread_state().windows.emplace(reinterpret_cast<std::uintptr_t>(hWnd), window);

    CREATESTRUCTA create{
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    // A procedure that answers WM_CREATE with -1 refuses the window.
    if (proc(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hWnd);
        return nullptr;
    }
    Window* created = find_window(hWnd);
    if (created == nullptr) return nullptr;  // destroyed by its own WM_CREATE
    if ((style & WS_VISIBLE) != 0 && !messageOnly) {
        created->visible = true;
        orlk::posix::activate(hWnd);
    }
    return hWnd;
}

// Showing a window makes it the thread's active window; hiding the active one leaves the thread
// without an active window. Gives whether the window was visible before. A message-only window
// stays hidden.
BOOL WINAPI ShowWindow(HWND hWnd, int cmdShow) {
    Window* window = find_window(hWnd);
    if (window == nullptr || window->messageOnly) return FALSE;
    const BOOL wasVisible = window->visible ? TRUE : FALSE;
    if (cmdShow == SW_HIDE) {
        window->visible = false;
        if (thread_state().active == hWnd) thread_state().active = nullptr;
    } else {
        window->visible = true;
        orlk::posix::activate(hWnd);
    }
    return wasVisible;
}

// Nothing is ever invalid on a screen that does not exist: no WM_PAINT is sent.
BOOL WINAPI UpdateWindow(HWND hWnd) { return find_window(hWnd) != nullptr ? TRUE : FALSE; }

// A window of this thread becomes active; null leaves the thread without an active window.
// Gives the window that was active before, or null when hWnd is not a window of this thread or
// is a message-only window, which cannot be active.
HWND WINAPI SetActiveWindow(HWND hWnd) {
    if (hWnd != nullptr) {
        const Window* window = find_window(hWnd);
        if (window == nullptr || window->messageOnly) return nullptr;
    }
    const HWND previous = thread_state().active;
    thread_state().active = hWnd;
    return previous;
}

HWND WINAPI GetActiveWindow(void) { return thread_state().active; }

// Sends WM_DESTROY to the window's procedure, then forgets the window, the messages waiting for
// it and its socket registrations.
BOOL WINAPI DestroyWindow(HWND hWnd) {
    Window* window = find_window(hWnd);
    if (window == nullptr) return FALSE;
    if (window->destroying) return TRUE;
    window->destroying = true;
    if (thread_state().active == hWnd) thread_state().active = nullptr;
    const WNDPROC proc = window->proc;
    if (proc != nullptr) proc(hWnd, WM_DESTROY, 0, 0);

    auto& state = thread_state();
    state.windows.erase(reinterpret_cast<std::uintptr_t>(hWnd));
    state.queue.erase(
        std::remove_if(state.queue.begin(), state.queue.end(),
                       [hWnd](const orlk::posix::QueuedMessage& q) { return q.msg.hwnd == hWnd; }),
        state.queue.end());
    orlk::posix::forget_sockets_of(hWnd);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) { return find_window(hWnd) != nullptr ? TRUE : FALSE; }

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_CLOSE) DestroyWindow(hWnd);
    return 0;
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc != nullptr ? proc(hWnd, msg, wParam, lParam) : 0;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int index) {
    const Window* window = find_window(hWnd);
    if (window == nullptr) return 0;
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(window->proc);
        case GWLP_USERDATA:
            return window->userData;
        default:
            return 0;
    }
}

// Gives the value that was there before, or 0 for an unknown window or index.
LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int index, LONG_PTR value) {
    Window* window = find_window(hWnd);
    if (window == nullptr) return 0;
    LONG_PTR previous = 0;
    switch (index) {
        case GWLP_WNDPROC:
            previous = reinterpret_cast<LONG_PTR>(window->proc);
            window->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_USERDATA:
            previous = window->userData;
            window->userData = value;
            break;
        default:
            return 0;
    }
    return previous;
}

}  // extern "C"
