// checksumOk and parseSentence over arbitrary lines, one record for all of
// them, and the display texts of whatever they left in it.

#include "nmea/fix_display.h"
#include "nmea/sentence_framing.h"
#include "nmea/sentence_parsers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FixRecord record;
    initFixRecord(&record);
    std::size_t start = 0;
    while (start <= size) {
        std::size_t end = start;
        while (end < size && data[end] != '\n')
            ++end;
        char line[NMEA_LINE_MAX + 1];
        std::size_t length = end - start < static_cast<std::size_t>(NMEA_LINE_MAX) ? end - start : NMEA_LINE_MAX;
        std::memcpy(line, data + start, length);
        line[length] = '\0';

        FixRecord before = record;
        checksumOk(line);
        SentenceResult result = parseSentence(line, &record);
        bool parsed = result == SENTENCE_RMC || result == SENTENCE_GGA || result == SENTENCE_GSA;
        if (!parsed && !(record == before))
            std::abort();  // a line that is not parsed must leave the record alone
        if ((record.seenFlags & record.sentenceFlags) != record.sentenceFlags)
            std::abort();
        fixDisplayTexts(record);
        start = end + 1;
    }
    return 0;
}
