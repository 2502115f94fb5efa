// Placeholders until keyword scanning and the XV3 reader land.
#include "orlk.h"

_tagModel* currentModel = nullptr;
int nextTextureNumber = 0;

_tagModel* ORLK::OLKReadXV3(char*) { return nullptr; }
int ORLK::AfterKeyword(char*, int, char*) { return -1; }
char* ORLK::BetweenKeywords(char*, int, char*, char*) { return nullptr; }
void ORLK::del(std::string) {}
std::string ORLK::ungzip(char*) { return {}; }
