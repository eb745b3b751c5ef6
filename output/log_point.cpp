// Stub.
#include "output/log_point.h"
LogPoint decodeLogPoint(const unsigned char*) { return LogPoint {}; }
LogTime unpackLogTime(std::uint32_t) { return LogTime {}; }
