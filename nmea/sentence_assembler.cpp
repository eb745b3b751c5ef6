/*
 * Gathers a sentence byte by byte, from a '$' up to the CR or LF that ends it.
 */
#include "nmea/sentence_assembler.h"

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
    // A sentence already at maxLength is abandoned until the next '$'.
    if (assembler->sentence.size() < assembler->maxLength)
        assembler->sentence.push_back(static_cast<char>(byte));
    else
        assembler->inSentence = false;
    return false;
}
