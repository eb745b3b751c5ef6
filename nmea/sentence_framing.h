#pragma once
// The framing of an NMEA sentence: "$", the fields, "*" and two hex digits of
// checksum, then CR LF.
//
// SentenceAssembler gathers sentences from a line's bytes, one byte at a time:
// from a '$' to before the next CR or LF. A '$' starts over; a sentence longer
// than maxLength is noise and dropped, so a babbling line never grows it.

#include <cstddef>
#include <string>

struct SentenceAssembler {
    std::size_t maxLength;   // the most characters kept, '$' included
    std::string sentence;    // the sentence so far, or the last one ended
    bool inSentence = false;
};

// Takes one byte; true when it ended a sentence, which is then in assembler->sentence.
bool takeSentenceByte(SentenceAssembler* assembler, unsigned char byte);

// False only when the sentence ("$...", no line end) carries a checksum that
// does not match. A sentence without one (no '*', or fewer than two
// characters after it) passes untested.
bool checksumOk(const char* sentence);

// NMEA 0183 caps a sentence at 82 characters, '$' included.
constexpr std::size_t NMEA_MAX_SENTENCE = 82;

// Sample: "$GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3F" (no line end). True
// for a line that looks like an NMEA sentence ('$', an upper-case address of at
// least five characters, printable text, at most NMEA_MAX_SENTENCE characters)
// and ends in a checksum that matches: the test of a line that tells a GPS
// receiver from other talkers.
bool isCheckedSentence(const std::string& line);
