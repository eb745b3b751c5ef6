// Stub.
#include "output/output_file.h"
bool fileExists(const char*) { return false; }
std::FILE* openOutputFile(const char*) { return nullptr; }
