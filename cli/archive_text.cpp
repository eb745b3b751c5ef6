/*
 * Turns times, version texts and archive states into the short texts that commands print.
 */
#include "cli/archive_text.h"

#include "platform/c_format.h"
#include "platform/utc_text.h"

std::string utcTimeText(std::int64_t utc)
{
    return utc == 0 ? "" : utcMomentText(utc);
}

std::string printableText(const std::string& text)
{
    std::string shown = text;
    // Goes byte by byte: the bytes of UTF-8 characters beyond ASCII (0x80 and up) stay, because
    // the cast keeps them from counting as negative where char is signed.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return shown;
}

std::string archiveCompletenessText(const ArchivedLogSummary& log)
{
    if (log.opened.result == ARCHIVE_RECORD_BROKEN)
        return "record unreadable: no block usable";
    if (log.opened.result == ARCHIVE_READ_FAILED)
        return "unreadable: " + archiveStatusText(log.opened);
    if (log.complete())
        return "complete";
    // The total is the sum of both counts: 3 stored and 2 missing give "2 of 5 blocks missing".
    std::string text = std::to_string(log.blocksMissing) + " of "
        + pluralCount(log.blocksStored + log.blocksMissing, "block", "blocks") + " missing";
    if (log.opened.result == ARCHIVE_DAMAGED)
        text += " (damaged blocks left out)";
    return text;
}

const char* archiveOpenedWord(const ArchiveStatus& opened)
{
    switch (opened.result) {
    case ARCHIVE_OK: return "ok";
    case ARCHIVE_DAMAGED: return "damaged";
    case ARCHIVE_RECORD_BROKEN: return "record broken";
    default: return "unreadable";
    }
}
