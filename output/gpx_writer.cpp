// Stub.
#include "output/gpx_writer.h"
std::FILE* openGpxFile(const LogPoint&, int) { return nullptr; }
void gpxFileName(const LogPoint&, int, char* name) { name[0] = 0; }
void writeGpxHeader(std::FILE*) {}
void beginGpxTrack(std::FILE*, int) {}
void writeGpxPoint(std::FILE*, const LogPoint&) {}
void endGpxTrack(std::FILE*) {}
void writeGpxFooter(std::FILE*) {}
