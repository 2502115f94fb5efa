// Every exported free function of the library: each forwards to the single session, or to the
// part of the library that does the work, and none lets an exception out (model/no_throw.h). Before
// ORLKInit there is no session, and each call that needs one does nothing and gives false or null;
// ORLKResponse, ORLKFreeModel and Cell need none.
#include <cstring>
#include <string>

#include "link/receive_path.h"
#include "model/model_memory.h"
#include "model/no_throw.h"
#include "orinlink/orlk.h"
#include "platform/console_out.h"
#include "platform/system_calls.h"
#include "protocol/cell.h"

ORLK* theSession = nullptr;

// ORLKInit does not look at theSession: a second call makes a second session, whose bind of
// the port still held by the first fails and ends the process with the start-up error.
void ORLKInit(char* directory) {
    return orlk::model::or_empty([&]() -> void {
        auto* session = new ORLK();  // the process-long session; never deleted
        session->Init(directory);
        theSession = session;
    });
}

// Hooks the calling thread's active window, once. Without an active window nothing is hooked,
// and since the server counts as started, later calls do not try again.
void ORLKServer() {
    return orlk::model::or_empty([&]() -> void {
        if (theSession == nullptr || theSession->serverStarted) return;
        orlk::link::hook_window(*theSession, orlk::os::system_calls().get_active_window());
    });
}

void ORLKResponse(void (*handler)(char*, char*)) { responseHandler = handler; }

_tagModel* ORLKReadXV3(char* name) {
    return theSession != nullptr ? theSession->OLKReadXV3(name) : nullptr;
}

// A model does not depend on the session, so it can be released before ORLKInit too.
void ORLKFreeModel(_tagModel* model) { orlk::model::free_model(model); }

void ORLKRequest(char* cell) {
    return orlk::model::or_empty([&]() -> void {
        if (theSession != nullptr) theSession->OLKRequest(cell);
    });
}

// Before ORLKInit there is no one to ask: the result is the empty text and the answer false.
bool ORLKAsk(char* cell, char* result, int size, int timeoutMs) {
    return orlk::model::or_empty([&]() -> bool {
        if (theSession != nullptr) return theSession->OLKAsk(cell, result, size, timeoutMs);
        if (result != nullptr && size > 0) result[0] = '\0';
        return false;
    });
}

bool ORLKSend(int number, int value) {
    return orlk::model::or_empty(
        [&]() -> bool { return theSession != nullptr && theSession->OLKSend(number, value); });
}

bool ORLKSend(int number, double value) {
    return orlk::model::or_empty(
        [&]() -> bool { return theSession != nullptr && theSession->OLKSend(number, value); });
}

bool ORLKSend(int number, char* value) {
    return orlk::model::or_empty(
        [&]() -> bool { return theSession != nullptr && theSession->OLKSend(number, value); });
}

void ORLKInput(int value, char* cell) {
    return orlk::model::or_empty([&]() -> void {
        if (theSession != nullptr) theSession->OLKInput(value, cell);
    });
}

void ORLKInput(double value, char* cell) {
    return orlk::model::or_empty([&]() -> void {
        if (theSession != nullptr) theSession->OLKInput(value, cell);
    });
}

void ORLKInput(char* value, char* cell) {
    return orlk::model::or_empty([&]() -> void {
        if (theSession != nullptr) theSession->OLKInput(value, cell);
    });
}

// The caller's buffer must hold the result and its NUL; 1024 bytes always suffice.
void ORLKGetLastResult(char* buffer) {
    return orlk::model::or_empty([&]() -> void {
        if (theSession == nullptr || buffer == nullptr) return;
        const std::string result = theSession->OLKGetLastResult();
        orlk::console::line({"result_std=", result});
        std::memcpy(buffer, result.c_str(), result.size() + 1);
    });
}

// A name that would not fit the 7 bytes of cellBuffer is refused with the empty text.
char* Cell(char* column, int row) {
    return orlk::model::or_empty([&]() -> char* { return orlk::protocol::cell_name(column, row); });
}
