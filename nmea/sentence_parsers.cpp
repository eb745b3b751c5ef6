// Stub.
#include "nmea/sentence_parsers.h"
int parseSentence(const char*, FixRecord*) { return SENTENCE_OTHER; }
void parseRmc(const char*, FixRecord*) {}
void parseGga(const char*, FixRecord*) {}
void parseGsa(const char*, FixRecord*) {}
