#pragma once
// Dispatch of the three understood sentences, and their merge into the
// running fix record: each sentence is read into its own value
// (nmea/sentences.h), judged by the live view's rules (nmea/fix_values.h),
// then stored with its flag bits.

#include "nmea/fix_record.h"
#include "nmea/fix_values.h"
#include "nmea/sentences.h"

enum SentenceResult {
    SENTENCE_OTHER = 1,
    SENTENCE_BAD_CHECKSUM = 2,
    SENTENCE_RMC = 3,
    SENTENCE_GGA = 4,
    SENTENCE_GSA = 5,
};

// Recognises $GPRMC, $GPGGA, $GPGSA by their first six characters, checks the
// checksum and parses into record. Anything else leaves record untouched.
// delivered, when given, receives what the sentence gave the live view (all
// empty when nothing was parsed).
SentenceResult parseSentence(const char* sentence, FixRecord* record, FixValues* delivered = nullptr);

// Each stores what its sentence delivers into record: sentenceFlags becomes
// the bits of the values delivered and joins seenFlags. A sentence with
// another identifier delivers nothing (sentenceFlags 0, the rest untouched).
// Returns the values delivered.
FixValues parseRmc(const char* sentence, FixRecord* record);
FixValues parseGga(const char* sentence, FixRecord* record);
FixValues parseGsa(const char* sentence, FixRecord* record);
