/*
 * Both texts date from the last compilation of this source file, not of the program's other files.
 */
#include "platform/build_info.h"

const char* buildDate() { return __DATE__; }
const char* buildTime() { return __TIME__; }
