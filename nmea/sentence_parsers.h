#pragma once
// Dispatch of the three understood sentences and their parsers.

#include "nmea/fix_record.h"

constexpr int NMEA_LINE_MAX = 126;
constexpr int FIELD_BUFFER_SIZE = 128;

enum SentenceResult {
    SENTENCE_OTHER = 1,
    SENTENCE_BAD_CHECKSUM = 2,
    SENTENCE_RMC = 3,
    SENTENCE_GGA = 4,
    SENTENCE_GSA = 5,
};

// Recognises $GPRMC, $GPGGA, $GPGSA by their first six characters, checks the
// checksum and parses into record. Anything else leaves record untouched.
SentenceResult parseSentence(const char* sentence, FixRecord* record);

void parseRmc(const char* sentence, FixRecord* record);
void parseGga(const char* sentence, FixRecord* record);
void parseGsa(const char* sentence, FixRecord* record);
