#include "nmea/sentence_framing.h"

bool takeSentenceByte(SentenceAssembler* assembler, unsigned char byte)
{
    if (byte == '$') {
        assembler->sentence.assign(1, '$');
        assembler->inSentence = true;
        return false;
    }
    if (!assembler->inSentence)
        return false;
    if (byte == '\r' || byte == '\n') {
        assembler->inSentence = false;
        return true;
    }
    if (assembler->sentence.size() < assembler->maxLength)
        assembler->sentence.push_back(static_cast<char>(byte));
    else
        assembler->inSentence = false;
    return false;
}

namespace {

// Value of one checksum digit, or -1. Only upper-case hex digits count: the
// logger writes them so, and a lower-case pair is treated as a broken sum.
int checksumDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// $GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3F
bool checksumOk(const char* sentence)
{
    if (sentence[0] == '\0')
        return true;
    unsigned sum = 0;
    const char* at = sentence + 1;
    for (; *at != '\0' && *at != '*'; ++at)
        sum ^= static_cast<unsigned char>(*at);
    // Without a star, or with fewer than two characters after it, there is
    // nothing to test against: such sentences are accepted as they are.
    if (*at != '*' || at[1] == '\0' || at[2] == '\0')
        return true;
    int high = checksumDigit(at[1]);
    int low = checksumDigit(at[2]);
    if (high < 0 || low < 0)
        return false;
    return static_cast<unsigned>(high * 16 + low) == sum;
}

bool isCheckedSentence(const std::string& line)
{
    if (line.size() < 9 || line.size() > NMEA_MAX_SENTENCE || line[0] != '$' || line[1] < 'A' || line[1] > 'Z')
        return false;
    const std::size_t star = line.find('*');
    if (star == std::string::npos || star < 6 || star + 3 != line.size())
        return false;
    for (std::size_t i = 1; i < star; ++i)
        if (line[i] < 0x20 || line[i] > 0x7E)
            return false;
    // Two characters follow the star, so checksumOk tests them.
    return checksumOk(line.c_str());
}
