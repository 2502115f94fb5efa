// The exported free functions: they forward to the single session. Before ORLKInit there is no
// session, and each call does nothing and gives false or null.
#include "model/model_memory.h"
#include "orinlink/orlk.h"

ORLK* theSession = nullptr;

// ORLKInit does not look at theSession: a second call makes a second session, whose bind of
// the port still held by the first fails and ends the process with the start-up error.
void ORLKInit(char* directory) {
    auto* session = new ORLK();  // the process-long session; never deleted
    session->Init(directory);
    theSession = session;
}

_tagModel* ORLKReadXV3(char* name) {
    return theSession != nullptr ? theSession->OLKReadXV3(name) : nullptr;
}

// A model does not depend on the session, so it can be released before ORLKInit too.
void ORLKFreeModel(_tagModel* model) { orlk::model::free_model(model); }

void ORLKRequest(char* cell) {
    if (theSession != nullptr) theSession->OLKRequest(cell);
}

// Before ORLKInit there is no one to ask: the result is the empty text and the answer false.
bool ORLKAsk(char* cell, char* result, int size, int timeoutMs) {
    if (theSession != nullptr) return theSession->OLKAsk(cell, result, size, timeoutMs);
    if (result != nullptr && size > 0) result[0] = '\0';
    return false;
}

bool ORLKSend(int number, int value) {
    return theSession != nullptr && theSession->OLKSend(number, value);
}

bool ORLKSend(int number, double value) {
    return theSession != nullptr && theSession->OLKSend(number, value);
}

bool ORLKSend(int number, char* value) {
    return theSession != nullptr && theSession->OLKSend(number, value);
}

void ORLKInput(int value, char* cell) {
    if (theSession != nullptr) theSession->OLKInput(value, cell);
}

void ORLKInput(double value, char* cell) {
    if (theSession != nullptr) theSession->OLKInput(value, cell);
}

void ORLKInput(char* value, char* cell) {
    if (theSession != nullptr) theSession->OLKInput(value, cell);
}
