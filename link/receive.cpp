// Placeholder until the receive path lands.
#include "orlk.h"

void (*responseHandler)(char*, char*) = nullptr;

void ORLKResponse(void (*handler)(char*, char*)) { responseHandler = handler; }

void ORLKServer() {}
