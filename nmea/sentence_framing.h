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
